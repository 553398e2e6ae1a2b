// quorvane-play: the same command line, playing --play in its own process. Handed --play by
// quorvane-render, which passes its own name on as the first argument's (play_handover.cpp), it
// speaks as quorvane-render, the program the user ran; run directly, as itself.
#include "render_command.h"

#include <string_view>

int main(int argc, char** argv) {
    const bool handed_over =
        argc > 0 && std::string_view(argv[0]) == quorvane::cli::handing_over_program;
    return quorvane::cli::run_command(handed_over ? quorvane::cli::handing_over_program
                                                  : "quorvane-play",
                                      argc, argv, {.play = &quorvane::cli::play_take});
}
