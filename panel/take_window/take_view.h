#pragma once

#include "analysis/take_picture.h"

#include <QPixmap>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quorvane::panel {

// The overview columns [first, last) that pixel column x of a view `width` pixels wide shows, for
// a take of `columns` overview columns (at least one column each).
std::pair<std::size_t, std::size_t> columns_of_pixel(int x, int width, std::size_t columns);
// A time as minutes and seconds, "2:05".
QString clock_text(double seconds);
// The moment of a take of `seconds` that pixel column x stands for, within [0, seconds).
double seconds_at_pixel(int x, int width, double seconds);

// The picture of a take: the waveform overview above (smallest and largest sample of each pixel
// column; a stereo take's left channel above its right, in lanes labelled L and R, on one scale),
// the main tone's pitch in hertz over time below, a thin mark at each join of a piece (where its
// next take begins), and a playhead while it plays. A click
// asks to play from that moment. The picture is drawn once for each change of it, and a moving
// playhead repaints only the columns it leaves and enters.
class TakeView : public QWidget {
    Q_OBJECT
public:
    explicit TakeView(const TakePicture& picture, QWidget* parent = nullptr);

    // Where the playhead stands, in seconds into the take; nothing hides it.
    void set_playhead(std::optional<double> seconds);
    // Repaints when the picture has changed since the last paint.
    void refresh();
    // Whether the take shown (as of the last refresh) is still being made: its waveform or its
    // pitch is still to come.
    bool filling() const;
    // Text shown when there is no take to draw.
    void set_empty_text(const QString& text);
    // Where each take of the piece shown begins, in frames (PreparedTake::take_starts): a mark at
    // each after the first. {0}, or nothing, for a take alone.
    void set_take_starts(std::vector<std::int64_t> starts);
    // The pixel columns of the view the marks stand at, left to right.
    std::vector<int> join_columns() const;

    QSize sizeHint() const override { return {900, 320}; }

signals:
    void play_from(double seconds);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void draw_picture();
    // The part of the view the playhead covers standing at `seconds`; empty for none.
    QRect playhead_strip(std::optional<double> seconds) const;

    const TakePicture& picture_;
    TakePicture::Snapshot shown_;
    std::uint64_t shown_serial_ = ~std::uint64_t{0};
    std::optional<double> playhead_;
    QString empty_text_;
    std::vector<std::int64_t> take_starts_;
    QPixmap drawn_;  // the picture without the playhead; null when it must be drawn again
};

}  // namespace quorvane::panel
