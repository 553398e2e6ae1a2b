#pragma once

#include "take_value/take_ends.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace quorvane::panel {

// The take's ends as the "Ends…" dialog shows and takes them: seconds, as typed.
struct EndsTexts {
    QString fade_in;
    QString fade_out;
    QString loop;
};

// The dialog's three fields, top to bottom.
enum class EndsField { fade_in, fade_out, loop };

// Why typed ends cannot be taken, in the command line's words, and the field to correct.
struct EndsProblem {
    EndsField field;
    QString text;
    friend bool operator==(const EndsProblem&, const EndsProblem&) = default;
};

// The length of the take the ends are for.
struct TakeLength {
    std::int64_t samples = 0;
    std::int64_t sample_rate = 0;
};

// Every problem found with typed ends at once, one for each field that has one, top to bottom;
// never empty.
using EndsProblems = std::vector<EndsProblem>;

// Reads typed ends as the command line reads its options: each field a time in seconds, then the
// three together against the take, when its length is known. A time that is no time belongs to
// its own field; an end longer than the take too; ends that only together are longer than the
// take belong to the field from which on they no longer fit. The ends of fields with a problem of
// their own count as none in that sum: whatever they are corrected to, it only grows, so what it
// says still holds, and it names only the ends it counts.
std::variant<TakeEnds, EndsProblems> read_typed_ends(const EndsTexts& typed,
                                                     std::optional<TakeLength> take);

}  // namespace quorvane::panel
