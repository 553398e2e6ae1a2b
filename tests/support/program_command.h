#pragma once

#include <string>
#include <utility>
#include <vector>

// In a cross build the programs the build made run under an emulator, as the tests themselves do
// (CMake's CMAKE_CROSSCOMPILING_EMULATOR); tests/CMakeLists.txt passes its command in, one string
// literal per word.
#ifndef QUORVANE_TEST_EMULATOR
#define QUORVANE_TEST_EMULATOR
#endif

namespace quorvane::testing_support {

// The words that start `program`, one the build made: the program alone, or the emulator's
// command and then the program.
inline std::vector<std::string> program_command(std::string program) {
    std::vector<std::string> words{QUORVANE_TEST_EMULATOR};
    words.push_back(std::move(program));
    return words;
}

}  // namespace quorvane::testing_support
