/*
 * A knob for numbers that leaves the arithmetic to RotaryKnobState and reads the result back in
 * show_value. The public setters change the state and show it themselves, while the take_ methods
 * only change it, since KnobBase shows the value once after each gesture.
 */
#include "rotary_knob.h"

#include "control_accessibility.h"
#include "knob_canvas.h"

#include <QLineEdit>

namespace quorvane::panel {

RotaryKnob::RotaryKnob(QWidget* master, PatchKey name, controls::RotaryRange range,
                       const Value& initial, int size, std::optional<QString> label)
    : KnobBase(master, name, label, size),
      state_(name, range, controls::rotary_number(initial, patch_key_name(name)), size) {
    show_value();
}

void RotaryKnob::set_value(const Value& v) {
    // If this throws, show_value is not reached, and the face and entry keep the previous value.
    state_.set_value(v);
    show_value();
}

void RotaryKnob::set_number(double v) {
    state_.set_number(v);
    show_value();
}

bool RotaryKnob::take_press(int y) {
    state_.start_drag(y);
    return false;
}

bool RotaryKnob::take_drag(int y) { return state_.on_drag(y); }

void RotaryKnob::take_text(std::string_view text) { state_.on_type(text); }

void RotaryKnob::take_steps(int steps) { state_.step_by(steps); }

bool RotaryKnob::semitone_wheel() const { return controls::wheel_moves_semitones(name()); }

void RotaryKnob::take_semitones(int semitones) {
    state_.set_number(semitones_.step(state_.range(), state_.number(), semitones));
}

void RotaryKnob::take_default() { state_.set_value(controls::table_default(name())); }

void RotaryKnob::show_value() {
    // The comparison must come before shown_ is overwritten. value_shown goes out even for an
    // unchanged value, and setText replaces whatever was typed with the normalised text.
    // valueChanged comes last, so its listeners find the face and entry already updated.
    const bool changed = !(shown_ == state_.value());
    shown_ = state_.value();
    emit value_shown(name(), state_.value());
    const controls::CanvasPoint end = state_.indicator_end();
    canvas()->set_indicator_end({end.x, end.y});
    entry()->setText(value_text());
    if (!changed) return;
    announce_value(*this, number());
    emit valueChanged(number());
}

}  // namespace quorvane::panel
