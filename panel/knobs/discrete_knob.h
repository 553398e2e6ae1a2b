#pragma once

#include "controls/discrete_rules.h"
#include "params/param_set.h"

#include <QFrame>
#include <QString>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;

namespace quorvane::panel {

class KnobCanvas;

// A knob that steps through a list of text labels: a press above the face's centre line steps
// forward, below it back; holding the button and moving steps by how far the pointer is from the
// centre line; typed text applies on Return and when the entry loses focus. Every selection is
// written into the parameter set at once, as text.
class DiscreteKnob : public QFrame {
    Q_OBJECT
public:
    // Writes the selected option (the first, when `initial` names none) into `params` before
    // returning. Options are kept upper-cased.
    DiscreteKnob(QWidget* master, ParamSet& params, PatchKey name, const std::vector<Value>& options,
                 const Value& initial, int size = controls::default_knob_size,
                 std::optional<QString> label = std::nullopt);
    ~DiscreteKnob() override;

    // Selects the option the value's text form names; anything else changes nothing at all.
    void set_value(const Value& v);

    PatchKey name() const { return state_.key(); }
    const std::string& option() const { return state_.option(); }
    double drag_accum() const { return state_.drag_accum(); }
    QLabel* caption() const { return caption_; }
    KnobCanvas* canvas() const { return canvas_; }
    QLineEdit* entry() const { return entry_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void on_click(int y);
    void on_drag(int y);
    void on_type();
    void focus_entry();
    void apply_index();

    ParamSet& params_;
    controls::DiscreteKnobState state_;
    QLabel* caption_;
    KnobCanvas* canvas_;
    QLineEdit* entry_;
};

}  // namespace quorvane::panel
