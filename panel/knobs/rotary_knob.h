#pragma once

#include "controls/knob_steps.h"
#include "controls/rotary_rules.h"
#include "knob_base.h"
#include "params/param_set.h"

#include <QString>

#include <optional>
#include <string_view>

namespace quorvane::panel {

// A knob for a numeric patch parameter: drag up or down on the face (one pixel is one step) or
// type a number and press Return. Beside those it has the habits of every knob (KnobBase), and
// Shift+wheel moves the base frequency by a semitone. Every value it takes is normalised by its
// rules and told at once (value_shown); a real change is announced by valueChanged.
class RotaryKnob : public KnobBase {
    Q_OBJECT
    Q_PROPERTY(double value READ number WRITE set_number NOTIFY valueChanged)
public:
    // Normalises `initial`, which value() then gives. Without a `label` the caption is the key
    // with spaces for underscores; an empty label gives an empty caption.
    RotaryKnob(QWidget* master, PatchKey name, controls::RotaryRange range, const Value& initial,
               int size = controls::default_knob_size, std::optional<QString> label = std::nullopt);

    // Any number, true or false; throws TypeError for anything else, changing nothing.
    void set_value(const Value& v) override;
    void set_number(double v);

    Value value() const override { return state_.value(); }
    double number() const { return state_.number(); }
    const controls::RotaryRange& range() const { return state_.range(); }
    QString value_text() const override { return QString::fromStdString(state_.entry_text()); }

signals:
    // Once for every change of the value, whatever made it; not when a value is set again.
    void valueChanged(double value);

private:
    // A press only marks where a drag starts.
    bool take_press(int y) override;
    bool take_drag(int y) override;
    void take_text(std::string_view text) override;
    void take_steps(int steps) override;
    bool semitone_wheel() const override;
    void take_semitones(int semitones) override;
    void take_default() override;
    void show_value() override;

    controls::RotaryKnobState state_;
    controls::SemitoneStepper semitones_;
    Value shown_;  // the value last shown, to tell a real change
};

}  // namespace quorvane::panel
