/*
 * Holds what knobs have in common: it builds caption, canvas and entry, and turns mouse, wheel and
 * keyboard input into calls of the take_ methods that a concrete knob supplies. An input handler
 * typically first tells gesture_ what kind of input begins, then lets the knob change its value,
 * then calls show_value to bring the display in line. A drag opens no gesture, so it belongs to
 * the press before it.
 */
#include "knob_base.h"

#include "control_accessibility.h"
#include "knob_canvas.h"
#include "knob_parts.h"

#include <QDataStream>
#include <QKeyEvent>
#include <QLineEdit>

namespace quorvane {

// Written as 64 bits whatever the width of size_t; the reader below must use the same type.
QDataStream& operator<<(QDataStream& stream, PatchKey key) {
    return stream << quint64{static_cast<std::size_t>(key)};
}

QDataStream& operator>>(QDataStream& stream, PatchKey& key) {
    quint64 index = 0;
    stream >> index;
    key = static_cast<PatchKey>(index);
    return stream;
}

}  // namespace quorvane

namespace quorvane::panel {

namespace {

// A given label wins even when it is empty; only a missing one falls back to the caption made from
// the key's name.
QString caption_text(PatchKey key, const std::optional<QString>& label) {
    if (label) return *label;
    return QString::fromStdString(controls::default_caption(patch_key_name(key)));
}

}  // namespace

// The value is not shown here, since the virtual show_value of the derived knob cannot be reached
// yet; the derived constructor has to do it, as DiscreteKnob does.
KnobBase::KnobBase(QWidget* master, PatchKey key, const std::optional<QString>& label, int size)
    : QFrame(master), key_(key) {
    install_control_accessibility();
    const KnobParts parts = build_knob_parts(*this, caption_text(key, label), size);
    caption_ = parts.caption;
    canvas_ = parts.canvas;
    entry_ = parts.entry;

    connect(canvas_, &KnobCanvas::pressed, this, &KnobBase::on_press);
    connect(canvas_, &KnobCanvas::dragged, this, &KnobBase::on_drag);
    connect(canvas_, &KnobCanvas::double_clicked, this, &KnobBase::on_double_click);
    connect(canvas_, &KnobCanvas::wheeled, this, &KnobBase::on_wheel);
    // Comes after entry_ is set, because eventFilter compares against it.
    entry_->installEventFilter(this);
}

// Events still reach the entry while its knob goes; they must not reach a knob half gone.
KnobBase::~KnobBase() { entry_->removeEventFilter(this); }

// show_value runs whatever take_text made of the text, so the entry ends up showing the value in
// force.
void KnobBase::apply_entry() {
    gesture_.begin();
    take_text(entry_->text().toStdString());
    show_value();
}

void KnobBase::on_press(int y) {
    gesture_.press();
    if (take_press(y)) show_value();
}

void KnobBase::on_drag(int y) {
    if (take_drag(y)) show_value();
}

void KnobBase::on_wheel(const controls::WheelInput& input) {
    const controls::WheelTurn turn = wheel_.read(input, semitone_wheel());
    // Told before the early return, so that a burst is noted even when its first event gives no
    // step.
    gesture_.wheel(turn.new_burst);
    if (turn.count == 0) return;
    if (turn.semitones)
        take_semitones(turn.count);
    else
        take_steps(turn.count);
    show_value();
}

void KnobBase::on_double_click(int y) {
    // The second press of a double-click is a press like the first, and the pair is one gesture;
    // the default then wins.
    gesture_.double_click();
    // The result can be ignored here, as show_value follows in any case.
    take_press(y);
    take_default();
    show_value();
}

void KnobBase::step_by(int steps) {
    gesture_.begin();
    take_steps(steps);
    show_value();
}

bool KnobBase::eventFilter(QObject* watched, QEvent* event) {
    if (watched == entry_ && event->type() == QEvent::ShortcutOverride &&
        undo_belongs_to_window(*entry_, value_text(), *static_cast<QKeyEvent*>(event))) {
        // An ignored ShortcutOverride lets Qt go on to the window's shortcuts, and returning true
        // keeps the line edit from accepting it first.
        event->ignore();  // the line edit would take it for its own undo
        return true;
    }
    if (watched == entry_ && event->type() == QEvent::KeyPress) {
        const auto& key = *static_cast<QKeyEvent*>(event);
        // Return is applied but not swallowed, so the line edit still receives it; a stepping key
        // is swallowed below.
        if (is_return(key)) apply_entry();
        if (const std::optional<int> steps = entry_key_steps(key)) {
            step_by(*steps);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace quorvane::panel
