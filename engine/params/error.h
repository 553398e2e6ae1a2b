#pragma once

#include <stdexcept>
#include <string>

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

}  // namespace quorvane
