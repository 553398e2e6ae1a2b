#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace quorvane::panel::testing {

// Synthetic pointer events on a knob canvas, in canvas pixels. Moves are sent to the canvas the
// way the toolkit delivers them while the button is held: to the pressed widget, also with
// coordinates outside it.
inline void press_at(QWidget* canvas, int x, int y, Qt::MouseButton button = Qt::LeftButton) {
    const QPointF p(x, y);
    QMouseEvent event(QEvent::MouseButtonPress, p, canvas->mapToGlobal(p), button, button,
                      Qt::NoModifier);
    QApplication::sendEvent(canvas, &event);
}

inline void move_held(QWidget* canvas, int x, int y) {
    const QPointF p(x, y);
    QMouseEvent event(QEvent::MouseMove, p, canvas->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(canvas, &event);
}

// Plays a gesture script: "p40" presses at y 40, "m35" moves to y 35, "s35" moves sideways to
// the canvas's left edge at y 35; every other event stays at the vertical centre line x 35.
inline void play(QWidget* canvas, const QString& script) {
    const QStringList steps = script.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& step : steps) {
        const int y = step.mid(1).toInt();
        switch (step.at(0).toLatin1()) {
        case 'p': press_at(canvas, 35, y); break;
        case 'm': move_held(canvas, 35, y); break;
        case 's': move_held(canvas, 2, y); break;
        default: qFatal("bad gesture step %s", qPrintable(step));
        }
    }
}

}  // namespace quorvane::panel::testing
