/*
 * Reads the lengths of a take's fades and loop from typed text, checks them against the take, and
 * turns them into sample counts and message text. The check and the conversion round through the
 * same samples_of, so the total that was tested is the total that end_samples hands out.
 * take_ends_problem only reports a problem, check_take_ends throws it, and end_samples tests
 * nothing itself.
 */
#include "take_ends.h"

#include "base/error.h"
#include "base/excerpt.h"
#include "base/number_text.h"

#include <algorithm>
#include <cmath>

namespace quorvane {
namespace {

std::string seconds_text(double seconds) { return shortest_number_text(seconds) + " s"; }

std::string take_text(std::int64_t take_samples, std::int64_t sr) {
    return "the take (" +
           seconds_text(static_cast<double>(take_samples) / static_cast<double>(sr)) + ")";
}

// An end given is at least one sample long, however short it is given: a fade of a fraction of a
// sample still starts or ends the take in silence, and a loop still joins its ends.
std::int64_t samples_of(double seconds, std::int64_t sr) {
    // Negated so that NaN gives 0 as well and never reaches llround.
    if (!(seconds > 0)) return 0;
    // At 48000 samples per second, 0.00001 s is 0.48 samples: llround makes that 0, and max lifts
    // it to 1.
    return std::max<std::int64_t>(1, std::llround(seconds * static_cast<double>(sr)));
}

}  // namespace

double end_seconds_from_text(std::string_view word, std::string_view text) {
    const std::optional<double> seconds = parse_decimal_real(trim_blanks(text));
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0)
        throw Error("the " + std::string(word) + " needs a time in seconds, 0 or more, not '" +
                    excerpt(text) + "'");
    // Negative zero gets past the test above, since -0.0 < 0 is false.
    return *seconds == 0 ? 0.0 : *seconds;  // no -0
}

TakeEnds take_ends_from_texts(std::string_view fade_in, std::string_view fade_out,
                              std::string_view loop) {
    // Braces evaluate from left to right, so of several bad texts the first is the one reported.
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
    for (const auto& [word, seconds] : each) {
        // All three ends pass this loop before any is compared or rounded, because llround has no
        // defined result for NaN or infinity.
        if (!std::isfinite(seconds) || seconds < 0)
            return "the " + std::string(word) + " needs a time in seconds, 0 or more, not " +
                   shortest_number_text(seconds);
    }
    for (const auto& [word, seconds] : each) {
        // The half sample matches the rounding: in a take of 48000 samples, an end of 48000.4
        // still rounds to 48000 and passes, while 48000.5 would round to 48001 and is refused.
        if (seconds * static_cast<double>(sr) >= static_cast<double>(take_samples) + 0.5)
            return "the " + std::string(word) + " (" + seconds_text(seconds) +
                   ") is longer than " + take_text(take_samples, sr);
    }
    // Added up after rounding, since the rounded stretches must fit: ends of 3.5, 3.5 and 3
    // samples become 4 + 4 + 3 = 11 and are refused for a take of 10.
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

std::string end_seconds_text(double seconds) { return shortest_number_text(seconds); }

}  // namespace quorvane
