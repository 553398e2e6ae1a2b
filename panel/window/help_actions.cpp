// The Help menu's entries: Help > Quorvane Help and Help > About Quorvane.

#include "main_window.h"

#include "help_window.h"
#include "dialogs/user_dialogs.h"
#include "version.h"

namespace quorvane::panel {

void MainWindow::show_about() {
    dialogs_.show_information(
        this, QStringLiteral("About Quorvane"),
        QStringLiteral("Quorvane %1\n\nLong sine-wave drones, rendered to mono or stereo WAV and "
                       "FLAC files.")
            .arg(QString::fromUtf8(program_version.data(),
                                   static_cast<qsizetype>(program_version.size()))));
}

void MainWindow::show_help() {
    // Made on the first call and kept for later ones; as this window's child it is deleted along
    // with it.
    if (help_window_ == nullptr) help_window_ = new HelpWindow(this);
    help_window_->show();
    // For a help window already open, show() changes nothing, so it is also brought to the front
    // and given the focus.
    help_window_->raise();
    help_window_->activateWindow();
}

}  // namespace quorvane::panel
