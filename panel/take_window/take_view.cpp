#include "take_view.h"

#include "look/colours.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorvane::panel {
namespace {

// Room for the hertz labels on the left and the time labels below: at least this much, more when
// the labels in the widget's font need it.
constexpr int min_left_margin = 64;
constexpr int label_gap = 6;  // between a hertz label and its lane
constexpr int right_margin = 12;
constexpr int top_margin = 10;
constexpr int min_bottom_margin = 22;
constexpr int lane_gap = 14;
constexpr int channel_gap = 6;  // between a stereo take's left and right lanes
constexpr double wave_share = 0.55;  // of the height for the waveform, the rest for the pitch

struct Lanes {
    QRect wave;
    QRect pitch;
};

// hi lies above lo, which lets draw_pitch divide by their difference.
struct PitchRange {
    double lo;
    double hi;
};

// The range the pitch lane spans: the take's lowest and highest pitch, a hertz around a steady one.
std::optional<PitchRange> pitch_range(const TakePicture::Snapshot& s) {
    if (s.pitch_hz.empty()) return std::nullopt;
    const auto [lo, hi] = std::minmax_element(s.pitch_hz.begin(), s.pitch_hz.end());
    // A steady pitch would give a range of zero height: 60 Hz throughout becomes 59.5 to 60.5,
    // which puts its line in mid-lane.
    if (!(*hi - *lo > 1e-9)) return PitchRange{*lo - 0.5, *hi + 0.5};
    return PitchRange{*lo, *hi};
}

QString hertz_label(double hz) { return QStringLiteral("%1 Hz").arg(hz, 0, 'f', 2); }

// Measures both labels, as either may be the wider one. With no pitch yet, widest stays 0 and the
// minimum margin applies.
int left_margin_of(const QFontMetrics& metrics, const TakePicture::Snapshot& s) {
    int widest = 0;
    if (const std::optional<PitchRange> range = pitch_range(s)) {
        for (const double hz : {range->lo, range->hi})
            widest = std::max(widest, metrics.horizontalAdvance(hertz_label(hz)));
    }
    return std::max(min_left_margin, widest + label_gap + 2);
}

int bottom_margin_of(const QFontMetrics& metrics) {
    return std::max(min_bottom_margin, metrics.height() + 6);
}

Lanes lanes_of(const QRect& all, const QFontMetrics& metrics, const TakePicture::Snapshot& s) {
    const QRect inner = all.adjusted(left_margin_of(metrics, s), top_margin, -right_margin,
                                     -bottom_margin_of(metrics));
    // In a 900 by 360 view with the minimum margins, the inner area is 824 by 328: the waveform
    // gets (328 - 14) * 0.55, cut to 172, and the pitch lane the remaining 142.
    const int wave_height = static_cast<int>((inner.height() - lane_gap) * wave_share);
    return {QRect(inner.left(), inner.top(), inner.width(), wave_height),
            QRect(inner.left(), inner.top() + wave_height + lane_gap, inner.width(),
                  inner.height() - wave_height - lane_gap)};
}

// Where the playhead stands at `seconds` into a take of `take_seconds`.
double playhead_x(const Lanes& lanes, double seconds, double take_seconds) {
    return lanes.wave.left() + seconds / take_seconds * lanes.wave.width();
}

// The lanes of the waveform's channels within its part of the view: the whole of it for a mono
// take; for a stereo take the left channel's above the right one's, of equal height.
std::vector<QRect> channel_lanes(const QRect& wave, int channels) {
    if (channels < 2) return {wave};
    const int h = (wave.height() - channel_gap) / 2;
    return {QRect(wave.left(), wave.top(), wave.width(), h),
            QRect(wave.left(), wave.bottom() + 1 - h, wave.width(), h)};
}

// One scale for every channel, so that the lanes show how loud each side is against the other.
float waveform_peak(const TakePicture::Snapshot& s) {
    float peak = 0.05f;  // so that a near-silent take is not blown up into noise
    for (std::size_t i = 0; i < s.columns_done * static_cast<std::size_t>(s.channels); ++i)
        peak = std::max({peak, std::fabs(s.min[i]), std::fabs(s.max[i])});
    return peak;
}

void draw_waveform(QPainter& p, const QRect& lane, const TakePicture::Snapshot& s, int channel,
                   float peak) {
    const std::size_t columns = overview_column_count(s.total_samples);
    const auto stride = static_cast<std::size_t>(s.channels);
    const auto at = [&](const std::vector<float>& v, std::size_t c) {
        return v[c * stride + static_cast<std::size_t>(channel)];
    };
    const double mid = lane.center().y() + 0.5, half = lane.height() / 2.0;
    p.setPen(colour(waveform_ink));
    for (int x = 0; x < lane.width(); ++x) {
        auto [first, last] = columns_of_pixel(x, lane.width(), columns);
        last = std::min(last, s.columns_done);
        if (first >= last) break;
        float lo = at(s.min, first), hi = at(s.max, first);
        for (std::size_t c = first + 1; c < last; ++c) {
            lo = std::min(lo, at(s.min, c));
            hi = std::max(hi, at(s.max, c));
        }
        p.drawLine(QPointF(lane.left() + x + 0.5, mid - hi / peak * half),
                   QPointF(lane.left() + x + 0.5, mid - lo / peak * half));
    }
}

void draw_pitch(QPainter& p, const QRect& lane, const TakePicture::Snapshot& s) {
    const std::optional<PitchRange> range = pitch_range(s);
    if (!range) {
        p.drawText(lane, Qt::AlignCenter, QStringLiteral("working out the pitch..."));
        return;
    }
    const double lo = range->lo, hi = range->hi;
    const auto y_of = [&](double hz) { return lane.bottom() - (hz - lo) / (hi - lo) * lane.height(); };
    QPainterPath path;
    for (int x = 0; x < lane.width(); ++x) {
        // Takes the first pitch value of each pixel's range instead of merging them as the
        // waveform does. The index stays in bounds because the list is not empty here.
        const std::size_t c = columns_of_pixel(x, lane.width(), s.pitch_hz.size()).first;
        const QPointF point(lane.left() + x + 0.5, y_of(s.pitch_hz[c]));
        if (x == 0) path.moveTo(point); else path.lineTo(point);
    }
    p.setPen(QPen(colour(pitch_ink), 1.5));
    p.drawPath(path);
    p.setPen(Qt::black);
    // Reaches 8 pixels past the lane at both ends, so the labels sit near the levels they name.
    // left_margin_of reserved the widest label plus 8, which leaves 2 to spare after the gap.
    const QRect labels(0, lane.top() - 8, lane.left() - label_gap, lane.height() + 16);
    p.drawText(labels, Qt::AlignRight | Qt::AlignTop, hertz_label(hi));
    p.drawText(labels, Qt::AlignRight | Qt::AlignBottom, hertz_label(lo));
}

}  // namespace

// Rounds down, so 125.9 gives 2:05. Minutes are not carried into hours: 3725 gives 62:05.
QString clock_text(double seconds) {
    const auto whole = static_cast<long long>(std::floor(seconds));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

// Ten columns over four pixels give [0,2), [2,5), [5,7) and [7,10), with no gap or overlap. With
// fewer columns than pixels, neighbours share one: two over four give [0,1) twice, then [1,2)
// twice. Zero columns still give [0,1), so a caller must check before indexing.
std::pair<std::size_t, std::size_t> columns_of_pixel(int x, int width, std::size_t columns) {
    const auto w = static_cast<std::size_t>(std::max(1, width));
    const auto px = static_cast<std::size_t>(std::clamp(x, 0, static_cast<int>(w) - 1));
    const std::size_t first = px * columns / w;
    return {first, std::max(first + 1, (px + 1) * columns / w)};
}

// Pixel 400 of 800 in a 125 second take gives 62.5. The clamp to w - 1 keeps even a click beyond
// the right edge short of the take's end.
double seconds_at_pixel(int x, int width, double seconds) {
    const int w = std::max(1, width);
    return static_cast<double>(std::clamp(x, 0, w - 1)) / w * seconds;
}

TakeView::TakeView(const TakePicture& picture, QWidget* parent)
    : QWidget(parent), picture_(picture), empty_text_(QStringLiteral("No take yet")) {
    setMinimumSize(200, 160);  // the take window's compact form is narrow
    setCursor(Qt::PointingHandCursor);
}

void TakeView::set_playhead(std::optional<double> seconds) {
    if (seconds == playhead_) return;
    const QRect was = playhead_strip(playhead_);
    const QRect now = playhead_strip(seconds);
    playhead_ = seconds;
    if (now == was) return;  // within the same pixel column
    update(was);
    update(now);
}

void TakeView::refresh() {
    if (picture_.serial() == shown_serial_) return;
    shown_serial_ = picture_.serial();
    shown_ = picture_.snapshot();
    drawn_ = QPixmap();
    update();
}

bool TakeView::filling() const {
    if (shown_.total_samples <= 0) return false;
    return shown_.columns_done < overview_column_count(shown_.total_samples) ||
           shown_.pitch_hz.empty();
}

void TakeView::set_take_starts(std::vector<std::int64_t> starts) {
    if (starts == take_starts_) return;
    take_starts_ = std::move(starts);
    drawn_ = QPixmap();
    update();
}

std::vector<int> TakeView::join_columns() const {
    std::vector<int> columns;
    if (shown_.total_samples <= 0) return columns;
    const Lanes lanes = lanes_of(rect(), fontMetrics(), shown_);
    const double total = static_cast<double>(shown_.total_samples);
    for (const std::int64_t start : take_starts_) {
        if (start <= 0 || start >= shown_.total_samples) continue;
        columns.push_back(lanes.wave.left() +
                          static_cast<int>(std::floor(static_cast<double>(start) / total *
                                                      lanes.wave.width())));
    }
    return columns;
}

void TakeView::set_empty_text(const QString& text) {
    if (text == empty_text_) return;
    empty_text_ = text;
    drawn_ = QPixmap();
    update();
}

QRect TakeView::playhead_strip(std::optional<double> seconds) const {
    if (!seconds || shown_.seconds() <= 0) return {};
    const Lanes lanes = lanes_of(rect(), fontMetrics(), shown_);
    const double x = playhead_x(lanes, *seconds, shown_.seconds());
    // The line is two pixels wide about x, and its square caps reach a pixel past its ends; a
    // pixel more on either side for where x falls within its pixel.
    const int left = static_cast<int>(std::floor(x)) - 2;
    return QRect(left, lanes.wave.top() - 1, 5, lanes.pitch.bottom() - lanes.wave.top() + 3);
}

void TakeView::changeEvent(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::FontChange || type == QEvent::PaletteChange || type == QEvent::StyleChange) {
        drawn_ = QPixmap();
        update();
    }
    QWidget::changeEvent(event);
}

void TakeView::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    if (drawn_.isNull() || drawn_.deviceIndependentSize() != QSizeF(size()) ||
        drawn_.devicePixelRatio() != ratio)
        draw_picture();
    QPainter p(this);
    p.drawPixmap(0, 0, drawn_);
    if (playhead_ && shown_.seconds() > 0) {
        const Lanes lanes = lanes_of(rect(), fontMetrics(), shown_);
        const double x = playhead_x(lanes, *playhead_, shown_.seconds());
        p.setPen(QPen(colour(playhead_ink), 2));
        p.drawLine(QPointF(x, lanes.wave.top()), QPointF(x, lanes.pitch.bottom()));
    }
}

void TakeView::draw_picture() {
    const qreal ratio = devicePixelRatioF();
    drawn_ = QPixmap(size() * ratio);
    drawn_.setDevicePixelRatio(ratio);
    QPainter p(&drawn_);
    p.setFont(font());  // as a painter on the widget itself starts
    p.setPen(palette().color(foregroundRole()));
    p.fillRect(rect(), colour(altec_green));
    const Lanes lanes = lanes_of(rect(), fontMetrics(), shown_);
    const std::vector<QRect> channels = channel_lanes(lanes.wave, shown_.channels);
    for (const QRect& lane : channels) p.fillRect(lane, colour(lane_background));
    p.fillRect(lanes.pitch, colour(lane_background));
    if (shown_.total_samples <= 0) {
        p.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignCenter | Qt::TextWordWrap, empty_text_);
        return;
    }
    const float peak = waveform_peak(shown_);
    for (std::size_t k = 0; k < channels.size(); ++k)
        draw_waveform(p, channels[k], shown_, static_cast<int>(k), peak);
    if (channels.size() == 2) {
        p.save();
        p.setPen(Qt::black);  // as the hertz labels
        for (std::size_t k = 0; k < 2; ++k) {
            const QRect& lane = channels[k];
            p.drawText(QRect(0, lane.top(), lane.left() - label_gap, lane.height()),
                       Qt::AlignRight | Qt::AlignVCenter,
                       k == 0 ? QStringLiteral("L") : QStringLiteral("R"));
        }
        p.restore();
    }
    draw_pitch(p, lanes.pitch, shown_);
    // The joins across both lanes, over the curves, one pixel wide: seen, without hiding them.
    p.setPen(QPen(colour(join_ink), 0));
    for (const int x : join_columns())
        p.drawLine(QPointF(x + 0.5, lanes.wave.top()), QPointF(x + 0.5, lanes.pitch.bottom() + 0.5));
    p.setPen(Qt::black);
    const int bottom_margin = bottom_margin_of(fontMetrics());
    const QRect times(lanes.wave.left(), height() - bottom_margin, lanes.wave.width(), bottom_margin);
    const QString start = clock_text(0);
    const QString end = clock_text(shown_.seconds());
    const QString seed = QStringLiteral("seed %1").arg(shown_.seed);
    p.drawText(times, Qt::AlignLeft | Qt::AlignVCenter, start);
    p.drawText(times, Qt::AlignRight | Qt::AlignVCenter, end);
    // The seed between the two times where it fits clear of them (in the take window's compact
    // form it does not, and its caption names the seed).
    const QFontMetrics metrics = fontMetrics();
    const int room = times.width() - 2 * std::max(metrics.horizontalAdvance(start),
                                                  metrics.horizontalAdvance(end));
    if (metrics.horizontalAdvance(seed) + 2 * label_gap <= room)
        p.drawText(times, Qt::AlignHCenter | Qt::AlignVCenter, seed);
}

void TakeView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || shown_.total_samples <= 0) return;
    const Lanes lanes = lanes_of(rect(), fontMetrics(), shown_);
    // May be negative or past the lane for a click in the margins; seconds_at_pixel clamps it, so
    // the left margin plays from the start.
    const int x = static_cast<int>(event->position().x()) - lanes.wave.left();
    emit play_from(seconds_at_pixel(x, lanes.wave.width(), shown_.seconds()));
}

}  // namespace quorvane::panel
