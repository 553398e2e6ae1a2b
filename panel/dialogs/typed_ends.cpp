#include "typed_ends.h"

#include "base/error.h"

#include <array>
#include <utility>

namespace quorvane::panel {
namespace {

constexpr std::array<EndsField, 3> fields = {EndsField::fade_in, EndsField::fade_out,
                                             EndsField::loop};

// The ends with only those of the first `count` fields kept.
TakeEnds first_ends(const TakeEnds& ends, std::size_t count) {
    return {count > 0 ? ends.fade_in_seconds : 0, count > 1 ? ends.fade_out_seconds : 0,
            count > 2 ? ends.loop_seconds : 0};
}

// The ends with only the one of `field` kept.
TakeEnds only_end(const TakeEnds& ends, EndsField field) {
    return {field == EndsField::fade_in ? ends.fade_in_seconds : 0,
            field == EndsField::fade_out ? ends.fade_out_seconds : 0,
            field == EndsField::loop ? ends.loop_seconds : 0};
}

}  // namespace

std::variant<TakeEnds, EndsProblem> read_typed_ends(const EndsTexts& typed,
                                                    std::optional<TakeLength> take) {
    const std::array<std::pair<std::string_view, const QString*>, 3> each = {
        {{fade_in_word, &typed.fade_in}, {fade_out_word, &typed.fade_out}, {loop_word, &typed.loop}}};
    std::array<double, 3> seconds{};
    for (std::size_t i = 0; i < each.size(); ++i) {
        try {
            seconds[i] = end_seconds_from_text(each[i].first, each[i].second->toStdString());
        } catch (const Error& e) {
            return EndsProblem{fields[i], QString::fromUtf8(e.what())};
        }
    }
    const TakeEnds ends{seconds[0], seconds[1], seconds[2]};
    if (!take) return ends;
    const auto problem = [&](const TakeEnds& some) {
        return take_ends_problem(some, take->samples, take->sample_rate);
    };
    const std::optional<std::string> whole = problem(ends);
    if (!whole) return ends;
    const QString text = QString::fromStdString(*whole);
    for (const EndsField field : fields)
        if (problem(only_end(ends, field))) return EndsProblem{field, text};
    for (std::size_t count = 1; count <= fields.size(); ++count)
        if (problem(first_ends(ends, count))) return EndsProblem{fields[count - 1], text};
    return EndsProblem{EndsField::loop, text};
}

}  // namespace quorvane::panel
