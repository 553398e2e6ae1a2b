/*
 * Checks a stereo width, reads one from typed text and puts one into words; a width out of range
 * comes back as a one-line problem or is thrown as an Error.
 */
#include "take_stereo.h"

#include "base/error.h"
#include "base/excerpt.h"
#include "base/number_text.h"

#include <cmath>

namespace quorvane {

std::optional<std::string> stereo_width_problem(double width) {
    // Written as a negated range so that NaN, for which both comparisons are false, counts as a
    // problem too.
    if (!(width >= 0 && width <= max_stereo_width))
        return "the stereo width needs a number from 0 to 100 (per cent), not " +
               shortest_number_text(width);
    return std::nullopt;
}

void check_stereo_width(double width) {
    if (const auto problem = stereo_width_problem(width)) throw Error(*problem);
}

double stereo_width_from_text(std::string_view text) {
    std::string_view t = trim_blanks(text);
    // One per cent sign goes, with the blanks before it: " 50 % " becomes "50".
    if (!t.empty() && t.back() == '%') t = trim_blanks(t.substr(0, t.size() - 1));
    const std::optional<double> width = parse_decimal_real(t);
    if (!width || !(*width >= 0 && *width <= max_stereo_width))
        throw Error("the stereo width needs a number from 0 to 100 (per cent), not '" +
                    excerpt(text) + "'");
    return *width == 0 ? 0.0 : *width;  // no -0
}

std::string stereo_width_text(double width) { return shortest_number_text(width); }

std::string stereo_words(double width) {
    return width > 0 ? std::string(stereo_word) + " " + stereo_width_text(width) + " %" : "mono";
}

}  // namespace quorvane
