#pragma once

#include "value.h"

#include <string_view>

namespace quorvane {

// Label lookups for the switches. Each compares the whole label exactly, case included, and gives
// the middle setting for anything else; none of them fails. A value that is not text is "anything
// else".

// Rate of a slow pitch modulation in hertz: LOW 0.003, HIGH 0.03, otherwise 0.01.
double switch_rate(std::string_view label);
double switch_rate(const Value& label);

// Tape factor: HALF 0.5, DOUBLE 2.0, otherwise 1.0.
double tape_speed_factor(std::string_view label);
double tape_speed_factor(const Value& label);

// Depth number of the second modulation (multiplied by 1.5 Hz): LOW 0.15, HIGH 0.6, otherwise 0.35.
double harmonics_amount(std::string_view label);
double harmonics_amount(const Value& label);

}  // namespace quorvane
