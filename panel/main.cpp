// The Quorvane panel: one window, from the built-in defaults, until it is closed.

#include "main_window.h"
#include "user_dialogs.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    quorvane::panel::ModalDialogs dialogs;
    quorvane::panel::MainWindow window(dialogs);
    window.show();
    return QApplication::exec();
}
