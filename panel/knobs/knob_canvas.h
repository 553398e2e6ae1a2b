#pragma once

#include "controls/knob_steps.h"

#include <QPointF>
#include <QWidget>

namespace quorvane::panel {

// The square drawing surface shared by both knobs: a round face with a rim and one indicator line
// from the centre. It only paints and reports the first button's press, drag and double-click as
// canvas y coordinates, and the wheel turned over it; what they mean is the knob's business.
class KnobCanvas : public QWidget {
    Q_OBJECT
public:
    explicit KnobCanvas(int size, QWidget* parent = nullptr);

    int side() const { return side_; }
    QPointF indicator_end() const { return indicator_end_; }

    // Moves the free end of the indicator; the face never changes.
    void set_indicator_end(QPointF end);

signals:
    void pressed(int y);  // first button pressed on the canvas
    void dragged(int y);  // pointer moved with the first button held (also outside the canvas)
    // The second press of a double-click with the first button (it is a press too).
    void double_clicked(int y);
    void wheeled(const controls::WheelInput& input);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    int side_;
    QPointF indicator_end_;
};

// Fixed knob colours, the same on every knob.
inline constexpr char knob_face[] = "#d0d0c8";
inline constexpr char knob_rim[] = "#7a7a7a";
inline constexpr char knob_pointer[] = "#2b2b2b";

}  // namespace quorvane::panel
