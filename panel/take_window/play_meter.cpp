/*
 * Turns a reading of a playing take into three lines of text and paints them around a level bar.
 * show_heard keeps the reading and its text; paintEvent draws the bar from the one and the lines
 * from the other, split at the newlines. heightForWidth adds up the same spacing that paintEvent
 * lays out, so the two must change together.
 */
#include "play_meter.h"

#include "look/colours.h"
#include "take_view.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quorvane::panel {

namespace {

constexpr double floor_db = -60;  // the bar's left end
constexpr int bar_height = 8;
constexpr int gap = 3;  // between the lines and the bar
const QChar no_break(0x00A0);

QString level_text(double db, const char* unit) {
    // Tested first: NaN is not finite either and would read as silent below.
    if (std::isnan(db)) return QStringLiteral("-");
    if (!std::isfinite(db)) return QStringLiteral("silent");
    return QString::number(db, 'f', 1) + no_break + QLatin1String(unit);
}

// Where a level stands on the bar, 0 at its left end and 1 at full scale.
double bar_share(double db) {
    if (std::isnan(db) || db <= floor_db) return 0;
    // -15 dB gives 45 / 60 = 0.75; a level above full scale is held at 1.
    return std::clamp((db - floor_db) / -floor_db, 0.0, 1.0);
}

}  // namespace

QString play_meter_text(const HeardNow& now) {
    const QString at = QStringLiteral("Playing") + no_break + clock_text(now.seconds) + no_break +
                       QLatin1Char('/') + no_break + clock_text(now.length_seconds);
    return at + QLatin1Char('\n') + QStringLiteral("Peak") + no_break +
           level_text(now.loudness.peak_dbfs, "dBFS") + QLatin1Char('\n') +
           QStringLiteral("Short-term") + no_break +
           level_text(now.loudness.short_term_lufs, "LUFS");
}

PlayMeter::PlayMeter(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("play_meter"));
    setAccessibleName(QStringLiteral("Playing"));
    hide();
}

void PlayMeter::show_heard(const std::optional<HeardNow>& now) {
    now_ = now;
    const QString text = now ? play_meter_text(*now) : QString();
    // The description is set only when the text differs, but each reading repaints: the bar can
    // move by less than the text's one decimal shows.
    if (text != text_) {
        text_ = text;
        setAccessibleDescription(text_);
    }
    setVisible(now.has_value());
    update();
}

int PlayMeter::heightForWidth(int) const {
    return 3 * fontMetrics().lineSpacing() + bar_height + 2 * gap;
}

QSize PlayMeter::sizeHint() const {
    return {fontMetrics().horizontalAdvance(QStringLiteral("Short-term -99.9 LUFS")),
            heightForWidth(0)};
}

void PlayMeter::paintEvent(QPaintEvent*) {
    if (!now_) return;
    QPainter p(this);
    const QStringList lines = text_.split(QLatin1Char('\n'));
    const int line = fontMetrics().lineSpacing();
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(0, 0, width(), line), Qt::AlignLeft | Qt::AlignVCenter, lines.value(0));
    const QRect bar(0, line + gap, width() - 1, bar_height);
    p.fillRect(bar, colour(lane_background));
    const double peak = bar_share(now_->loudness.peak_dbfs);
    p.fillRect(QRectF(bar.left(), bar.top(), peak * bar.width(), bar.height()), colour(waveform_ink));
    // Silence gets no mark, since bar_share would put one at the left end.
    if (!std::isnan(now_->loudness.short_term_lufs) && std::isfinite(now_->loudness.short_term_lufs)) {
        const double x = bar.left() + bar_share(now_->loudness.short_term_lufs) * bar.width();
        p.setPen(QPen(colour(pitch_ink), 2));
        p.drawLine(QPointF(x, bar.top() - 2), QPointF(x, bar.bottom() + 2));
    }
    p.setPen(palette().color(QPalette::WindowText));
    // QRect::bottom() is the bar's last row, hence the 1: with a line spacing of 16 the bar fills
    // rows 19 to 26, the text resumes at 30 and ends at 62, as heightForWidth says.
    const int below = bar.bottom() + 1 + gap;
    p.drawText(QRect(0, below, width(), line), Qt::AlignLeft | Qt::AlignVCenter, lines.value(1));
    p.drawText(QRect(0, below + line, width(), line), Qt::AlignLeft | Qt::AlignVCenter,
               lines.value(2));
}

}  // namespace quorvane::panel
