// The window's menu bar and the status line under the block. Both sit outside the block and are
// equally tall, so the block keeps its place in the middle of the window.

#include "main_window.h"

#include "user_dialogs.h"
#include "version.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

namespace quorvane::panel {

namespace {

constexpr int status_pad_x = 8;

// QString::number ignores the locale, so the digits carry no group separators and the text offered
// in the seed dialog can be entered again unchanged.
QString seed_text(std::uint64_t seed) { return QString::number(seed); }

}  // namespace

// Has to run before build_status_line, which takes its height from menu_bar_ and, through
// show_next_seed, sets keep_seed_action_.
void MainWindow::build_menus(QVBoxLayout& root_layout) {
    menu_bar_ = new QMenuBar(this);
    root_layout.setMenuBar(menu_bar_);

    file_menu_ = menu_bar_->addMenu(QStringLiteral("&File"));
    file_menu_->addAction(QStringLiteral("&Save Patch Card…"), QKeySequence::Save, this,
                          &MainWindow::save_patch_card);
    file_menu_->addAction(QStringLiteral("&Load Patch Card…"), QKeySequence::Open, this,
                          &MainWindow::load_patch_card);
    file_menu_->addSeparator();
    file_menu_->addAction(QStringLiteral("&Render"), QKeySequence(Qt::CTRL | Qt::Key_R), this,
                          &MainWindow::on_render);
    file_menu_->addSeparator();
    QAction* quit = file_menu_->addAction(QStringLiteral("&Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), this,
                                          &QWidget::close);
    // On macOS the role moves the entry into the application menu; elsewhere it stays here.
    quit->setMenuRole(QAction::QuitRole);

    take_menu_ = menu_bar_->addMenu(QStringLiteral("&Take"));
    keep_seed_action_ = take_menu_->addAction(QStringLiteral("&Keep Seed"));
    keep_seed_action_->setCheckable(true);
    keep_seed_action_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    // toggled fires for a click, the shortcut and setChecked alike, which is why show_next_seed
    // silences the action before ticking it.
    connect(keep_seed_action_, &QAction::toggled, this, &MainWindow::set_seed_kept);
    take_menu_->addAction(QStringLiteral("&Set Seed…"), QKeySequence(Qt::CTRL | Qt::Key_E), this,
                          &MainWindow::ask_seed);
    take_menu_->addAction(QStringLiteral("&New Seed"), QKeySequence(Qt::CTRL | Qt::Key_N), this,
                          &MainWindow::new_seed);

    help_menu_ = menu_bar_->addMenu(QStringLiteral("&Help"));
    QAction* about = help_menu_->addAction(QStringLiteral("&About Quorvane"), this,
                                           &MainWindow::show_about);
    about->setMenuRole(QAction::AboutRole);
}

void MainWindow::build_status_line(QVBoxLayout& root_layout) {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(status_pad_x, 0, status_pad_x, 0);
    status_line_ = new QLabel(bar);
    next_seed_label_ = new QLabel(bar);
    // Long texts are cut at the edge rather than widening the window.
    status_line_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    status_line_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    next_seed_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The stretch factor gives the message all the width the seed label leaves, while the seed
    // label keeps to its size hint.
    row->addWidget(status_line_, 1);
    row->addWidget(next_seed_label_, 0);
    // As tall as the menu bar, so that the block stays where it stood without them.
    bar->setFixedHeight(menu_bar_->sizeHint().height());
    // The layout's default gap would add height below the block that nothing above it matches.
    root_layout.setSpacing(0);
    root_layout.addWidget(bar);
    // Comes last because it writes to the seed label and the Keep Seed action, which must both
    // exist by now.
    show_next_seed();
}

void MainWindow::show_next_seed() {
    // The two-argument arg fills both places in one pass: seed 42 gives "Next seed: 42 (kept)"
    // while kept and "Next seed: 42" otherwise.
    next_seed_label_->setText(QStringLiteral("Next seed: %1%2")
                                  .arg(seed_text(seed_.next()),
                                       seed_.kept() ? QStringLiteral(" (kept)") : QString()));
    // Without the blocker, a changed tick would emit toggled and so enter set_seed_kept, which
    // calls back into this method. It lasts until the method returns.
    const QSignalBlocker quiet(keep_seed_action_);
    keep_seed_action_->setChecked(seed_.kept());
}

void MainWindow::set_seed_kept(bool kept) {
    seed_.set_kept(kept);
    show_next_seed();
}

void MainWindow::ask_seed() {
    // The box is handed the seed due next; an empty optional ends the method with seed_ untouched.
    const std::optional<QString> typed = dialogs_.ask_seed(this, seed_text(seed_.next()));
    if (!typed) return;
    // Blanks around the number are dropped before parsing, but the error below quotes the text as
    // typed.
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
    seed_.choose(seed);
    show_next_seed();
}

void MainWindow::new_seed() {
    seed_.renew();
    show_next_seed();
}

void MainWindow::show_about() {
    // The version is passed by pointer and length, so it needs no terminating NUL.
    dialogs_.show_information(
        this, QStringLiteral("About Quorvane"),
        QStringLiteral("Quorvane %1\n\nLong sine-wave drones, rendered to WAV files.")
            .arg(QString::fromUtf8(program_version.data(),
                                   static_cast<qsizetype>(program_version.size()))));
}

}  // namespace quorvane::panel
