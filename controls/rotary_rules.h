#pragma once

#include "controls/control_table.h"
#include "controls/knob_geometry.h"
#include "params/value.h"

#include <optional>
#include <string>
#include <string_view>

namespace quorvane::controls {

// The number a rotary knob's set_value takes from a parameter value: a number as it is (a whole
// number beyond the double range becomes an infinity of its sign), true 1, false 0. Anything else
// throws TypeError naming `what` and the value's kind, e.g. "base_frequency: expected a number,
// got text".
double rotary_number(const Value& v, std::string_view what);

// set_value's normalisation: clamp to the range (NaN gives the maximum, infinities the nearer
// bound), snap to the step with exact halves going to the even multiple, then for whole-number
// knobs round to a whole number, halves to even again. The result is a whole number on a
// whole-number knob, otherwise a real.
Value normalise_rotary(const RotaryRange& range, double v);

// The entry's text of a normalised value: digits for a whole number ("55", "-3"), the shortest
// round-trip form with a decimal point for a real ("2.5", "55.0").
std::string rotary_entry_text(const Value& normalised);

// Where the indicator stands for a value: (v - min) / (max - min), clamped to 0..1; 0 when the
// bounds are equal.
double rotary_ratio(const RotaryRange& range, double v);

// The state of one rotary knob without its widget. The widget forwards its events here and, after
// every call that reports a change, writes value() into the parameter set under key() and paints
// indicator_end() and entry_text(). A call that returns normally has always normalised the value;
// set_value throws TypeError before changing anything.
class RotaryKnobState {
public:
    // Normalises `initial` at once, as the knob does when it is built.
    RotaryKnobState(PatchKey key, RotaryRange range, double initial, int size = default_knob_size);

    // Takes any number, true or false. Throws TypeError for anything else, changing nothing.
    void set_value(const Value& v);
    void set_number(double v);

    // A press on the canvas: remembers y. Never changes the value.
    void start_drag(int y);
    // Pointer motion with the button held: value + (last_y - y) * step. Returns false, changing
    // nothing, when no press has been seen yet.
    bool on_drag(int y);
    // Return in the entry: applies the typed text when it is a number by the typed-number grammar
    // (blanks around it allowed), otherwise shows the current value again. Either way the value is
    // written and shown afresh.
    void on_type(std::string_view entry_text);
    // The wheel and the entry's arrow and page keys: value + steps * step, normalised.
    void step_by(int steps);

    PatchKey key() const { return key_; }
    const RotaryRange& range() const { return range_; }
    int size() const { return size_; }
    const Value& value() const { return value_; }  // whole number or real, normalised
    double number() const;
    double ratio() const;
    CanvasPoint indicator_end() const;
    std::string entry_text() const;
    std::optional<int> last_y() const { return last_y_; }

private:
    PatchKey key_;
    RotaryRange range_;
    int size_;
    Value value_;
    std::optional<int> last_y_;
};

}  // namespace quorvane::controls
