/*
 * Turns the lengths of a take's fades and loop from typed text into seconds, checks them against
 * the take, counts them in samples and applies them to blocks of audio. For the loop, cell_sums
 * compares tail and head, loop_correlations makes one correlation per cell from those sums, and
 * loop_weights uses it to hold the crossfade's power level. shape_ends works from a sample's
 * position in the take, so how the take is cut into blocks does not alter the result.
 */
#include "take_ends.h"

#include "params/error.h"
#include "params/excerpt.h"
#include "params/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace quorvane {
namespace {

constexpr double half_pi = std::numbers::pi / 2.0;

std::string number_text(double x) {
    char text[32];
    // to_chars ignores the locale, so the decimal point stays a point in messages and in recipe
    // lines alike.
    const auto [end, ec] = std::to_chars(text, text + sizeof text, x);
    return ec == std::errc{} ? std::string(text, end) : shortest_real_text(x);
}

std::string seconds_text(double seconds) { return number_text(seconds) + " s"; }

std::string take_text(std::int64_t take_samples, std::int64_t sr) {
    return "the take (" +
           seconds_text(static_cast<double>(take_samples) / static_cast<double>(sr)) + ")";
}

std::int64_t samples_of(double seconds, std::int64_t sr) {
    // Halves round away from zero: 2.5 samples count as 3.
    return std::llround(seconds * static_cast<double>(sr));
}

// sin^2 of a quarter turn times `fraction` (0 to 1): exactly 0 at 0.
double raised_cosine(double fraction) {
    const double s = std::sin(half_pi * fraction);
    return s * s;
}

}  // namespace

double end_seconds_from_text(std::string_view word, std::string_view text) {
    const std::optional<double> seconds = parse_decimal_real(trim_blanks(text));
    // The empty case is tested first, so the value is read only when there is one. Negative zero
    // passes, since -0 < 0 is false, and is turned into 0 below.
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0)
        throw Error("the " + std::string(word) + " needs a time in seconds, 0 or more, not '" +
                    excerpt(text) + "'");
    return *seconds == 0 ? 0.0 : *seconds;  // no -0
}

TakeEnds take_ends_from_texts(std::string_view fade_in, std::string_view fade_out,
                              std::string_view loop) {
    // Braced initialisers run left to right, so with several bad texts the fade-in's Error comes
    // first.
    return TakeEnds{end_seconds_from_text(fade_in_word, fade_in),
                    end_seconds_from_text(fade_out_word, fade_out),
                    end_seconds_from_text(loop_word, loop)};
}

std::string take_ends_text(const TakeEnds& ends) {
    std::string text;
    const auto add = [&](std::string_view word, double seconds) {
        if (seconds == 0) return;
        if (!text.empty()) text += ", ";
        text.append(word).append(" ").append(seconds_text(seconds));
    };
    add(fade_in_word, ends.fade_in_seconds);
    add(fade_out_word, ends.fade_out_seconds);
    add(loop_word, ends.loop_seconds);
    return text.empty() ? "none" : text;
}

std::optional<std::string> take_ends_problem(const TakeEnds& ends, std::int64_t take_samples,
                                             std::int64_t sr) {
    const std::pair<std::string_view, double> each[] = {{fade_in_word, ends.fade_in_seconds},
                                                        {fade_out_word, ends.fade_out_seconds},
                                                        {loop_word, ends.loop_seconds}};
    // Validity is settled for the three ends before lengths are compared: NaN would slip through
    // the comparison below, and llround has no defined result for it.
    for (const auto& [word, seconds] : each) {
        if (!std::isfinite(seconds) || seconds < 0)
            return "the " + std::string(word) + " needs a time in seconds, 0 or more, not " +
                   number_text(seconds);
    }
    for (const auto& [word, seconds] : each) {
        // The half matches the rounding: in a take of 48000 samples, 48000.4 rounds to 48000 and
        // fits, while 48000.5 rounds to 48001 and is refused. Comparing as reals also stops huge
        // lengths before they reach llround.
        if (seconds * static_cast<double>(sr) >= static_cast<double>(take_samples) + 0.5)
            return "the " + std::string(word) + " (" + seconds_text(seconds) +
                   ") is longer than " + take_text(take_samples, sr);
    }
    // Each end is rounded by itself, as in end_samples, so the total can exceed the rounded sum:
    // ends of 2.5, 2.5 and 5 samples count as 3 + 3 + 5 = 11 and do not fit a take of 10.
    const std::int64_t together = samples_of(ends.fade_in_seconds, sr) +
                                  samples_of(ends.fade_out_seconds, sr) +
                                  samples_of(ends.loop_seconds, sr);
    if (together > take_samples)
        return "the fade-in, fade-out and loop together (" +
               seconds_text(ends.fade_in_seconds + ends.fade_out_seconds + ends.loop_seconds) +
               ") are longer than " + take_text(take_samples, sr);
    return std::nullopt;
}

void check_take_ends(const TakeEnds& ends, std::int64_t take_samples, std::int64_t sr) {
    if (const auto problem = take_ends_problem(ends, take_samples, sr)) throw Error(*problem);
}

EndSamples end_samples(const TakeEnds& ends, std::int64_t take_samples, std::int64_t sr) {
    return EndSamples{take_samples, samples_of(ends.fade_in_seconds, sr),
                      samples_of(ends.fade_out_seconds, sr), samples_of(ends.loop_seconds, sr)};
}

double fade_gain(const EndSamples& ends, std::int64_t n) {
    double gain = 1.0;
    // With a fade-in of 4 samples the gains are 0, 0.146, 0.5 and 0.854, then 1 from sample 4 on.
    // A zero length never reaches the division, as n is not negative.
    if (n < ends.fade_in)
        gain = raised_cosine(static_cast<double>(n) / static_cast<double>(ends.fade_in));
    // Counted back from the last sample, which gets 0, so the fade-out mirrors the fade-in.
    const std::int64_t from_end = ends.take - 1 - n;
    if (from_end < ends.fade_out)
        gain *= raised_cosine(static_cast<double>(from_end) / static_cast<double>(ends.fade_out));
    return gain;
}

std::int64_t loop_cell_samples(std::int64_t sr) {
    // At 48000 samples per second a cell is 240 samples. The floor of 1 matters at very low rates,
    // because correlation_at divides by this length.
    return std::max<std::int64_t>(1, std::llround(loop_cell_seconds * static_cast<double>(sr)));
}

CellSums cell_sums(std::span<const double> tail, std::span<const double> head) {
    CellSums sums;
    // The tail's size sets the count, so head must hold at least as many samples.
    for (std::size_t i = 0; i < tail.size(); ++i) {
        sums.cross += tail[i] * head[i];
        sums.tail += tail[i] * tail[i];
        sums.head += head[i] * head[i];
    }
    return sums;
}

std::vector<double> loop_correlations(std::span<const CellSums> cells) {
    const auto count = static_cast<std::int64_t>(cells.size());
    std::vector<double> rho(cells.size(), 0.0);
    for (std::int64_t c = 0; c < count; ++c) {
        CellSums window;
        // The window shrinks at the edges: cell 0 sums cells 0 to 2, while an inner cell c sums c
        // - 2 to c + 2.
        for (std::int64_t k = std::max<std::int64_t>(0, c - loop_window_cells / 2);
             k <= std::min(count - 1, c + loop_window_cells / 2); ++k) {
            window.cross += cells[static_cast<std::size_t>(k)].cross;
            window.tail += cells[static_cast<std::size_t>(k)].tail;
            window.head += cells[static_cast<std::size_t>(k)].head;
        }
        // Equal signals give 1, opposed ones -1, and a head at twice the tail's level gives 2 * 2
        // / (1 + 4) = 0.8. Rounding can push the ratio slightly past 1, hence the clamp; silence
        // gives 0 / 0, which becomes 0.
        const double r = 2.0 * window.cross / (window.tail + window.head);
        rho[static_cast<std::size_t>(c)] = std::isfinite(r) ? std::clamp(r, -1.0, 1.0) : 0.0;
    }
    return rho;
}

namespace {

// The correlation at sample n: linear between the cells' centres, the nearest cell's beyond them.
double correlation_at(const EndShaping& shaping, std::int64_t n) {
    const std::vector<double>& rho = shaping.correlations;
    if (rho.empty()) return 0.0;
    // The halves place both samples and cells by their centres. With cells of 240, sample 239
    // lands at 0.498, so it takes about half its value from cell 0 and half from cell 1.
    const double at = (static_cast<double>(n) + 0.5) / static_cast<double>(shaping.cell_samples) - 0.5;
    if (at <= 0) return rho.front();
    const auto c = static_cast<std::size_t>(at);
    if (c + 1 >= rho.size()) return rho.back();
    const double f = at - static_cast<double>(c);
    return rho[c] * (1.0 - f) + rho[c + 1] * f;
}

}  // namespace

LoopWeights loop_weights(const EndShaping& shaping, std::int64_t n) {
    // Needs a loop of at least one sample. As n stays below the loop's length, the angle stops
    // short of a quarter turn.
    const double angle =
        half_pi * (static_cast<double>(n) / static_cast<double>(shaping.ends.loop));
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // Without the floor, a correlation of -1 would bring the power to 0 halfway through, and the
    // gain to infinity.
    const double rho = std::max(correlation_at(shaping, n), deepest_made_up_correlation);
    // The pair's power for that correlation; exactly 1 at n = 0, where s is 0.
    const double power = 1.0 + rho * (2.0 * c * s);
    // Halfway, c and s are both 0.707: a correlation of 0 leaves them so, while 1 gives a power of
    // 2 and weights of 0.5 each.
    const double g = 1.0 / std::sqrt(power);
    return LoopWeights{c * g, s * g};
}

std::int64_t loop_part(const EndSamples& ends, std::int64_t first, std::int64_t length) {
    // A loop of 1000 samples covers 232 samples of a block of 512 that starts at 768, and none of
    // one that starts at 2048.
    return std::clamp<std::int64_t>(ends.loop - first, 0, length);
}

void shape_ends(const EndShaping& shaping, std::int64_t first, std::span<double> block,
                std::span<const double> tail) {
    const EndSamples& ends = shaping.ends;
    const auto length = static_cast<std::int64_t>(block.size());
    const std::int64_t looped = loop_part(ends, first, length);
    for (std::int64_t i = 0; i < looped; ++i) {
        const LoopWeights w = loop_weights(shaping, first + i);
        double& x = block[static_cast<std::size_t>(i)];
        x = w.tail * tail[static_cast<std::size_t>(i)] + w.head * x;
    }
    if (shaping.scale != 1.0)
        for (double& x : block) x *= shaping.scale;
    // Only the samples within a fade are touched: elsewhere the gain is exactly 1.
    const std::int64_t fade_in_end = std::min(length, ends.fade_in - first);
    for (std::int64_t i = 0; i < fade_in_end; ++i)
        block[static_cast<std::size_t>(i)] *= fade_gain(ends, first + i);
    // Starts after the samples the fade-in loop has done, because fade_gain already holds the
    // product of both fades and a second pass would apply it twice. For a take of 100 with a
    // fade-out of 10, a block starting at 64 begins here at index 26, which is sample 90.
    const std::int64_t fade_out_from =
        std::max(std::max<std::int64_t>(fade_in_end, 0), ends.take - ends.fade_out - first);
    for (std::int64_t i = fade_out_from; i < length; ++i)
        block[static_cast<std::size_t>(i)] *= fade_gain(ends, first + i);
}

std::string end_seconds_text(double seconds) { return number_text(seconds); }

std::string take_ends_recipe_lines(const TakeEnds& ends) {
    std::string lines;
    const auto line = [&](std::string_view name, double seconds) {
        if (seconds != 0)
            lines.append(name).append(" ").append(end_seconds_text(seconds)).append("\n");
    };
    // parse_recipe_chunk matches these names exactly, so they are spelled with underscores, unlike
    // the words used in messages.
    line("fade_in", ends.fade_in_seconds);
    line("fade_out", ends.fade_out_seconds);
    line("loop", ends.loop_seconds);
    return lines;
}

}  // namespace quorvane
