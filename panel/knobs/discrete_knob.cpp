#include "discrete_knob.h"

#include "control_accessibility.h"
#include "knob_canvas.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace quorvane::panel {

DiscreteKnob::DiscreteKnob(QWidget* master, PatchKey name, const std::vector<Value>& options,
                           const Value& initial, int size, std::optional<QString> label)
    : KnobBase(master, name, label, size), state_(name, options, initial, size) {
    show_value();
}

void DiscreteKnob::set_value(const Value& v) {
    if (state_.set_value(v)) show_value();
}

bool DiscreteKnob::take_press(int y) {
    state_.on_click(y);
    return true;
}

bool DiscreteKnob::take_drag(int y) { return state_.on_drag(y); }

void DiscreteKnob::take_text(std::string_view text) { state_.on_type(text); }

void DiscreteKnob::take_steps(int steps) { state_.step_by(steps); }

void DiscreteKnob::take_default() { state_.set_value(controls::table_default(name())); }

void DiscreteKnob::focus_entry() {
    entry()->setFocus(Qt::MouseFocusReason);
    entry()->selectAll();
}

void DiscreteKnob::show_value() {
    emit value_shown(name(), value());
    const controls::CanvasPoint end = state_.indicator_end();
    canvas()->set_indicator_end({end.x, end.y});
    entry()->setText(value_text());
    const bool changed = shown_ != state_.index();
    shown_ = state_.index();
    if (!changed) return;
    announce_value(*this, value_text());
    emit valueChanged(value_text());
}

bool DiscreteKnob::eventFilter(QObject* watched, QEvent* event) {
    if (watched != entry()) return KnobBase::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // A press selects the whole entry so that typing replaces it; the line edit must not
        // then move the cursor or start a selection of its own.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            focus_entry();
            return true;
        }
        break;
    case QEvent::MouseMove:
        if (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton) return true;
        break;
    case QEvent::FocusOut:
        // The entry's own context menu takes the focus only for a moment; applying the text
        // then would undo a paste before it happens.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) apply_entry();
        break;
    default:
        break;
    }
    return KnobBase::eventFilter(watched, event);
}

}  // namespace quorvane::panel
