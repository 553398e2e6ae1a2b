#include "knob_canvas.h"

#include "controls/knob_geometry.h"
#include "look/colours.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QWheelEvent>

#include <cmath>

namespace quorvane::panel {

KnobCanvas::KnobCanvas(int size, QWidget* parent)
    : QWidget(parent),
      side_(size),
      indicator_end_(controls::knob_center(size), controls::knob_center(size) - controls::knob_radius(size)) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void KnobCanvas::set_indicator_end(QPointF end) {
    if (end == indicator_end_) return;
    indicator_end_ = end;
    update();
}

void KnobCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), colour(altec_green));
    painter.setRenderHint(QPainter::Antialiasing);

    // The rim's 2-pixel pen is centred on the edge of the face's box.
    const double inset = controls::face_inset;
    painter.setPen(QPen(colour(knob_rim), 2));
    painter.setBrush(colour(knob_face));
    painter.drawEllipse(QRectF(inset, inset, side_ - 2 * inset, side_ - 2 * inset));

    const double center = controls::knob_center(side_);
    painter.setPen(QPen(colour(knob_pointer), 3, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(center, center), indicator_end_);
}

namespace {

// Canvas pixels are whole numbers; a fractional position (high-DPI) goes to the pixel it lies in.
int pixel_y(const QMouseEvent& event) { return static_cast<int>(std::floor(event.position().y())); }

}  // namespace

void KnobCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    emit pressed(pixel_y(*event));
}

void KnobCanvas::mouseMoveEvent(QMouseEvent* event) {
    // Without mouse tracking, moves arrive only while a button is held, and all of them come to
    // the widget that took the press.
    if (!(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    emit dragged(pixel_y(*event));
}

void KnobCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    emit double_clicked(pixel_y(*event));
}

void KnobCanvas::wheelEvent(QWheelEvent* event) {
    controls::WheelInput input;
    input.angle_x = event->angleDelta().x();
    input.angle_y = event->angleDelta().y();
    input.pixel_x = event->pixelDelta().x();
    input.pixel_y = event->pixelDelta().y();
    input.inverted = event->inverted();
    input.ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    input.shift = event->modifiers().testFlag(Qt::ShiftModifier);
    input.timestamp_ms = event->timestamp();
    emit wheeled(input);
    event->accept();  // the group frame behind the knob must not scroll or take it
}

}  // namespace quorvane::panel
