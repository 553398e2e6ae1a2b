/*
 * Paints a push button by hand in its palette's own colours and leaves the label, menu arrow and
 * framed focus to the style. paintEvent works in layers, each over the last: face, edges, arrow,
 * label, focus mark. paint_button sets the two palette roles that paintEvent reads.
 */
#include "panel_button.h"

#include <QMenu>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace quorvane::panel {

namespace {

constexpr int edge = 1;  // width of the panel's light and dark edges, in pixels

void draw_edges(QPainter& painter, const QRect& r, const QColor& face, bool sunken) {
    const QColor light = face.lighter(140);
    const QColor dark = face.darker(170);
    painter.setPen(sunken ? dark : light);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    // Drawn second, so this pair's colour takes the top right and bottom left corners, which both
    // pairs touch.
    painter.setPen(sunken ? light : dark);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
}

}  // namespace

PanelButton::PanelButton(const QString& text, QWidget* parent, Focus focus)
    : QPushButton(text, parent), focus_(focus) {}

void PanelButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QColor face = palette().color(QPalette::Button);
    const bool sunken = isDown() || isChecked() || (menu() != nullptr && menu()->isVisible());

    painter.fillRect(rect(), face);
    draw_edges(painter, rect().adjusted(0, 0, -edge, -edge), face, sunken);

    if (menu() != nullptr) {
        // Where the style puts the arrow of a button with a menu.
        const int size = style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, this);
        QStyleOptionButton arrow = option;
        // With a 12 pixel indicator in an 80 by 24 button, this is a 6 pixel square at x 69, y 9.
        arrow.rect = QRect(option.rect.right() - size + 2, option.rect.height() / 2 - size / 2 + 3,
                           size - 6, size - 6);
        painter.drawPrimitive(QStyle::PE_IndicatorArrowDown, arrow);
    }
    painter.drawControl(QStyle::CE_PushButtonLabel, option);

    if (hasFocus() && focus_ == Focus::outlined) {
        painter.setPen(QPen(palette().color(QPalette::ButtonText), 1, Qt::DotLine));
        // drawRect reaches one pixel past the rectangle's width and height: in an 80 pixel wide
        // button the line runs from x 2 to 76, one pixel clear of the edges at 0 and 78.
        painter.drawRect(rect().adjusted(2, 2, -edge - 3, -edge - 3));
    } else if (hasFocus()) {
        QStyleOptionFocusRect frame;
        frame.initFrom(this);
        frame.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
        frame.backgroundColor = face;
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, frame);
    }
}

void paint_button(QWidget& widget, const QColor& background, const QColor& text) {
    QPalette palette = widget.palette();
    // Without a colour group, setColor covers the active, inactive and disabled states alike.
    palette.setColor(QPalette::Button, background);
    palette.setColor(QPalette::ButtonText, text);
    widget.setPalette(palette);
}

}  // namespace quorvane::panel
