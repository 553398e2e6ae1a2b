// The window's menu bar and its status texts. They stand in the green margin beside the block, over
// the window rather than in its layout, so the block keeps its size and its place in the middle of
// the window at every size, down to the smallest, whatever the fonts make of its height.

#include "main_window.h"

#include "margin_text.h"
#include "take_value/take_stereo.h"
#include "panel_history.h"
#include "take_window/take_audition.h"
#include "patchcard/presets.h"
#include "render/render_plan.h"
#include "dialogs/user_dialogs.h"
#include "version.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QStatusTipEvent>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <utility>

namespace quorvane::panel {

namespace {

constexpr int status_pad = 8;  // between a status text and the window's edges

QString seed_text(std::uint64_t seed) { return QString::number(seed); }

// Calls back whenever the watched widget gains, loses or changes an action: a menu added to the
// menu bar after the window was built widens it.
class ActionWatcher : public QObject {
public:
    ActionWatcher(QWidget& watched, std::function<void()> changed)
        : QObject(&watched), changed_(std::move(changed)) {
        watched.installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type t = event->type();
        // Answered once the widget has taken the change in (filters see the event first).
        if (t == QEvent::ActionAdded || t == QEvent::ActionRemoved || t == QEvent::ActionChanged)
            QMetaObject::invokeMethod(this, changed_, Qt::QueuedConnection);
        return false;
    }

private:
    std::function<void()> changed_;
};

}  // namespace

void MainWindow::build_menus() {
    menu_bar_ = new QMenuBar(this);

    QMenu* file_menu = menu_bar_->addMenu(QStringLiteral("&File"));
    file_menu->addAction(QStringLiteral("&Save Patch Card…"), QKeySequence::Save, this,
                          &MainWindow::save_patch_card);
    file_menu->addAction(QStringLiteral("&Load Patch Card…"), QKeySequence::Open, this,
                          &MainWindow::load_patch_card);
    presets_menu_ = file_menu->addMenu(QStringLiteral("&Presets"));
    try {
        fill_presets_menu(patchcard::presets_folder());
    } catch (const std::exception&) {
        fill_presets_menu({});
    }
    file_menu->addSeparator();
    file_menu->addAction(QStringLiteral("&Render"), QKeySequence(Qt::CTRL | Qt::Key_R), this,
                          &MainWindow::on_render);
    file_menu->addSeparator();
    QAction* quit = file_menu->addAction(
        QStringLiteral("&Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), this, &QWidget::close);
    quit->setMenuRole(QAction::QuitRole);

    // Undo and redo over the knobs, switches, seed and loads; a knob's entry keeps Ctrl+Z for
    // itself while it holds an edit of its own.
    QMenu* edit_menu = menu_bar_->addMenu(QStringLiteral("&Edit"));
    QAction* undo = history_->stack().createUndoAction(this, QStringLiteral("&Undo"));
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    QAction* redo = history_->stack().createRedoAction(this, QStringLiteral("&Redo"));
    redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    edit_menu->addAction(undo);
    edit_menu->addAction(redo);

    take_menu_ = menu_bar_->addMenu(QStringLiteral("&Take"));
    keep_seed_action_ = take_menu_->addAction(QStringLiteral("&Keep Seed"));
    keep_seed_action_->setCheckable(true);
    // Ctrl with Shift: Ctrl+K and Ctrl+E alone edit text in the fields under X11's key bindings.
    keep_seed_action_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
    connect(keep_seed_action_, &QAction::toggled, this, &MainWindow::set_seed_kept);
    take_menu_->addAction(QStringLiteral("&Set Seed…"),
                          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), this,
                          &MainWindow::ask_seed);
    take_menu_->addAction(QStringLiteral("&New Seed"), QKeySequence(Qt::CTRL | Qt::Key_N), this,
                          &MainWindow::new_seed);
    take_menu_->addAction(QStringLiteral("&Ends…"), this, &MainWindow::ask_ends);
    take_menu_->addAction(QStringLiteral("S&tereo…"), this, &MainWindow::ask_stereo_width);
    // The container of the next renders' files, for a name typed without ".wav" or ".flac".
    take_menu_->addSeparator();
    auto* formats = new QActionGroup(this);
    QAction* wav = formats->addAction(QStringLiteral("Render to &WAV"));
    flac_action_ = formats->addAction(QStringLiteral("Render to &FLAC"));
    for (QAction* format : {wav, flac_action_}) format->setCheckable(true);
    wav->setChecked(true);
    take_menu_->addActions(formats->actions());

    QMenu* help_menu = menu_bar_->addMenu(QStringLiteral("&Help"));
    QAction* about = help_menu->addAction(QStringLiteral("&About Quorvane"), this,
                                           &MainWindow::show_about);
    about->setMenuRole(QAction::AboutRole);
    new ActionWatcher(*menu_bar_, [this] {
        if (status_line_ != nullptr) place_margin_widgets();
    });
}

void MainWindow::fill_presets_menu(const std::filesystem::path& folder) {
    presets_menu_->clear();
    std::vector<patchcard::Preset> presets;
    try {
        if (!folder.empty()) presets = patchcard::list_presets(folder);
    } catch (const std::exception&) {
        // A broken install: the menu says so instead of failing the window.
    }
    for (const patchcard::Preset& preset : presets) {
        const QString path = QString::fromStdString(preset.path.string());
        presets_menu_->addAction(QString::fromStdString(patchcard::preset_title(preset.name)),
                                 this, [this, path] { load_patch_card_file(path); });
    }
    if (presets.empty())
        presets_menu_->addAction(QStringLiteral("(no presets found)"))->setEnabled(false);
}

void MainWindow::build_status_line() {
    status_line_ = new QLabel(this);
    status_line_->setObjectName(QStringLiteral("status_line"));
    next_seed_label_ = new QLabel(this);
    next_seed_label_->setObjectName(QStringLiteral("next_seed_label"));
    for (QLabel* label : {status_line_, next_seed_label_}) {
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    show_next_seed();
}

// The menu bar in the top-left corner; the last report in the bottom-left corner and the next
// seed in the bottom-right one, each wrapped to the width of the margin beside the block, and
// each word that is wider still shortened, with the whole text in the label's tooltip.
void MainWindow::place_margin_widgets() {
    const int margin = std::max(0, (width() - centre_->sizeHint().width()) / 2);
    menu_bar_->setGeometry(QRect(QPoint(0, 0), menu_bar_->sizeHint()));
    const int text_width = std::max(1, margin - 2 * status_pad);
    const bool tip_shown = !status_tip_.isEmpty();
    struct MarginLabel {
        QLabel* label;
        const QString& whole;
        bool facts;
    };
    const MarginLabel labels[] = {
        {status_line_, tip_shown ? status_tip_ : status_text_, !tip_shown && status_is_take_report_},
        {next_seed_label_, next_seed_text_, false},
    };
    for (const MarginLabel& m : labels) {
        const MarginText fitted =
            fit_margin_text(m.whole, m.label->fontMetrics(), text_width, m.facts);
        m.label->setText(fitted.text);
        m.label->setToolTip(fitted.shortened ? m.whole : QString());
        const int h = fitted.text.isEmpty() ? 0 : m.label->heightForWidth(text_width);
        const int x = m.label == status_line_ ? status_pad : width() - status_pad - text_width;
        m.label->setGeometry(x, height() - status_pad - h, text_width, h);
    }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place_margin_widgets();
}

bool MainWindow::event(QEvent* event) {
    // There is no status bar: a menu entry's status tip stands on the status line while the
    // pointer is on the entry, and the last report comes back after it.
    if (event->type() == QEvent::StatusTip) {
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        if (tip != status_tip_) {
            status_tip_ = tip;
            place_margin_widgets();
        }
        return true;
    }
    return QWidget::event(event);
}

void MainWindow::show_take_report(const QString& report) {
    // Wrapped between its facts where it can be: each ("32-bit float", "-15.8 LUFS") stays whole.
    status_text_ = report;
    status_is_take_report_ = true;
    place_margin_widgets();
}

void MainWindow::show_status(const QString& text) {
    status_text_ = text;
    status_is_take_report_ = false;
    place_margin_widgets();
}

void MainWindow::show_next_seed() {
    const controls::PanelState& state = model_.state();
    next_seed_text_ = QStringLiteral("Next seed: %1%2").arg(
        seed_text(state.seed.next()), state.seed.kept() ? QStringLiteral(" (kept)") : QString());
    if (!state.ends.none())
        next_seed_text_ += QStringLiteral("\nEnds: %1").arg(
            QString::fromStdString(take_ends_text(state.ends)));
    if (stereo_channels(state.stereo_width) > 1) {
        QString words = QString::fromStdString(stereo_words(state.stereo_width));
        words[0] = words[0].toUpper();  // a line of its own, as "Ends: ..." is
        next_seed_text_ += QLatin1Char('\n') + words;
    }
    const QSignalBlocker quiet(keep_seed_action_);
    keep_seed_action_->setChecked(state.seed.kept());
    place_margin_widgets();
}

template <typename Change>
void MainWindow::change_seed(Change change) {
    const controls::SeedChoice before = model_.state().seed;
    controls::SeedChoice after = before;
    change(after);
    set_seed_choice(after);
    history_->seed_changed(before, after);
}

void MainWindow::set_seed_choice(const controls::SeedChoice& seed) {
    model_.set_seed(seed);
    show_next_seed();
}

void MainWindow::set_seed_kept(bool kept) {
    change_seed([&](controls::SeedChoice& seed) { seed.set_kept(kept); });
}

void MainWindow::ask_seed() {
    const std::optional<QString> typed = dialogs_.ask_seed(this, seed_text(next_seed()));
    if (!typed) return;
    const std::optional<std::uint64_t> seed =
        controls::seed_from_text(typed->trimmed().toStdString());
    if (!seed) {
        dialogs_.show_error(
            this, QStringLiteral("Error"),
            QStringLiteral("A seed is a whole number from 0 to 18446744073709551615, not \"%1\".")
                .arg(*typed));
        return;
    }
    keep_seed(*seed);
}

void MainWindow::keep_seed(std::uint64_t seed) {
    change_seed([&](controls::SeedChoice& choice) { choice.choose(seed); });
}

void MainWindow::new_seed() {
    change_seed([](controls::SeedChoice& seed) { seed.renew(); });
}

void MainWindow::set_take_ends(const TakeEnds& ends) {
    if (ends == take_ends()) return;
    history_->record_load(QStringLiteral("change ends"), [&] {
        model_.set_ends(ends);
        show_next_seed();
    });
}

void MainWindow::ask_ends() {
    const auto text = [](double seconds) { return QString::fromStdString(end_seconds_text(seconds)); };
    // Checked against the patch as it stands; the render checks again, as the patch may change
    // meanwhile. A patch that cannot be rendered at all is left for the render to say.
    std::optional<TakeLength> take;
    try {
        const RenderPlan plan = plan_render(model_.take().params);
        take = TakeLength{plan.total_samples, plan.sr};
    } catch (const Error&) {
    }
    const TakeEnds& now = take_ends();
    const std::optional<TakeEnds> ends = dialogs_.ask_ends(
        this, {text(now.fade_in_seconds), text(now.fade_out_seconds), text(now.loop_seconds)},
        [take](const EndsTexts& typed) { return read_typed_ends(typed, take); });
    if (ends) set_take_ends(*ends);
}

void MainWindow::set_stereo_width(double width) {
    if (width == stereo_width()) return;
    history_->record_load(QStringLiteral("change stereo width"), [&] {
        model_.set_stereo_width(width);
        show_next_seed();
    });
}

void MainWindow::ask_stereo_width() {
    const std::optional<double> width = dialogs_.ask_stereo_width(
        this, QString::fromStdString(stereo_width_text(stereo_width())), read_typed_stereo_width);
    if (width) set_stereo_width(*width);
}

void MainWindow::show_about() {
    dialogs_.show_information(
        this, QStringLiteral("About Quorvane"),
        QStringLiteral("Quorvane %1\n\nLong sine-wave drones, rendered to mono or stereo WAV and "
                       "FLAC files.")
            .arg(QString::fromUtf8(program_version.data(),
                                   static_cast<qsizetype>(program_version.size()))));
}

}  // namespace quorvane::panel
