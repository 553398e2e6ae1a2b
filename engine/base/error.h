#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace quorvane {

// Every failure the engine, the card rules or the command line report to a user: the text is
// meant to be shown as it stands.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A value of the wrong kind was handed to an operation that only takes numbers (a knob's
// set_value given text, for instance). Nothing was changed when it is thrown.
class TypeError : public Error {
public:
    using Error::Error;
};

// A task stopped because the user asked it to (Ctrl-C, a Cancel button): no failure to report.
class Cancelled : public Error {
public:
    using Error::Error;
};

// "Not enough memory " + what + ".": the one way the program says it ran out of memory, e.g.
// not_enough_memory_text("for this take").
inline std::string not_enough_memory_text(std::string_view what) {
    return "Not enough memory " + std::string(what) + ".";
}

}  // namespace quorvane
