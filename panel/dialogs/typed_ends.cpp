/*
 * Turns the three typed end times into numbers, or into a list of what is wrong with them. Each
 * text is first parsed by itself; then, if the take's length is known, each end is checked alone
 * against it, and last the ends still without a problem are checked together. Messages gather in
 * one slot per field, so the list comes out in field order with at most one message for each.
 * Without a length only the parsing can fail.
 */
#include "typed_ends.h"

#include "base/error.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace quorvane::panel {
namespace {

// The order here, in `words` and in the two accessors below must stay the same, since one index
// picks from all of them.
constexpr std::array<EndsField, 3> fields = {EndsField::fade_in, EndsField::fade_out,
                                             EndsField::loop};
constexpr std::array<std::string_view, 3> words = {fade_in_word, fade_out_word, loop_word};

double& seconds_of(TakeEnds& ends, std::size_t i) {
    return i == 0 ? ends.fade_in_seconds : i == 1 ? ends.fade_out_seconds : ends.loop_seconds;
}
double seconds_in(const TakeEnds& ends, std::size_t i) {
    return i == 0 ? ends.fade_in_seconds : i == 1 ? ends.fade_out_seconds : ends.loop_seconds;
}

// The ends with only those of the first `count` fields kept.
TakeEnds first_ends(const TakeEnds& ends, std::size_t count) {
    return {count > 0 ? ends.fade_in_seconds : 0, count > 1 ? ends.fade_out_seconds : 0,
            count > 2 ? ends.loop_seconds : 0};
}

// The ends with only the one of field i kept.
TakeEnds only_end(const TakeEnds& ends, std::size_t i) {
    TakeEnds one;
    seconds_of(one, i) = seconds_in(ends, i);
    return one;
}

// "the fade-out and loop together (70 s) are longer than the take (60 s)": the sum of the ends of
// the fields `counted`, in the words the command line uses for all three.
QString together_text(const TakeEnds& ends, const std::array<bool, 3>& counted, TakeLength take) {
    std::vector<std::string_view> named;
    double sum = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!counted[i]) continue;
        named.push_back(words[i]);
        sum += seconds_in(ends, i);
    }
    std::string list;
    for (std::size_t i = 0; i < named.size(); ++i) {
        // Three names read "a, b and c", two read "a and b".
        if (i > 0) list += i + 1 == named.size() ? " and " : ", ";
        list += named[i];
    }
    // Both counts are cast before the division to keep the fraction: 90000 samples at 48000 a
    // second are 1.875 s, not 1.
    const double take_seconds =
        static_cast<double>(take.samples) / static_cast<double>(take.sample_rate);
    return QString::fromStdString("the " + list + " together (" + end_seconds_text(sum) +
                                  " s) are longer than the take (" +
                                  end_seconds_text(take_seconds) + " s)");
}

}  // namespace

std::variant<TakeEnds, EndsProblems> read_typed_ends(const EndsTexts& typed,
                                                     std::optional<TakeLength> take) {
    const std::array<const QString*, 3> texts = {&typed.fade_in, &typed.fade_out, &typed.loop};
    std::array<std::optional<QString>, 3> said;
    TakeEnds ends;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        try {
            // A throw skips the assignment and leaves this end at its default; the loop goes on,
            // so one bad text does not hide what is wrong with the others.
            seconds_of(ends, i) = end_seconds_from_text(words[i], texts[i]->toStdString());
        } catch (const Error& e) {
            said[i] = QString::fromUtf8(e.what());
        }
    }
    if (take) {
        const auto problem = [&](const TakeEnds& some) {
            return take_ends_problem(some, take->samples, take->sample_rate);
        };
        for (std::size_t i = 0; i < fields.size(); ++i) {
            // A field that could not be read keeps its parsing message, and its end is not
            // checked.
            if (said[i]) continue;
            if (const auto alone = problem(only_end(ends, i))) said[i] = QString::fromStdString(*alone);
        }
        // The rest together, each field with a problem of its own counted as no end.
        std::array<bool, 3> counted{};
        TakeEnds rest = ends;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            counted[i] = !said[i];
            if (said[i]) seconds_of(rest, i) = 0;
        }
        if (const auto whole = problem(rest)) {
            const bool all = std::all_of(counted.begin(), counted.end(), [](bool c) { return c; });
            // `whole` speaks of all three ends, so it serves only when all three were counted.
            const QString text = all ? QString::fromStdString(*whole)
                                     : together_text(ends, counted, *take);
            std::size_t at = fields.size() - 1;
            // Adds the ends from the top until they no longer fit: 20, 30 and 20 s on a 60 s take
            // sum to 20, 50 and 70, so the loop gets the message. An end set to 0 above adds
            // nothing to the sum, so its field keeps its own message.
            for (std::size_t count = 1; count <= fields.size(); ++count) {
                if (problem(first_ends(rest, count))) {
                    at = count - 1;
                    break;
                }
            }
            said[at] = text;
        }
    }
    EndsProblems problems;
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (said[i]) problems.push_back({fields[i], *said[i]});
    if (problems.empty()) return ends;
    return problems;
}

}  // namespace quorvane::panel
