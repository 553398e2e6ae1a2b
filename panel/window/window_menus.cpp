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

}  // namespace quorvane::panel
