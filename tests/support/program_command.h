#pragma once

#include <string>
#include <utility>
#include <vector>

// In a cross build the programs the build made run under an emulator, as the tests themselves do
// (CMake's CMAKE_CROSSCOMPILING_EMULATOR); tests/CMakeLists.txt passes its command in, one string
// literal per word.
#if defined(QUORVANE_TEST_EMULATOR)
#define QUORVANE_TEST_EMULATED true
#else
#define QUORVANE_TEST_EMULATOR
#define QUORVANE_TEST_EMULATED false
#endif

namespace quorvane::testing_support {

// Whether the programs run under an emulator. qemu catches every signal itself from its start, so
// /proc cannot show when the program's own handler is in place.
inline constexpr bool programs_emulated = QUORVANE_TEST_EMULATED;

// The words that start `program`, one the build made: the program alone, or the emulator's
// command and then the program.
inline std::vector<std::string> program_command(std::string program) {
    std::vector<std::string> words{QUORVANE_TEST_EMULATOR};
    words.push_back(std::move(program));
    return words;
}

// `argv` as it must be started here: a program the build made under the emulator when the build's
// programs need one; the system's own programs (/bin, /usr) and a command that already names the
// emulator as they are.
inline std::vector<std::string> with_emulator(std::vector<std::string> argv) {
    std::vector<std::string> words{QUORVANE_TEST_EMULATOR};
    if (words.empty() || argv.empty() || argv.front() == words.front() ||
        argv.front().starts_with("/bin/") || argv.front().starts_with("/usr/"))
        return argv;
    words.insert(words.end(), argv.begin(), argv.end());
    return words;
}

}  // namespace quorvane::testing_support
