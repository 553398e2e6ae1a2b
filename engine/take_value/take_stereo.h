#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// How wide a stereo take spreads the drone's layers across the field, in per cent: 0 (the
// default) is the mono take, sample for sample; from above 0 to 100 the take has two channels,
// the main tone in the centre and the layers spread evenly over +-width. Like the ends it is part
// of the take's recipe, never of the patch: a card does not hold it.
inline constexpr double max_stereo_width = 100;

// The word it goes by in messages, the panel and the recipe: "stereo".
inline constexpr std::string_view stereo_word = "stereo";

// The channels of a take of this width: 1 for 0, else 2.
inline int stereo_channels(double width) { return width > 0 ? 2 : 1; }

// The problem, in one line, with a width: one that is not a number from 0 to 100.
std::optional<std::string> stereo_width_problem(double width);
// Throws Error with stereo_width_problem's line when there is one.
void check_stereo_width(double width);

// Reads a width as typed (a decimal number, blanks around it allowed; a trailing "%" too). Throws
// Error in one line for anything but a number from 0 to 100; -0 reads as 0.
double stereo_width_from_text(std::string_view text);

// The width as the recipe and the command line write it: the shortest decimal text that reads
// back the same ("100", "37.5").
std::string stereo_width_text(double width);

// The width in words for the status line and messages: "stereo 100 %", or "mono".
std::string stereo_words(double width);

}  // namespace quorvane
