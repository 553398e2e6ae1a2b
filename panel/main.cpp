// The Quorvane panel: one window, from the built-in defaults or the patch card named on the command
// line, until it is closed.

#include "window/main_window.h"
#include "dialogs/user_dialogs.h"
#include "version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QEvent>
#include <QIcon>
#include <QStyleHints>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

constexpr std::string_view no_display_line =
    "quorvane: no display to open the window on: set DISPLAY, or use quorvane-render for headless "
    "renders\n";

constexpr std::string_view desktop_entry_name = "org.quorvane.Quorvane";

constexpr std::string_view help_text = R"(Usage: quorvane [OPTION]... [CARD]
Open the Quorvane panel: set its knobs and switches, type an output file name and render a long
sine-wave drone to a mono (or, with Take > Stereo..., stereo) WAV or FLAC file. With CARD, a
patch card or a take (a WAV or FLAC file the panel rendered), the panel starts with it loaded, as
its "Load Patch Card" button would load it.

Options:
  -h, --help           show this help and exit
  -v, --version        show the version and exit

Qt's own options (-platform NAME, -style NAME, ...) are taken as well. The window needs a
display; quorvane-render renders without one.

Exit status: 0 once the window is closed, 1 when there is no display to open it on, 2 for a
usage error.
)";

// Qt only says whether it could reach a display by ending the process, so the common cases are
// checked before it starts: a platform the user chose is taken as given, otherwise an X or
// Wayland display must be named.
bool display_named(const QStringList& arguments) {
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
           arguments.contains(QStringLiteral("-platform")) ||
           arguments.contains(QStringLiteral("--platform"));
}

void exit_without_display() {
    std::fwrite(no_display_line.data(), 1, no_display_line.size(), stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

// While Qt connects to the display: its warnings say what went wrong, and its fatal message
// (which only suggests reinstalling) gives way to the line above and status 1 instead of an abort.
void on_message_while_connecting(QtMsgType type, const QMessageLogContext& context,
                                 const QString& text) {
    if (type == QtFatalMsg) exit_without_display();
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

// The text cursor of the focused entry stops blinking, and stays shown, once the panel has been
// left alone for a while, as desktop toolkits do: an idle panel then does not wake twice a second
// to draw it. A key, a click, a wheel turn or a return to the panel starts it blinking again.
class CursorBlinkTimeout : public QObject {
public:
    explicit CursorBlinkTimeout(QApplication& app)
        : QObject(&app), flash_ms_(QGuiApplication::styleHints()->cursorFlashTime()) {
        if (flash_ms_ <= 0) return;  // it does not blink anyway
        idle_.setSingleShot(true);
        idle_.setInterval(timeout_ms);
        connect(&idle_, &QTimer::timeout, this,
                [] { QGuiApplication::styleHints()->setCursorFlashTime(0); });
        app.installEventFilter(this);
        idle_.start();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
        case QEvent::InputMethod:
        case QEvent::WindowActivate:
            if (!idle_.isActive()) QGuiApplication::styleHints()->setCursorFlashTime(flash_ms_);
            idle_.start();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static constexpr int timeout_ms = 10000;
    const int flash_ms_;
    QTimer idle_;
};

QStringList arguments_of(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

int usage_error(const QString& text) {
    std::fprintf(stderr, "quorvane: %s\nTry 'quorvane --help' for more information.\n",
                 qPrintable(text));
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("quorvane"));
    const QString app_id =
        QString::fromUtf8(desktop_entry_name.data(), desktop_entry_name.size());
    QGuiApplication::setDesktopFileName(app_id);

    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(
        QStringList{QStringLiteral("v"), QStringLiteral("version")});
    QCommandLineParser parser;
    // Single-dash words are Qt's own options (-platform, -reverse), never bundles of letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions({help, version});

    // Help and version answer before Qt starts, so they need no display. Qt's own options are
    // still on the command line here; they are checked once Qt has taken them.
    const QStringList given = arguments_of(argc, argv);
    parser.parse(given);
    if (parser.isSet(help)) {
        std::fwrite(help_text.data(), 1, help_text.size(), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("quorvane %.*s\n", static_cast<int>(quorvane::program_version.size()),
                    quorvane::program_version.data());
        return 0;
    }
    if (!display_named(given)) exit_without_display();

    const QtMessageHandler qt_handler = qInstallMessageHandler(on_message_while_connecting);
    QApplication app(argc, argv);
    qInstallMessageHandler(qt_handler);
    // Desktops that match windows to their entry find the icon by the entry's name; the others
    // (plain X11 window managers, taskbars) take the window's own icon, here the installed one.
    QApplication::setWindowIcon(QIcon::fromTheme(app_id));
    new CursorBlinkTimeout(app);

    if (!parser.parse(QCoreApplication::arguments())) return usage_error(parser.errorText());
    const QStringList cards = parser.positionalArguments();
    if (cards.size() > 1) return usage_error(QStringLiteral("Give at most one patch card."));

    quorvane::panel::ModalDialogs dialogs;
    quorvane::panel::MainWindow window(dialogs);
    window.show_on_screen();
    if (!cards.isEmpty()) {
        // Once the window is up, so that the load's message box sits over it.
        QTimer::singleShot(0, &window, [&window, card = cards.front()] {
            window.load_patch_card_file(card);
        });
    }
    return QApplication::exec();
}
