/*
 * Turns values, typed text and pointer movement into an index in a discrete knob's option list.
 * Matching goes through discrete_text_form for both the stored options and the incoming values, so
 * the two sides always compare in the same spelling. Every way of moving the index either finds an
 * existing option or clamps to the list, which keeps option() valid. Clicking clears the drag
 * accumulator, dragging keeps the remainder below one step, and the other changes leave it alone.
 */
#include "controls/discrete_rules.h"

#include "controls/text_rules.h"
#include "params/clamp.h"
#include "base/error.h"
#include "base/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quorvane::controls {
namespace {

// Rejecting an empty list here is what lets the state start at index 0 and compute size - 1
// without a check.
std::vector<std::string> option_texts(const std::vector<Value>& options) {
    if (options.empty()) throw Error("a discrete knob needs at least one option");
    std::vector<std::string> texts;
    texts.reserve(options.size());
    for (const Value& o : options) {
        std::optional<std::string> text = discrete_text_form(o);
        if (!text) throw Error("a discrete knob option must be text or a number");
        texts.push_back(std::move(*text));
    }
    return texts;
}

std::vector<Value> option_values(const ControlInfo& control) {
    return {control.options.begin(), control.options.end()};
}

}  // namespace

std::optional<std::string> discrete_text_form(const Value& v) {
    if (v.is_text()) return upper_ascii(v.as_text());
    if (v.is_whole()) return v.as_whole().text();
    // A real always shows a decimal point, an exponent or a word (NAN, INF), so 16.0 never names
    // the label "16".
    if (v.is_real()) return upper_ascii(shortest_real_text(v.as_real()));
    return std::nullopt;
}

std::optional<std::size_t> find_option(const std::vector<std::string>& options,
                                       std::string_view text) {
    const auto it = std::find(options.begin(), options.end(), text);
    if (it == options.end()) return std::nullopt;
    return static_cast<std::size_t>(it - options.begin());
}

std::optional<std::size_t> typed_option(const std::vector<std::string>& options,
                                        std::string_view entry_text) {
    const std::string raw = upper_ascii(trim_white_space(entry_text));
    // The exact match comes first, so a label that also reads as a number is found as written. If
    // "16" is an option, "16.7" fails here, is truncated to 16 and then matches.
    if (auto i = find_option(options, raw)) return i;
    const std::optional<double> number = parse_decimal_real(raw);
    // NaN and the infinities have no whole part; beyond 1e18 no digits could name a label anyway.
    if (!number || !std::isfinite(*number) || std::fabs(*number) >= 1e18) return std::nullopt;
    const auto whole = static_cast<std::int64_t>(std::trunc(*number));
    return find_option(options, std::to_string(whole));
}

DiscreteKnobState::DiscreteKnobState(PatchKey key, const std::vector<Value>& options,
                                     const Value& initial, int size)
    : key_(key), options_(option_texts(options)), size_(size) {
    // With no match index_ keeps its initial 0, the first option.
    if (auto text = discrete_text_form(initial)) {
        if (auto i = find_option(options_, *text)) index_ = *i;
    }
}

DiscreteKnobState::DiscreteKnobState(const ControlInfo& control, const Value& initial, int size)
    : DiscreteKnobState(control.key, option_values(control), initial, size) {}

bool DiscreteKnobState::set_value(const Value& v) {
    const std::optional<std::string> text = discrete_text_form(v);
    if (!text) return false;
    const std::optional<std::size_t> i = find_option(options_, *text);
    if (!i) return false;
    index_ = *i;
    return true;
}

void DiscreteKnobState::on_click(double y) {
    const auto last = static_cast<std::int64_t>(options_.size()) - 1;
    // Signed arithmetic is needed because index 0 with a step of -1 would wrap around in
    // std::size_t; as -1 it clamps to 0.
    const std::int64_t step = y < knob_center(size_) ? 1 : -1;
    index_ = static_cast<std::size_t>(
        clamp<std::int64_t>(static_cast<std::int64_t>(index_) + step, 0, last));
    drag_accum_ = 0;
}

bool DiscreteKnobState::on_drag(double y) {
    drag_accum_ += knob_center(size_) - y;
    // At size 70 the centre is 35, so y = -100 adds 135: one step, with 15 left for the next
    // event. A sum of -250 gives two steps back and leaves -10.
    const double steps = std::trunc(drag_accum_ / discrete_drag_threshold);
    if (steps == 0) return false;
    const auto last = static_cast<std::int64_t>(options_.size()) - 1;
    // The clamp keeps any number of steps inside the list; the accumulator always loses them all,
    // so no reserve builds up at an end.
    const double target =
        clamp(static_cast<double>(index_) + steps, 0.0, static_cast<double>(last));
    index_ = static_cast<std::size_t>(target);
    drag_accum_ -= steps * discrete_drag_threshold;
    return true;
}

void DiscreteKnobState::on_type(std::string_view entry_text) {
    if (auto i = typed_option(options_, entry_text)) index_ = *i;
}

void DiscreteKnobState::step_by(int steps) {
    const auto last = static_cast<std::int64_t>(options_.size()) - 1;
    // Widening before the addition keeps a large step count from overflowing: with five options,
    // index 1 and -10 steps gives -9, clamped to 0.
    index_ = static_cast<std::size_t>(
        clamp<std::int64_t>(static_cast<std::int64_t>(index_) + steps, 0, last));
}

double DiscreteKnobState::ratio() const {
    // A single option would otherwise divide zero by zero.
    if (options_.size() < 2) return 0.0;
    return static_cast<double>(index_) / static_cast<double>(options_.size() - 1);
}

CanvasPoint DiscreteKnobState::indicator_end() const {
    return controls::indicator_end(ratio(), size_);
}

}  // namespace quorvane::controls
