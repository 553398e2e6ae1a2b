#include "rotary_knob.h"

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
    const KnobParts parts = build_knob_parts(*this, caption_text(name, label), size);
    caption_ = parts.caption;
    canvas_ = parts.canvas;
    entry_ = parts.entry;

    connect(canvas_, &KnobCanvas::pressed, this, &RotaryKnob::start_drag);
    connect(canvas_, &KnobCanvas::dragged, this, &RotaryKnob::on_drag);
    entry_->installEventFilter(this);  // Return applies the text; focus loss does not

    show_value();
}

RotaryKnob::~RotaryKnob() { entry_->removeEventFilter(this); }

void RotaryKnob::set_value(const Value& v) {
    state_.set_value(v);
    show_value();
}

void RotaryKnob::start_drag(int y) { state_.start_drag(y); }

void RotaryKnob::on_drag(int y) {
    if (state_.on_drag(y)) show_value();
}

void RotaryKnob::on_type() {
    state_.on_type(entry_->text().toStdString());
    show_value();
}

void RotaryKnob::show_value() {
    params_.set(state_.key(), state_.value());
    const controls::CanvasPoint end = state_.indicator_end();
    canvas_->set_indicator_end({end.x, end.y});
    entry_->setText(QString::fromStdString(state_.entry_text()));
}

bool RotaryKnob::eventFilter(QObject* watched, QEvent* event) {
    if (watched == entry_ && event->type() == QEvent::KeyPress &&
        is_return(*static_cast<QKeyEvent*>(event))) {
        on_type();
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace quorvane::panel
