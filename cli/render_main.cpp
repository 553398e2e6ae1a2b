// quorvane-render: renders without the sound libraries, and hands --play over to quorvane-play.
#include "render_command.h"

int main(int argc, char** argv) {
    return quorvane::cli::run_command("quorvane-render", argc, argv,
                                     {.hand_over = &quorvane::cli::hand_over_play});
}
