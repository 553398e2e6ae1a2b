#pragma once

#include "value.h"

#include <string_view>

namespace quorvane {

// Label lookups for the switches: the meanings PARAM_TABLE lists. Each compares the whole label
// exactly, case included, and gives the default (middle) option's meaning for anything else; none
// of them fails. A value that is not text is "anything else".

// Rate of a slow pitch modulation in hertz (SWITCH_RATES_HZ).
double switch_rate(std::string_view label);
double switch_rate(const Value& label);

// Tape factor on time and pitch (TAPE_FACTORS).
double tape_speed_factor(std::string_view label);
double tape_speed_factor(const Value& label);

// Depth number of the second modulation, before the render's scaling to hertz (HARMONICS_AMOUNTS).
double harmonics_amount(std::string_view label);
double harmonics_amount(const Value& label);

}  // namespace quorvane
