#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// The ends in samples, each seconds * sr rounded to the nearest whole sample. The ends must have
// passed check_take_ends.
EndSamples end_samples(const TakeEnds& ends, std::int64_t take_samples, std::int64_t sr);

// The fades' gain at sample n of the take: a raised cosine (sin^2) from exactly 0 at the first
// sample up towards 1 over the fade-in, from 1 down to exactly 0 at the last sample over the
// fade-out, their product where they meet, and exactly 1 elsewhere.
double fade_gain(const EndSamples& ends, std::int64_t n);

// The loop's crossfade. Its two signals, the drone's continuation past the take's end (the tail,
// sample take + n) and the take's own beginning (the head, sample n), are tones of nearly the same
// pitches, so they are far from uncorrelated: a plain equal-power crossfade swells where they
// are in phase and dips, down to silence, where they are opposed. So the weights are the
// equal-power pair (cos, sin of an angle rising from 0 to nearly pi/2) divided by the square root
// of the power that pair gives for the signals' correlation there, measured in short cells:
// w_tail^2 + w_head^2 + 2 rho w_tail w_head = 1. At n = 0 the tail's weight is exactly 1 and the
// head's exactly 0, so the first sample is the continuation of the last.

// The crossfade's correlation is measured in cells of this length (rounded to samples), over a
// window of this many cells centred on each, and taken between cell centres linearly.
inline constexpr double loop_cell_seconds = 0.005;
inline constexpr std::int64_t loop_window_cells = 5;
// Opposition deeper than this is not made up for (at most +10 dB): where two tones cancel all
// but completely, what is left is not worth raising.
inline constexpr double deepest_made_up_correlation = -0.99;

std::int64_t loop_cell_samples(std::int64_t sr);

// The sums of one cell: products of tail and head, squares of each, in sample order.
struct CellSums {
    double cross = 0;
    double tail = 0;
    double head = 0;
};
CellSums cell_sums(std::span<const double> tail, std::span<const double> head);

// The correlation (-1 to 1) at each cell, from the sums of the cells in a window around it; 0
// where the window is silent or not finite.
std::vector<double> loop_correlations(std::span<const CellSums> cells);

// How the take's samples are shaped: the ends in samples, the loop's correlations and cell length
// (empty without a loop), and the loop's peak limit (1 when it does not act).
struct EndShaping {
    EndSamples ends;
    std::int64_t cell_samples = 1;
    std::vector<double> correlations;
    double scale = 1.0;

    bool none() const { return ends.fade_in == 0 && ends.fade_out == 0 && ends.loop == 0; }
};

struct LoopWeights {
    double tail = 1.0;
    double head = 0.0;
};
// The crossfade's weights at take sample n < ends.loop.
LoopWeights loop_weights(const EndShaping& shaping, std::int64_t n);

// Shapes take samples [first, first + block.size()) in place: the loop's crossfade (`tail` holds
// the drone's samples take + first ... for the part of the block within it, at least
// loop_part(...) of them; otherwise it may be empty), then the scale, then the fades' gain. With
// no ends the samples are left exactly as they are.
void shape_ends(const EndShaping& shaping, std::int64_t first, std::span<double> block,
                std::span<const double> tail);

// How much of block [first, first + length) lies in the loop's crossfade, whose tail samples
// shape_ends needs.
std::int64_t loop_part(const EndSamples& ends, std::int64_t first, std::int64_t length);

// The ends as written in the recipe: "fade_in 2.5" and the like, one line each, only for ends
// that are not zero, so a take without ends keeps the recipe it always had.
std::string take_ends_recipe_lines(const TakeEnds& ends);

// An end's length as the recipe writes it: the shortest decimal text that reads back the same.
std::string end_seconds_text(double seconds);

}  // namespace quorvane
