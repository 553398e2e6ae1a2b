// The window's menu bar: File, Edit (undo and redo), Take and Help. It stands in the green margin
// beside the block, over the window rather than in its layout, as the status texts do.

#include "main_window.h"

#include "panel_history.h"
#include "patchcard/presets.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include <functional>
#include <utility>

namespace quorvane::panel {

namespace {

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
    // Each entry's status tip stands in the status line while the pointer is on it.
    const auto tip = [](QAction* action, const QString& text) {
        action->setStatusTip(text);
        return action;
    };

    QMenu* file_menu = menu_bar_->addMenu(QStringLiteral("&File"));
    tip(file_menu->addAction(QStringLiteral("&Save Patch Card…"), QKeySequence::Save, this,
                             &MainWindow::save_patch_card),
        QStringLiteral("Saves the knobs and switches as a patch card (.patchcard.json)."));
    tip(file_menu->addAction(QStringLiteral("&Load Patch Card…"), QKeySequence::Open, this,
                             &MainWindow::load_patch_card),
        QStringLiteral("Loads a patch card, or the patch and seed of a rendered take; undoable."));
    presets_menu_ = file_menu->addMenu(QStringLiteral("&Presets"));
    tip(presets_menu_->menuAction(),
        QStringLiteral("Starting points: the shipped presets, then your own."));
    try {
        fill_presets_menu(patchcard::presets_folder());
    } catch (const std::exception&) {
        fill_presets_menu({});
    }
    tip(file_menu->addAction(QStringLiteral("Save as Pre&set…"), this, &MainWindow::save_as_preset),
        QStringLiteral("Keeps the knobs and switches as a preset of your own, listed in File > "
                       "Presets after the shipped ones."));
    file_menu->addSeparator();
    tip(file_menu->addAction(QStringLiteral("&Render"), QKeySequence(Qt::CTRL | Qt::Key_R), this,
                             &MainWindow::on_render),
        QStringLiteral("Renders the take to the output file, as the render button does."));
    file_menu->addSeparator();
    QAction* quit = tip(file_menu->addAction(QStringLiteral("&Quit"),
                                             QKeySequence(Qt::CTRL | Qt::Key_Q), this,
                                             &QWidget::close),
                        QStringLiteral("Closes the panel; a render under way is stopped first."));
    quit->setMenuRole(QAction::QuitRole);

    // Undo and redo over the knobs, switches, seed and loads; a knob's entry keeps Ctrl+Z for
    // itself while it holds an edit of its own.
    QMenu* edit_menu = menu_bar_->addMenu(QStringLiteral("&Edit"));
    QAction* undo = history_->stack().createUndoAction(this, QStringLiteral("&Undo"));
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    tip(undo, QStringLiteral("Takes back the last change of a knob, switch, seed, ends, width, "
                             "piece or load."));
    QAction* redo = history_->stack().createRedoAction(this, QStringLiteral("&Redo"));
    redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    tip(redo, QStringLiteral("Makes the last change taken back again."));
    edit_menu->addAction(undo);
    edit_menu->addAction(redo);

    take_menu_ = menu_bar_->addMenu(QStringLiteral("&Take"));
    keep_seed_action_ = tip(take_menu_->addAction(QStringLiteral("&Keep Seed")),
                            QStringLiteral("Renders and plays with the same seed until unchecked; "
                                           "otherwise each render draws a new one."));
    keep_seed_action_->setCheckable(true);
    // Ctrl with Shift: Ctrl+K and Ctrl+E alone edit text in the fields under X11's key bindings.
    keep_seed_action_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
    connect(keep_seed_action_, &QAction::toggled, this, &MainWindow::set_seed_kept);
    tip(take_menu_->addAction(QStringLiteral("&Set Seed…"),
                              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), this,
                              &MainWindow::ask_seed),
        QStringLiteral("Types a seed for the next renders, and keeps it."));
    tip(take_menu_->addAction(QStringLiteral("&New Seed"), QKeySequence(Qt::CTRL | Qt::Key_N), this,
                              &MainWindow::new_seed),
        QStringLiteral("Draws a new seed for the next render, and stops keeping the seed."));
    tip(take_menu_->addAction(QStringLiteral("&Ends…"), this, &MainWindow::ask_ends),
        QStringLiteral("Sets the take's fade-in, fade-out and seamless loop, in seconds."));
    tip(take_menu_->addAction(QStringLiteral("S&tereo…"), this, &MainWindow::ask_stereo_width),
        QStringLiteral("Sets the take's stereo width in per cent; 0 keeps it mono."));
    tip(take_menu_->addAction(QStringLiteral("P&iece…"), this, &MainWindow::ask_piece),
        QStringLiteral("Joins more takes after this one without a seam: of this patch, then of "
                       "presets or cards."));
    // The container of the next renders' files, for a name typed without ".wav" or ".flac".
    take_menu_->addSeparator();
    auto* formats = new QActionGroup(this);
    QAction* wav = tip(formats->addAction(QStringLiteral("Render to &WAV")),
                       QStringLiteral("A name typed without .wav or .flac gets .wav."));
    flac_action_ = tip(formats->addAction(QStringLiteral("Render to &FLAC")),
                       QStringLiteral("A name typed without .wav or .flac gets .flac: a smaller "
                                      "file of the same samples."));
    for (QAction* format : {wav, flac_action_}) format->setCheckable(true);
    wav->setChecked(true);
    take_menu_->addActions(formats->actions());

    QMenu* help_menu = menu_bar_->addMenu(QStringLiteral("&Help"));
    tip(help_menu->addAction(QStringLiteral("Quorvane &Help"), QKeySequence::HelpContents, this,
                             &MainWindow::show_help),
        QStringLiteral("Opens a window with the panel's gestures and menus."));
    QAction* about = tip(help_menu->addAction(QStringLiteral("&About Quorvane"), this,
                                              &MainWindow::show_about),
                         QStringLiteral("Names the program and its version."));
    about->setMenuRole(QAction::AboutRole);
    new ActionWatcher(*menu_bar_, [this] {
        if (status_line_ != nullptr) place_margin_widgets();
    });
}

}  // namespace quorvane::panel
