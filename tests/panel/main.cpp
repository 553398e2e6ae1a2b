// The panel's widget tests. They run offscreen unless a platform is chosen.

#include <QApplication>

namespace quorvane::panel::testing {
int run_rotary_knob_tests(int argc, char** argv);
int run_discrete_knob_tests(int argc, char** argv);
int run_main_window_tests(int argc, char** argv);
int run_patch_card_buttons_tests(int argc, char** argv);
int run_take_menus_tests(int argc, char** argv);
}  // namespace quorvane::panel::testing

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);  // tests close windows and go on
    using namespace quorvane::panel::testing;
    int failures = 0;
    for (auto* run : {run_rotary_knob_tests, run_discrete_knob_tests, run_main_window_tests,
                      run_patch_card_buttons_tests, run_take_menus_tests}) {
        failures += run(argc, argv);
    }
    return failures == 0 ? 0 : 1;
}
