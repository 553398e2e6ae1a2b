#include "fonts.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QWidget>

namespace quorvane::panel {

QFont courier(int points, bool bold) {
    QFont font(QStringLiteral("Courier"));
    font.setPointSize(points);
    font.setBold(bold);
    // Left alone, the system's font configuration stands in for Courier with a face of the same
    // metrics where it knows one; the typewriter hint would jump straight to the generic monospace
    // face instead. So the hint is only asked for when no fixed-pitch stand-in was found.
    if (!QFontInfo(font).fixedPitch()) font.setStyleHint(QFont::TypeWriter);
    return font;
}

namespace {

int char_width(const QWidget& w) { return w.fontMetrics().horizontalAdvance(QLatin1Char('0')); }

}  // namespace

int line_edit_width_for_chars(const QWidget& edit, int chars) {
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.lineWidth = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit);
    const QFontMetrics fm = edit.fontMetrics();
    // QLineEdit adds a 2-pixel horizontal text margin on each side inside its frame.
    const QSize text(chars * char_width(edit) + 4, fm.height());
    return edit.style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, &edit).width();
}

QSize push_button_size_for(const QWidget& button, int chars, int lines) {
    QStyleOptionButton option;
    option.initFrom(&button);
    const QSize text(chars * char_width(button), lines * button.fontMetrics().lineSpacing());
    return button.style()->sizeFromContents(QStyle::CT_PushButton, &option, text, &button);
}

void paint_background(QWidget& widget, const QColor& background) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, background);
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

}  // namespace quorvane::panel
