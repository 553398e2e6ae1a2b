// Help > About Quorvane.

#include "main_window.h"

#include "dialogs/user_dialogs.h"
#include "version.h"

namespace quorvane::panel {

void MainWindow::show_about() {
    // The version is read by its data and length, so it needs no terminating zero; its bytes are
    // taken as UTF-8 and replace %1.
    dialogs_.show_information(
        this, QStringLiteral("About Quorvane"),
        QStringLiteral("Quorvane %1\n\nLong sine-wave drones, rendered to mono or stereo WAV and "
                       "FLAC files.")
            .arg(QString::fromUtf8(program_version.data(),
                                   static_cast<qsizetype>(program_version.size()))));
}

}  // namespace quorvane::panel
