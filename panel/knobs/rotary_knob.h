#pragma once

#include "controls/change_grouping.h"
#include "controls/knob_steps.h"
#include "controls/rotary_rules.h"
#include "params/param_set.h"

#include <QFrame>
#include <QString>

#include <cstdint>
#include <optional>

class QLabel;
class QLineEdit;

namespace quorvane::panel {

class KnobCanvas;

// A knob for a numeric patch parameter: drag up or down on the face (one pixel is one step) or
// type a number and press Return. Beside those, the wheel over the face steps it (Ctrl ten steps;
// Shift a semitone on the base frequency), a double-click on the face sets its default, and Up,
// Down, PageUp and PageDown in the entry step it. Every value it takes is normalised by its rules
// and written into the parameter set at once; a real change is announced by valueChanged.
class RotaryKnob : public QFrame {
    Q_OBJECT
    Q_PROPERTY(double value READ number WRITE set_number NOTIFY valueChanged)
public:
    // Normalises `initial` and writes it into `params` before returning. Without a `label` the
    // caption is the key with spaces for underscores; an empty label gives an empty caption.
    RotaryKnob(QWidget* master, ParamSet& params, PatchKey name, controls::RotaryRange range,
               const Value& initial, int size = controls::default_knob_size,
               std::optional<QString> label = std::nullopt);
    ~RotaryKnob() override;

    // Any number, true or false; throws TypeError for anything else, changing nothing.
    void set_value(const Value& v);
    void set_number(double v);

    PatchKey name() const { return state_.key(); }
    const Value& value() const { return state_.value(); }
    double number() const { return state_.number(); }
    const controls::RotaryRange& range() const { return state_.range(); }
    QString value_text() const { return QString::fromStdString(state_.entry_text()); }
    // The gesture the latest change came from; changes of one gesture make one undo step.
    std::uint64_t gesture() const { return gesture_.current(); }
    QLabel* caption() const { return caption_; }
    KnobCanvas* canvas() const { return canvas_; }
    QLineEdit* entry() const { return entry_; }

signals:
    // Once for every change of the value, whatever made it; not when a value is set again.
    void valueChanged(double value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start_drag(int y);
    void on_drag(int y);
    void on_type();
    void on_wheel(const controls::WheelInput& input);
    void on_double_click(int y);
    void step_by(int steps);
    void show_value();

    ParamSet& params_;
    controls::RotaryKnobState state_;
    controls::GestureGrouping gesture_;
    controls::WheelReader wheel_;
    controls::SemitoneStepper semitones_;
    Value shown_;  // the value last shown, to tell a real change
    QLabel* caption_;
    KnobCanvas* canvas_;
    QLineEdit* entry_;
};

}  // namespace quorvane::panel
