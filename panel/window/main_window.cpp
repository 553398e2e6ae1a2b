#include "main_window.h"

#include "controls/output_path.h"
#include "controls/text_rules.h"
#include "knobs/knob_base.h"
#include "knobs/switch_variable.h"
#include "look/captioned_frame.h"
#include "look/colours.h"
#include "look/fonts.h"
#include "look/panel_button.h"
#include "look/shadow_heading.h"
#include "look/window_places.h"
#include "take_window/play_meter.h"
#include "take_window/take_audition.h"
#include "field_undo.h"
#include "panel_history.h"
#include "dialogs/user_dialogs.h"
#include "take/take_container.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

#include <exception>
#include <functional>

namespace quorvane::panel {

namespace {

const QString window_title = QStringLiteral("The Quorvane");
constexpr int filename_chars = 34;
constexpr int render_button_chars = 22;
constexpr int render_button_lines = 2;

// Room kept free around the blocks of the window, in pixels.
constexpr int heading_top = 10;   // the drop shadow stands 2 lower, 12 below the block's top
constexpr int filename_pad = 6;   // above and below the file-name block
constexpr int caption_gap = 4;    // between "Output filename:" and the field
constexpr int groups_pad = 12;    // above and below the row of group frames
constexpr int group_pad_x = 10;   // left and right of each group frame
constexpr int group_pad_y = 6;    // above and below each group frame
constexpr int render_lift = 8;    // render button's lower edge above the row's lower edge

}  // namespace

MainWindow::MainWindow(UserDialogs& dialogs, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs) {
    setWindowTitle(window_title);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, colour(altec_green));
    palette.setColor(QPalette::WindowText, colour(label_text));
    setPalette(palette);
    setAutoFillBackground(true);
    resize(start_width, start_height);
    setMinimumSize(min_width, min_height);
    render_runner_ = new RenderRunner(*this);
    connect(render_runner_, &RenderRunner::finished, this, &MainWindow::render_finished);

    // outer fills the window; centre keeps its own size and stays in the middle of it.
    outer_ = new QWidget(this);
    auto* root_layout = new QVBoxLayout(this);
    root_layout->setContentsMargins(0, 0, 0, 0);
    root_layout->addWidget(outer_);
    centre_ = new QWidget(outer_);
    centre_->setObjectName(QStringLiteral("centre"));
    auto* outer_layout = new QVBoxLayout(outer_);
    outer_layout->setContentsMargins(0, 0, 0, 0);
    outer_layout->addWidget(centre_, 0, Qt::AlignCenter);
    history_ = new PanelHistory(
        {[this] { return model_.state(); },
         [this](const controls::PanelState& state) { set_panel_state(state); },
         [this](const controls::SeedChoice& seed) { set_seed_choice(seed); }},
        this);
    build_menus();
    build_status_line();
    audition_ = new TakeAudition(
        *this,
        {[this](const QString& news) { show_sound_news(news); },
         [this] {
             return QRect(render_button_->mapToGlobal(QPoint(0, 0)), render_button_->size());
         },
         [this] { return QRect(centre_->mapToGlobal(QPoint(0, 0)), centre_->size()); }},
        *take_menu_);

    auto* grid = new QGridLayout(centre_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    build_heading(*grid);
    build_filename_frame(*grid);
    build_groups(*grid);
    build_controls();
    follow_controls();
    history_->follow_controls(knob_widgets_, switch_vars_);
    // The audition is told the take the controls make now, and each new one straight from the
    // model.
    model_.tell_take_to(std::bind_front(&TakeAudition::take_changed, audition_));
    play_meter_ = new PlayMeter(this);
    connect(audition_, &TakeAudition::heard, this, &MainWindow::show_heard);
    build_patch_card_buttons();
    build_render_button(*static_cast<QGridLayout*>(groups_->layout()));
}

void MainWindow::follow_controls() {
    for (const RegisteredKnob& entry : knob_widgets_) {
        connect(entry.knob, &KnobBase::value_shown, this,
                std::bind_front(&controls::PanelModel::set_knob, &model_));
    }
    for (std::size_t slot = 0; slot < switch_vars_.size(); ++slot) {
        const PatchKey key = controls::SWITCH_KEYS[slot];
        connect(switch_vars_[slot], &SwitchVariable::valueChanged, this,
                [this, key](const QString& text) { model_.set_switch(key, text.toStdString()); });
    }
}

MainWindow::~MainWindow() {
    // A render still running is stopped before anything it reports to goes.
    delete render_runner_;
    // The knobs tell their values until they are gone (a focused entry applies its text when it
    // loses the focus, which closing the window causes), so they go first.
    delete outer_;
}

void MainWindow::build_heading(QGridLayout& grid) {
    auto* heading = new ShadowHeading(window_title, colour(title_text), colour(title_shadow),
                                      heading_top, centre_);
    heading->setFont(courier(24, true));
    grid.addWidget(heading, 0, 0, 1, 8, Qt::AlignHCenter);
}

void MainWindow::build_filename_frame(QGridLayout& grid) {
    auto* filename_frame = new QWidget(centre_);
    auto* column = new QVBoxLayout(filename_frame);
    column->setContentsMargins(0, filename_pad, 0, filename_pad);
    column->setSpacing(caption_gap);

    auto* caption = new QLabel(QStringLiteral("Output filename:"), filename_frame);
    filename_entry_ = new QLineEdit(filename_frame);
    filename_entry_->setObjectName(QStringLiteral("filename_entry"));
    filename_entry_->setAlignment(Qt::AlignHCenter);
    filename_entry_->setFixedWidth(line_edit_width_for_chars(*filename_entry_, filename_chars));
    new FieldUndo(*filename_entry_, history_->stack());
    column->addWidget(caption, 0, Qt::AlignHCenter);
    column->addWidget(filename_entry_, 0, Qt::AlignHCenter);

    grid.addWidget(filename_frame, 1, 0, 1, 8, Qt::AlignHCenter);
}

void MainWindow::build_groups(QGridLayout& grid) {
    groups_ = new QWidget(centre_);
    auto* row = new QGridLayout(groups_);
    row->setContentsMargins(0, groups_pad, 0, groups_pad);
    row->setSpacing(0);

    for (const controls::GroupInfo& info : controls::GROUPS) {
        const auto i = static_cast<std::size_t>(info.group);
        // Each frame hangs from the top of a cell that keeps room free around it.
        auto* cell = new QWidget(groups_);
        auto* cell_layout = new QVBoxLayout(cell);
        cell_layout->setContentsMargins(group_pad_x, group_pad_y, group_pad_x, group_pad_y);
        auto* frame = new CaptionedFrame(
            QString::fromUtf8(info.caption.data(), static_cast<qsizetype>(info.caption.size())), cell);
        cell_layout->addWidget(frame, 0, Qt::AlignTop | Qt::AlignHCenter);
        auto* column = new QVBoxLayout(frame);
        column->setSpacing(0);
        group_frames_[i] = frame;
        group_columns_[i] = column;
        row->addWidget(cell, 0, static_cast<int>(i));
    }
    grid.addWidget(groups_, 2, 0, 1, 8, Qt::AlignHCenter);
}

void MainWindow::build_render_button(QGridLayout& groups_grid) {
    // Shares the cells of DAMAGE and OUTPUT, stacked above them, at the foot of the row.
    auto* render_holder = new QWidget(groups_);
    auto* holder = new QVBoxLayout(render_holder);
    holder->setContentsMargins(0, 0, 0, render_lift);

    auto* render_button = new PanelButton(QStringLiteral("Make the Magick Happen"), render_holder);
    render_button->setObjectName(QStringLiteral("render_button"));
    render_button->setFont(courier(12, true));
    paint_button(*render_button, colour(button_color), colour(button_text));
    render_button->setFixedSize(
        push_button_size_for(*render_button, render_button_chars, render_button_lines));
    holder->addWidget(render_button);
    render_button_ = render_button;
    connect(render_button, &QPushButton::clicked, this, &MainWindow::on_render);

    const int damage = static_cast<int>(controls::Group::damage);
    groups_grid.addWidget(render_holder, 0, damage, 1, 2, Qt::AlignBottom | Qt::AlignHCenter);
    render_holder->raise();
}

void MainWindow::sync_switches() { model_.sync_switches(); }

void MainWindow::on_render() {
    if (render_runner_->running()) return;  // one render at a time
    sync_switches();
    std::string path;
    try {
        path = controls::output_path_from_field(
            filename_entry_->text().toStdString(),
            flac_action_->isChecked() ? controls::flac_extension : controls::wav_extension);
    } catch (const std::exception& e) {
        dialogs_.show_error(this, QStringLiteral("Error"), QString::fromUtf8(e.what()));
        return;
    }

    render_path_ = path;
    const Take take = model_.take();
    render_runner_->start(take, path, audition_->begin_render(take));
}

void MainWindow::render_finished(const RenderOutcome& outcome) {
    audition_->end_render();
    if (close_after_render_) {
        emit render_ended();
        close();
        return;
    }
    switch (outcome.kind) {
    case RenderOutcome::Kind::written: {
        // A name that ended in a take's extension in other letters got one added: the report
        // says so after the take's facts.
        const auto note = extension_case_note(
            controls::trim_white_space(filename_entry_->text().toStdString()), render_path_);
        show_take_report(QString::fromStdString(take_report_line(render_path_, *outcome.take) +
                                                (note ? "\n" + *note : std::string())));
        // The seed moves on by itself after a render: no step of the history.
        controls::SeedChoice seed = model_.state().seed;
        seed.rendered();
        set_seed_choice(seed);
        dialogs_.show_information(this, QStringLiteral("Rendered!"),
                                  QStringLiteral("Your Will Is Manifest!"));
        break;
    }
    case RenderOutcome::Kind::failed:
        dialogs_.show_error(this, QStringLiteral("Render failed"), outcome.error);
        break;
    case RenderOutcome::Kind::cancelled:
        // The user asked for it: no box, but the last take's facts no longer stand there as if
        // they were this one's. A file of that name is left as it was.
        show_status(QStringLiteral("Render cancelled: nothing was written to %1.")
                        .arg(QString::fromStdString(render_path_)));
        break;
    }
    emit render_ended();
}

void MainWindow::show_on_screen() {
    // Until the window manager has framed the window: a title bar as tall as the style's, and
    // borders as its subwindows'.
    const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const int border = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
    fit_to(screen()->availableGeometry(), QMargins(border, title + border, border, border));
    fit_when_framed_ = true;
    show();
}

void MainWindow::fit_to(QRect available, QMargins frame) {
    const QSize size = opening_size({start_width, start_height}, {min_width, min_height},
                                    available, frame);
    if (size != this->size()) resize(size);
    if (!isVisible()) return;  // the window manager places it
    const QRect framed(frameGeometry().topLeft(), size.grownBy(frame));
    const QRect inside = kept_inside(framed, available);
    if (inside.topLeft() != framed.topLeft()) move(inside.topLeft());
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // The window manager has put its frame around the window once it tells its size.
    if (!fit_when_framed_ || windowHandle() == nullptr) return;
    const QMargins frame = windowHandle()->frameMargins();
    if (frame.isNull()) return;
    fit_when_framed_ = false;
    fit_to(screen()->availableGeometry(), frame);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing ends the program without a question; a running render is stopped first and the
    // window closes as soon as it has given up.
    if (render_runner_->running()) {
        close_after_render_ = true;
        render_runner_->cancel();
        event->ignore();
        return;
    }
    audition_->close();
    QWidget::closeEvent(event);
}

}  // namespace quorvane::panel
