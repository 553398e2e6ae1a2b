/*
 * Connects a knob's canvas and entry to the state object that holds its value. Each input handler
 * tells gesture_ what kind of action began, lets state_ work out the new value, and ends in
 * show_value, which writes the parameter, redraws and signals. Drag moves begin no gesture, so
 * they all belong to the press that started them. Code that changes state_ without calling
 * show_value would leave the parameter set and the display behind.
 */
#include "rotary_knob.h"

#include "control_accessibility.h"
#include "knob_canvas.h"
#include "knob_parts.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace quorvane::panel {

namespace {

QString caption_text(PatchKey key, const std::optional<QString>& label) {
    if (label) return *label;
    return QString::fromStdString(controls::default_caption(patch_key_name(key)));
}

}  // namespace

RotaryKnob::RotaryKnob(QWidget* master, ParamSet& params, PatchKey name,
                       controls::RotaryRange range, const Value& initial, int size,
                       std::optional<QString> label)
    : QFrame(master),
      params_(params),
      state_(name, range, controls::rotary_number(initial, patch_key_name(name)), size) {
    install_control_accessibility();
    const KnobParts parts = build_knob_parts(*this, caption_text(name, label), size);
    caption_ = parts.caption;
    canvas_ = parts.canvas;
    entry_ = parts.entry;

    connect(canvas_, &KnobCanvas::pressed, this, &RotaryKnob::start_drag);
    connect(canvas_, &KnobCanvas::dragged, this, &RotaryKnob::on_drag);
    connect(canvas_, &KnobCanvas::double_clicked, this, &RotaryKnob::on_double_click);
    connect(canvas_, &KnobCanvas::wheeled, this, &RotaryKnob::on_wheel);
    entry_->installEventFilter(this);  // Return applies the text; focus loss does not

    // Needs canvas_ and entry_, so it comes last; it also puts the initial value into the
    // parameter set before the constructor returns.
    show_value();
}

// The entry is a child widget, deleted by the base class after this class's members are gone.
// Taking the filter off here keeps its late events away from a half-destroyed knob.
RotaryKnob::~RotaryKnob() { entry_->removeEventFilter(this); }

// Begins no gesture, and neither does set_number, so gesture() still gives the number it had
// before the call.
void RotaryKnob::set_value(const Value& v) {
    state_.set_value(v);
    show_value();
}

void RotaryKnob::set_number(double v) {
    state_.set_number(v);
    show_value();
}

void RotaryKnob::start_drag(int y) {
    gesture_.press();
    state_.start_drag(y);
}

void RotaryKnob::on_drag(int y) {
    if (state_.on_drag(y)) show_value();
}

void RotaryKnob::on_type() {
    gesture_.begin();
    state_.on_type(entry_->text().toStdString());
    // Runs even if the value stayed the same, so the typed text is replaced by the knob's own form
    // of the value.
    show_value();
}

void RotaryKnob::on_wheel(const controls::WheelInput& input) {
    const controls::WheelTurn turn =
        wheel_.read(input, controls::wheel_moves_semitones(state_.key()));
    // Told before the zero-count return, so a burst whose first event is too small to make a step
    // is still registered.
    gesture_.wheel(turn.new_burst);
    if (turn.count == 0) return;
    if (turn.semitones)
        state_.set_number(semitones_.step(state_.range(), state_.number(), turn.count));
    else
        state_.step_by(turn.count);
    show_value();
}

void RotaryKnob::on_double_click(int y) {
    // The second press of a double-click is a press like the first, and the pair is one gesture.
    gesture_.double_click();
    // The canvas reports the second press only as double_clicked, not as pressed, so the drag that
    // may follow it has to be started here.
    state_.start_drag(y);
    state_.set_value(controls::table_default(state_.key()));
    show_value();
}

void RotaryKnob::step_by(int steps) {
    gesture_.begin();
    state_.step_by(steps);
    show_value();
}

void RotaryKnob::show_value() {
    // Compared before shown_ is overwritten. Setting 5 on a knob showing 5 rewrites the parameter
    // and the entry but announces nothing, so a listener that sets the same value again causes no
    // endless loop.
    const bool changed = !(shown_ == state_.value());
    shown_ = state_.value();
    params_.set(state_.key(), state_.value());
    const controls::CanvasPoint end = state_.indicator_end();
    canvas_->set_indicator_end({end.x, end.y});
    // setText also drops a pending edit and the field's undo history.
    entry_->setText(value_text());
    if (!changed) return;
    announce_value(*this, number());
    emit valueChanged(number());
}

bool RotaryKnob::eventFilter(QObject* watched, QEvent* event) {
    if (watched == entry_ && event->type() == QEvent::ShortcutOverride &&
        undo_belongs_to_window(*entry_, value_text(), *static_cast<QKeyEvent*>(event))) {
        event->ignore();  // the line edit would take it for its own undo
        return true;
    }
    if (watched == entry_ && event->type() == QEvent::KeyPress) {
        const auto& key = *static_cast<QKeyEvent*>(event);
        // Return is applied but not consumed: entry_key_steps gives nothing for it, so the event
        // goes on to the line edit. A stepping key is consumed below.
        if (is_return(key)) on_type();
        if (const std::optional<int> steps = entry_key_steps(key)) {
            step_by(*steps);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace quorvane::panel
