#pragma once

#include "controls/control_table.h"
#include "controls/knob_geometry.h"
#include "params/value.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::controls {

// How far the pointer must be dragged, summed over motion events, for one step.
inline constexpr double discrete_drag_threshold = 120;

// The text a value is compared by: text unchanged, a whole number as its digits, a real in the
// shortest round-trip form with a decimal point ("16.0", "1E+20", "NAN", "INF"), upper-cased.
// Truth values, null, lists and objects have no text form (nothing), so they never match an option.
// Upper-casing maps ASCII letters only; every label of the panel is ASCII.
std::optional<std::string> discrete_text_form(const Value& v);

// The first position of `text` in `options`, compared exactly.
std::optional<std::size_t> find_option(const std::vector<std::string>& options,
                                       std::string_view text);

// What typed text selects: the trimmed, upper-cased text when it is an option; otherwise the
// number it reads as by the typed-number grammar, truncated toward zero, when its digits are an
// option; otherwise nothing.
std::optional<std::size_t> typed_option(const std::vector<std::string>& options,
                                        std::string_view entry_text);

// The state of one discrete knob without its widget. After every call that reports a change (and
// after on_click and on_type, which always re-apply the selection), the widget writes option()
// into the parameter set under key() and paints indicator_end() and option() in the entry.
class DiscreteKnobState {
public:
    // `options` are given as values and kept as their upper-cased text forms (at least one; a
    // value without a text form throws Error). An `initial` that is no option selects the first.
    DiscreteKnobState(PatchKey key, const std::vector<Value>& options, const Value& initial,
                      int size = default_knob_size);
    // The panel's knob for a discrete control of the table.
    DiscreteKnobState(const ControlInfo& control, const Value& initial,
                      int size = default_knob_size);

    // Selects the option that the value's text form names and returns true; returns false and
    // changes nothing at all when it names none.
    bool set_value(const Value& v);
    // A press on the canvas: one step forward above the centre line (y < center), one back
    // otherwise, clamped to the list; resets the drag accumulator.
    void on_click(double y);
    // Pointer motion with the button held: adds center - y to the accumulator and steps by its
    // whole multiples of the threshold (toward zero). Returns true when it stepped (also when the
    // clamp held the index at an end).
    bool on_drag(double y);
    // Return or loss of focus in the entry: the typed option, else the current one again.
    void on_type(std::string_view entry_text);
    // The wheel and the entry's arrow and page keys: `steps` options forward (back when
    // negative), clamped to the list.
    void step_by(int steps);

    PatchKey key() const { return key_; }
    const std::vector<std::string>& options() const { return options_; }
    std::size_t index() const { return index_; }
    const std::string& option() const { return options_[index_]; }
    double drag_accum() const { return drag_accum_; }
    int size() const { return size_; }
    // index / (n - 1), or 0 with a single option.
    double ratio() const;
    CanvasPoint indicator_end() const;

private:
    PatchKey key_;
    std::vector<std::string> options_;
    int size_;
    std::size_t index_ = 0;
    double drag_accum_ = 0;
};

}  // namespace quorvane::controls
