// The panel's widget tests. They run offscreen unless a platform is chosen. With a test class's
// name as the first argument only that class runs (each is its own CTest entry); without, all do.

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <iostream>
#include <vector>

namespace quorvane::panel::testing {
int run_rotary_knob_tests(int argc, char** argv);
int run_discrete_knob_tests(int argc, char** argv);
int run_main_window_tests(int argc, char** argv);
int run_patch_card_buttons_tests(int argc, char** argv);
int run_take_menus_tests(int argc, char** argv);
int run_render_dialog_tests(int argc, char** argv);
int run_panel_look_tests(int argc, char** argv);
int run_knob_habits_tests(int argc, char** argv);
int run_window_places_tests(int argc, char** argv);
int run_stereo_take_tests(int argc, char** argv);
int run_typed_dialogs_tests(int argc, char** argv);
int run_switch_habits_tests(int argc, char** argv);
int run_help_tests(int argc, char** argv);
int run_user_presets_tests(int argc, char** argv);
int run_piece_take_tests(int argc, char** argv);
}  // namespace quorvane::panel::testing

namespace {

struct TestClass {
    const char* name;
    int (*run)(int argc, char** argv);
};

using namespace quorvane::panel::testing;
// Keep in step with the list in CMakeLists.txt.
constexpr TestClass test_classes[] = {
    {"RotaryKnobTest", run_rotary_knob_tests},
    {"DiscreteKnobTest", run_discrete_knob_tests},
    {"MainWindowTest", run_main_window_tests},
    {"PatchCardButtonsTest", run_patch_card_buttons_tests},
    {"TakeMenusTest", run_take_menus_tests},
    {"RenderDialogTest", run_render_dialog_tests},
    {"PanelLookTest", run_panel_look_tests},
    {"KnobHabitsTest", run_knob_habits_tests},
    {"WindowPlacesTest", run_window_places_tests},
    {"StereoTakeTest", run_stereo_take_tests},
    {"TypedDialogsTest", run_typed_dialogs_tests},
    {"SwitchHabitsTest", run_switch_habits_tests},
    {"HelpTest", run_help_tests},
    {"UserPresetsTest", run_user_presets_tests},
    {"PieceTakeTest", run_piece_take_tests},
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window lists none of the user's own presets: their folder would be in a scratch
    // folder, which has none.
    QTemporaryDir user_data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(user_data.filePath(QStringLiteral("data"))));
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);  // tests close windows and go on

    std::vector<char*> args(argv, argv + argc);
    const char* only = nullptr;
    if (args.size() > 1 && args[1][0] != '-') {
        only = args[1];
        args.erase(args.begin() + 1);
    }
    int failures = 0;
    bool found = false;
    for (const TestClass& c : test_classes) {
        if (only != nullptr && std::strcmp(only, c.name) != 0) continue;
        found = true;
        failures += c.run(static_cast<int>(args.size()), args.data());
    }
    if (!found) {
        std::cerr << "no panel test class named " << only << '\n';
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
