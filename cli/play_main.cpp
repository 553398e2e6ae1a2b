// quorvane-play: the same command line, playing --play in its own process.
#include "render_command.h"

int main(int argc, char** argv) {
    return quorvane::cli::run_command(argc, argv, {.play = &quorvane::cli::play_take});
}
