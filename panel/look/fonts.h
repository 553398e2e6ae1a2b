#pragma once

#include <QFont>
#include <QSize>

class QWidget;

namespace quorvane::panel {

// Courier at `points` (or the face the system puts in its place), falling back to the system's
// monospace face where it has nothing like Courier.
QFont courier(int points, bool bold);

// Sizes given in characters and text lines, measured with the widget's own font the way a
// terminal-style toolkit does: a character is the width of the digit 0, a line is the font's line
// spacing. The style's frame and padding are added on top.
int line_edit_width_for_chars(const QWidget& edit, int chars);
QSize push_button_size_for(const QWidget& button, int chars, int lines);

// Gives a widget that colour as its background (Window role) and paints it.
void paint_background(QWidget& widget, const QColor& background);

}  // namespace quorvane::panel
