#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// How a take begins and ends: a fade in from silence, a fade out to silence, and a loop that
// joins the take's last sample to its first as any two neighbouring samples are joined. All zero
// (the default): the take is the drone as it is, sample for sample. They are part of the take's
// recipe, not of the patch: a card never holds them.
struct TakeEnds {
    double fade_in_seconds = 0;
    double fade_out_seconds = 0;
    double loop_seconds = 0;

    bool none() const { return fade_in_seconds == 0 && fade_out_seconds == 0 && loop_seconds == 0; }
    friend bool operator==(const TakeEnds&, const TakeEnds&) = default;
};

// The ends counted in samples of a take of `take_samples` samples.
struct EndSamples {
    std::int64_t take = 0;
    std::int64_t fade_in = 0;
    std::int64_t fade_out = 0;
    std::int64_t loop = 0;
};

// The words the ends go by in messages and in the panel: "fade-in", "fade-out", "loop".
inline constexpr std::string_view fade_in_word = "fade-in";
inline constexpr std::string_view fade_out_word = "fade-out";
inline constexpr std::string_view loop_word = "loop";

// Reads an end's length as typed (a decimal number of seconds, blanks around it allowed). Throws
// Error in one line naming `word` for anything but a finite number from 0 on: text, NaN,
// infinities, negative numbers.
double end_seconds_from_text(std::string_view word, std::string_view text);

// The three ends as typed (the panel's "Ends…" dialog), each read as end_seconds_from_text: the
// first that is no time throws its Error.
TakeEnds take_ends_from_texts(std::string_view fade_in, std::string_view fade_out,
                              std::string_view loop);

// The ends in words for messages and the status line: "fade-in 2 s, loop 4 s", or "none".
std::string take_ends_text(const TakeEnds& ends);

// The problem, in one line, with ends for a take of `take_samples` samples at `sr` per second, or
// nothing when they fit: an end that is negative or not finite, one longer than the take, or all
// of them together (the fades and the loop's crossfade each take their own stretch) longer than
// the take. Rounded to samples as end_samples rounds them.
std::optional<std::string> take_ends_problem(const TakeEnds& ends, std::int64_t take_samples,
                                             std::int64_t sr);

// Throws Error with take_ends_problem's line when there is one.
void check_take_ends(const TakeEnds& ends, std::int64_t take_samples, std::int64_t sr);

// The ends in samples, each seconds * sr rounded to the nearest whole sample, and one sample for
// an end given shorter than half a sample. The ends must have passed check_take_ends.
EndSamples end_samples(const TakeEnds& ends, std::int64_t take_samples, std::int64_t sr);

// An end's length as the recipe writes it: the shortest decimal text that reads back the same.
std::string end_seconds_text(double seconds);

}  // namespace quorvane
