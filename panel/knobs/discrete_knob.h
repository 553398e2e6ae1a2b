#pragma once

#include "controls/discrete_rules.h"
#include "knob_base.h"
#include "params/param_set.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::panel {

// A knob that steps through a list of text labels: a press above the face's centre line steps
// forward, below it back; holding the button and moving steps by how far the pointer is from the
// centre line; typed text applies on Return and when the entry loses focus. Beside those it has
// the habits of every knob (KnobBase). Every selection is told at once (value_shown), as text; a
// real change is announced by valueChanged.
class DiscreteKnob : public KnobBase {
    Q_OBJECT
    Q_PROPERTY(QString value READ value_text WRITE set_option NOTIFY valueChanged)
public:
    // Selects the option `initial` names (the first, when it names none), which value() then
    // gives. Options are kept upper-cased.
    DiscreteKnob(QWidget* master, PatchKey name, const std::vector<Value>& options,
                 const Value& initial, int size = controls::default_knob_size,
                 std::optional<QString> label = std::nullopt);

    // Selects the option the value's text form names; anything else changes nothing at all, and
    // tells nothing.
    void set_value(const Value& v) override;
    void set_option(const QString& option) { set_value(Value(option.toStdString())); }

    Value value() const override { return Value(state_.option()); }
    const std::string& option() const { return state_.option(); }
    QString value_text() const override { return QString::fromStdString(state_.option()); }
    double drag_accum() const { return state_.drag_accum(); }

signals:
    // Once for every change of the selection, whatever made it; not when it is applied again.
    void valueChanged(const QString& value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A press steps, and shows the option again also at an end of the list.
    bool take_press(int y) override;
    bool take_drag(int y) override;
    void take_text(std::string_view text) override;
    void take_steps(int steps) override;
    void take_default() override;
    void show_value() override;
    void focus_entry();

    controls::DiscreteKnobState state_;
    std::optional<std::size_t> shown_;  // the index last shown, to tell a real change
};

}  // namespace quorvane::panel
