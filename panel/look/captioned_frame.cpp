#include "captioned_frame.h"

#include <QEvent>
#include <QPainter>

namespace quorvane::panel {

namespace {
constexpr int caption_pad = 3;  // free room left and right of the caption on the edge
}  // namespace

CaptionedFrame::CaptionedFrame(const QString& caption, QWidget* parent)
    : QWidget(parent), caption_(caption) {
    update_margins();
}

void CaptionedFrame::update_margins() {
    // Children start below the caption, which is taller than the border it sits on.
    setContentsMargins(border, fontMetrics().height(), border, border);
}

void CaptionedFrame::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) update_margins();
    QWidget::changeEvent(event);
}

void CaptionedFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetrics fm = fontMetrics();
    const QColor background = palette().color(QPalette::Window);
    const QColor dark = background.darker(160);
    const QColor light = background.lighter(135);

    // A groove: a dark line with a light one inside it, offset by a pixel.
    const int top = fm.height() / 2 - 1;
    const QRect outer(0, top, width() - 1, height() - top - 1);
    painter.setPen(light);
    painter.drawRect(outer.adjusted(1, 1, 0, 0));
    painter.setPen(dark);
    painter.drawRect(outer.adjusted(0, 0, -1, -1));

    const int text_width = fm.horizontalAdvance(caption_);
    const QRect caption_box((width() - text_width) / 2 - caption_pad, 0,
                            text_width + 2 * caption_pad, fm.height());
    painter.fillRect(caption_box, background);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(caption_box, Qt::AlignCenter, caption_);
}

}  // namespace quorvane::panel
