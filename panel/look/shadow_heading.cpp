/*
 * Sizes and paints a text heading over its own drop shadow; both passes share one x and one
 * baseline, so they differ only by the drop.
 */
#include "shadow_heading.h"

#include <QFontMetrics>
#include <QPainter>

namespace quorvane::panel {

ShadowHeading::ShadowHeading(const QString& text, const QColor& letters, const QColor& shadow,
                             int top_margin, QWidget* parent)
    : QWidget(parent), text_(text), letters_(letters), shadow_(shadow), top_margin_(top_margin) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ShadowHeading::sizeHint() const {
    const QFontMetrics fm = fontMetrics();
    // The drop is added to the height because the shadow's descenders reach that far below the
    // letters' own.
    return {fm.horizontalAdvance(text_) + 2, top_margin_ + fm.height() + shadow_drop};
}

void ShadowHeading::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int x = (width() - fontMetrics().horizontalAdvance(text_)) / 2;
    const int baseline = top_margin_ + fontMetrics().ascent();
    // The shadow goes first so that the letters cover it where they overlap.
    painter.setPen(shadow_);
    painter.drawText(x, baseline + shadow_drop, text_);
    painter.setPen(letters_);
    painter.drawText(x, baseline, text_);
}

}  // namespace quorvane::panel
