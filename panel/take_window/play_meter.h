#pragma once

#include "heard_level.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace quorvane::panel {

// The meter in the main window's margin while a take plays: where the take is heard and how long
// it is ("1:42 / 5:00"), a bar of its sample peak (from -60 to 0 dBFS) with a mark at its
// short-term loudness, and both in numbers. Hidden while nothing plays. Its lines keep each
// number with its unit.
class PlayMeter : public QWidget {
    Q_OBJECT
public:
    explicit PlayMeter(QWidget* parent = nullptr);

    // What plays now, or nothing: the meter hides.
    void show_heard(const std::optional<HeardNow>& now);
    // Its lines as shown, one a line; empty while hidden.
    QString text() const { return text_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    std::optional<HeardNow> now_;
};

// The meter's lines for `now`: "Playing 1:42 / 5:00", "Peak -9.0 dBFS", "Short-term -15.2 LUFS"
// (a level not measured is a dash; silence "silent"), with no-break spaces inside each.
QString play_meter_text(const HeardNow& now);

}  // namespace quorvane::panel
