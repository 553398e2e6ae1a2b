#pragma once

#include "controls/change_grouping.h"
#include "controls/discrete_rules.h"
#include "controls/knob_steps.h"
#include "params/param_set.h"

#include <QFrame>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;

namespace quorvane::panel {

class KnobCanvas;

// A knob that steps through a list of text labels: a press above the face's centre line steps
// forward, below it back; holding the button and moving steps by how far the pointer is from the
// centre line; typed text applies on Return and when the entry loses focus. Beside those, the
// wheel over the face steps it (Ctrl ten options), a double-click on the face selects its default,
// and Up, Down, PageUp and PageDown in the entry step it. Every selection is written into the
// parameter set at once, as text; a real change is announced by valueChanged.
class DiscreteKnob : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QString value READ value_text WRITE set_option NOTIFY valueChanged)
public:
    // Writes the selected option (the first, when `initial` names none) into `params` before
    // returning. Options are kept upper-cased.
    DiscreteKnob(QWidget* master, ParamSet& params, PatchKey name, const std::vector<Value>& options,
                 const Value& initial, int size = controls::default_knob_size,
                 std::optional<QString> label = std::nullopt);
    ~DiscreteKnob() override;

    // Selects the option the value's text form names; anything else changes nothing at all.
    void set_value(const Value& v);
    void set_option(const QString& option) { set_value(Value(option.toStdString())); }

    PatchKey name() const { return state_.key(); }
    const std::string& option() const { return state_.option(); }
    QString value_text() const { return QString::fromStdString(state_.option()); }
    double drag_accum() const { return state_.drag_accum(); }
    // The gesture the latest change came from; changes of one gesture make one undo step.
    std::uint64_t gesture() const { return gesture_.current(); }
    QLabel* caption() const { return caption_; }
    KnobCanvas* canvas() const { return canvas_; }
    QLineEdit* entry() const { return entry_; }

signals:
    // Once for every change of the selection, whatever made it; not when it is applied again.
    void valueChanged(const QString& value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void on_click(int y);
    void on_drag(int y);
    void on_type();
    void on_wheel(const controls::WheelInput& input);
    void on_double_click(int y);
    void step_by(int steps);
    void focus_entry();
    void apply_index();

    ParamSet& params_;
    controls::DiscreteKnobState state_;
    controls::GestureGrouping gesture_;
    controls::WheelReader wheel_;
    std::optional<std::size_t> shown_;  // the index last shown, to tell a real change
    QLabel* caption_;
    KnobCanvas* canvas_;
    QLineEdit* entry_;
};

}  // namespace quorvane::panel
