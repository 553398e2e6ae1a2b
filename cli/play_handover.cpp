// quorvane-render's side of --play: the sound goes through Qt and PulseAudio, whose libraries take a
// good part of a second to load on a busy machine; a renderer that scripts start by the hundred
// (and that must answer Ctrl-C at once) does not carry them. --play runs quorvane-play instead, the
// same program built with them, with the same arguments.

#include "play_take.h"

#include "base/error.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace quorvane::cli {

void hand_over_play(char** argv) {
    // Only the file at its place relative to this very program: never one found by a relative
    // path or on PATH, where anyone's program could stand.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !self.is_absolute()) {
        throw Error("cannot play: the program's own file is unknown (/proc/self/exe: " +
                    (error ? error.message() : "no full path") +
                    "), so quorvane-play cannot be found from it");
    }
    // QUORVANE_HELPERS_FROM_BINDIR: the install's helpers folder relative to its programs' folder,
    // set by the build from the install directories. /proc/self/exe names the real file, so the
    // ".." in it leads where the install put the helper.
    const std::filesystem::path helpers = self.parent_path() / QUORVANE_HELPERS_FROM_BINDIR;
    const std::string player = (helpers / "quorvane-play").lexically_normal().string();
    argv[0] = const_cast<char*>(handing_over_program.data());  // it speaks under this name
    ::execv(player.c_str(), argv);
    throw Error("cannot play: " + player + ": " + std::strerror(errno));
}

}  // namespace quorvane::cli
