#include "discrete_knob.h"

#include "control_accessibility.h"
#include "knob_canvas.h"
#include "knob_parts.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

namespace quorvane::panel {

DiscreteKnob::DiscreteKnob(QWidget* master, ParamSet& params, PatchKey name,
                           const std::vector<Value>& options, const Value& initial, int size,
                           std::optional<QString> label)
    : QFrame(master), params_(params), state_(name, options, initial, size) {
    install_control_accessibility();
    const QString caption = label ? *label
                                  : QString::fromStdString(controls::default_caption(patch_key_name(name)));
    const KnobParts parts = build_knob_parts(*this, caption, size);
    caption_ = parts.caption;
    canvas_ = parts.canvas;
    entry_ = parts.entry;

    connect(canvas_, &KnobCanvas::pressed, this, &DiscreteKnob::on_click);
    connect(canvas_, &KnobCanvas::dragged, this, &DiscreteKnob::on_drag);
    connect(canvas_, &KnobCanvas::double_clicked, this, &DiscreteKnob::on_double_click);
    connect(canvas_, &KnobCanvas::wheeled, this, &DiscreteKnob::on_wheel);
    entry_->installEventFilter(this);  // press, Return and focus loss

    apply_index();
}

DiscreteKnob::~DiscreteKnob() { entry_->removeEventFilter(this); }

void DiscreteKnob::set_value(const Value& v) {
    if (state_.set_value(v)) apply_index();
}

void DiscreteKnob::on_click(int y) {
    gesture_.press();
    state_.on_click(y);
    apply_index();  // also at an end of the list: the entry shows the option again
}

void DiscreteKnob::on_drag(int y) {
    if (state_.on_drag(y)) apply_index();
}

void DiscreteKnob::on_type() {
    gesture_.begin();
    state_.on_type(entry_->text().toStdString());
    apply_index();
}

void DiscreteKnob::on_wheel(const controls::WheelInput& input) {
    const controls::WheelTurn turn = wheel_.read(input, false);
    gesture_.wheel(turn.new_burst);
    if (turn.count == 0) return;
    state_.step_by(turn.count);
    apply_index();
}

void DiscreteKnob::on_double_click(int y) {
    // The second press of a double-click steps as any press does; the default then wins, and
    // the pair of presses is one gesture.
    gesture_.double_click();
    state_.on_click(y);
    state_.set_value(controls::table_default(state_.key()));
    apply_index();
}

void DiscreteKnob::step_by(int steps) {
    gesture_.begin();
    state_.step_by(steps);
    apply_index();
}

void DiscreteKnob::focus_entry() {
    entry_->setFocus(Qt::MouseFocusReason);
    entry_->selectAll();
}

void DiscreteKnob::apply_index() {
    params_.set(state_.key(), Value(state_.option()));
    const controls::CanvasPoint end = state_.indicator_end();
    canvas_->set_indicator_end({end.x, end.y});
    entry_->setText(value_text());
    const bool changed = shown_ != state_.index();
    shown_ = state_.index();
    if (!changed) return;
    announce_value(*this, value_text());
    emit valueChanged(value_text());
}

bool DiscreteKnob::eventFilter(QObject* watched, QEvent* event) {
    if (watched != entry_) return QFrame::eventFilter(watched, event);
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
    case QEvent::ShortcutOverride:
        if (undo_belongs_to_window(*entry_, value_text(), *static_cast<QKeyEvent*>(event))) {
            event->ignore();  // the line edit would take it for its own undo
            return true;
        }
        break;
    case QEvent::KeyPress:
        if (is_return(*static_cast<QKeyEvent*>(event))) on_type();
        if (const std::optional<int> steps = entry_key_steps(*static_cast<QKeyEvent*>(event))) {
            step_by(*steps);
            return true;
        }
        break;
    case QEvent::FocusOut:
        // The entry's own context menu takes the focus only for a moment; applying the text
        // then would undo a paste before it happens.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) on_type();
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace quorvane::panel
