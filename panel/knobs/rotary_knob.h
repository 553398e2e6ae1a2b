#pragma once

#include "controls/rotary_rules.h"
#include "params/param_set.h"

#include <QFrame>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;

namespace quorvane::panel {

class KnobCanvas;

// A knob for a numeric patch parameter: drag up or down on the face (one pixel is one step) or
// type a number and press Return. Every value it takes is normalised by its rules and written into
// the parameter set at once.
class RotaryKnob : public QFrame {
    Q_OBJECT
public:
    // Normalises `initial` and writes it into `params` before returning. Without a `label` the
    // caption is the key with spaces for underscores; an empty label gives an empty caption.
    RotaryKnob(QWidget* master, ParamSet& params, PatchKey name, controls::RotaryRange range,
               const Value& initial, int size = controls::default_knob_size,
               std::optional<QString> label = std::nullopt);
    ~RotaryKnob() override;

    // Any number, true or false; throws TypeError for anything else, changing nothing.
    void set_value(const Value& v);

    PatchKey name() const { return state_.key(); }
    const Value& value() const { return state_.value(); }
    QLabel* caption() const { return caption_; }
    KnobCanvas* canvas() const { return canvas_; }
    QLineEdit* entry() const { return entry_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start_drag(int y);
    void on_drag(int y);
    void on_type();
    void show_value();

    ParamSet& params_;
    controls::RotaryKnobState state_;
    QLabel* caption_;
    KnobCanvas* canvas_;
    QLineEdit* entry_;
};

}  // namespace quorvane::panel
