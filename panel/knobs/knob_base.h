#pragma once

#include "controls/change_grouping.h"
#include "controls/knob_steps.h"
#include "params/param_set.h"

#include <QFrame>
#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>

class QDataStream;
class QLabel;
class QLineEdit;

namespace quorvane {

// Qt makes every signal argument's type streamable where it can, and its own operators for enums
// cannot choose an integer for a PatchKey's: a key streams as its index.
QDataStream& operator<<(QDataStream& stream, PatchKey key);
QDataStream& operator>>(QDataStream& stream, PatchKey& key);

}  // namespace quorvane

namespace quorvane::panel {

class KnobCanvas;

// What both knob kinds share, as QAbstractSlider does for the sliders: the caption, face and entry
// they are built from, and the gestures that mean the same on either. The wheel over the face
// steps the knob (Ctrl ten steps), a double-click on the face returns it to its default, Up, Down,
// PageUp and PageDown in the entry step it and Return applies the typed text; Undo and Redo in the
// entry belong to the window unless the entry holds an edit of its own. Which changes make one
// undo step is decided here too. A kind says what each gesture does to its value, and shows it.
// A knob keeps no parameter set: it tells its value by value_shown, and whoever holds the panel's
// values stores it.
class KnobBase : public QFrame {
    Q_OBJECT
public:
    ~KnobBase() override;

    PatchKey name() const { return key_; }
    // The value as a parameter set holds it: a rotary knob's normalised number, a discrete
    // knob's option as text.
    virtual Value value() const = 0;
    // The value a loaded card or undo gives; each kind says what it refuses.
    virtual void set_value(const Value& v) = 0;
    // The value as the entry shows it.
    virtual QString value_text() const = 0;
    // The gesture the latest change came from; changes of one gesture make one undo step.
    std::uint64_t gesture() const { return gesture_.current(); }
    QLabel* caption() const { return caption_; }
    KnobCanvas* canvas() const { return canvas_; }
    QLineEdit* entry() const { return entry_; }

signals:
    // Every time the knob shows its value: after each gesture, also one that leaves the value as
    // it was, and after set_value, so that what stores it holds what the knob shows. (Each kind's
    // valueChanged tells real changes only.)
    void value_shown(PatchKey key, const Value& value);

protected:
    // Without a `label` the caption is the key with spaces for underscores; an empty label gives
    // an empty caption.
    KnobBase(QWidget* master, PatchKey key, const std::optional<QString>& label, int size);

    bool eventFilter(QObject* watched, QEvent* event) override;
    // Applies the entry's text, as one gesture.
    void apply_entry();

    // The kind's rules. The gestures above call them and then show the value once; none of them
    // shows it itself.
    // A press on the face, also the second press of a double-click. Returns whether a press on
    // its own shows the value afresh.
    virtual bool take_press(int y) = 0;
    // A move with the button held; returns whether the value is shown afresh.
    virtual bool take_drag(int y) = 0;
    virtual void take_text(std::string_view text) = 0;
    virtual void take_steps(int steps) = 0;
    // A knob whose Shift+wheel moves by semitones says so, and takes them.
    virtual bool semitone_wheel() const { return false; }
    virtual void take_semitones(int semitones) { take_steps(semitones); }
    virtual void take_default() = 0;
    // Tells the value (value_shown), paints it and announces a real change.
    virtual void show_value() = 0;

private:
    void on_press(int y);
    void on_drag(int y);
    void on_wheel(const controls::WheelInput& input);
    void on_double_click(int y);
    void step_by(int steps);

    PatchKey key_;
    controls::GestureGrouping gesture_;
    controls::WheelReader wheel_;
    QLabel* caption_;
    KnobCanvas* canvas_;
    QLineEdit* entry_;
};

}  // namespace quorvane::panel
