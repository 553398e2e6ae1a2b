#include "window_places.h"

#include <algorithm>
#include <array>
#include <optional>

namespace quorvane::panel {
namespace {

// `start`, moved the least that keeps [start, start + length) within [low, high) where it fits.
int slid_into(int start, int length, int low, int high) {
    return std::max(low, std::min(start, high - length));
}

}  // namespace

QSize opening_size(QSize wanted, QSize minimum, QRect available, QMargins frame) {
    const QSize room = available.size().shrunkBy(frame);
    return wanted.boundedTo(room).expandedTo(minimum);
}

QRect kept_inside(QRect window_frame, QRect available) {
    const int x = slid_into(window_frame.x(), window_frame.width(), available.left(),
                            available.left() + available.width());
    const int y = slid_into(window_frame.y(), window_frame.height(), available.top(),
                            available.top() + available.height());
    return QRect(QPoint(x, y), window_frame.size());
}

QRect place_beside(QRect beside, QSize size, QRect available, QRect keep_clear) {
    const int w = size.width();
    const int h = size.height();
    const int right = available.left() + available.width();
    const int bottom = available.top() + available.height();
    const int top_y = slid_into(beside.top(), h, available.top(), bottom);
    const int left_x = slid_into(beside.left(), w, available.left(), right);
    const std::array<QRect, 4> sides = {
        QRect(beside.left() + beside.width(), top_y, w, h),   // right of it
        QRect(left_x, beside.top() + beside.height(), w, h),  // below it
        QRect(beside.left() - w, top_y, w, h),                // left of it
        QRect(left_x, beside.top() - h, w, h),                // above it
    };
    for (const QRect& r : sides)
        if (available.contains(r)) return r;
    // No room: over the window after all, and over as little of it as can be. At the top of the
    // area first, where the window has its heading; at the foot only where that would cover the
    // part to keep clear.
    const QRect above_slid = kept_inside(sides[3], available);
    const std::array<std::array<QRect, 3>, 2> overlapping = {{
        {QRect(right - w, available.top(), w, h), QRect(available.left(), available.top(), w, h),
         above_slid},
        {QRect(right - w, bottom - h, w, h), QRect(available.left(), bottom - h, w, h),
         kept_inside(sides[1], available)},
    }};
    const auto covered = [&](const QRect& r) {
        const QRect both = r.intersected(beside);
        return static_cast<long long>(both.width()) * both.height();
    };
    for (const auto& group : overlapping) {
        std::optional<QRect> best;
        for (const QRect& r : group) {
            if (!available.contains(r) || r.intersects(keep_clear)) continue;
            if (!best || covered(r) < covered(*best)) best = r;
        }
        if (best) return *best;
    }
    // Too large for that: what there is above the part to keep clear.
    const int above = std::max(1, keep_clear.top() - available.top());
    return QRect(available.left(), available.top(), std::min(w, available.width()),
                 std::min(h, above));
}

QRect place_take_window(QRect main, QSize size, QSize smallest, QRect available, QRect block,
                        QRect keep_clear) {
    const QRect beside = place_beside(main, size, available, keep_clear);
    if (!beside.intersects(main)) return beside;
    constexpr int gap = 6;  // between the block and the take window
    const int top = std::max(available.top(), block.top());
    const int foot = std::min(available.bottom(), block.bottom());
    const QRect right(QPoint(block.right() + 1 + gap, top), QPoint(available.right(), foot));
    const QRect left(QPoint(available.left(), top), QPoint(block.left() - 1 - gap, foot));
    const QRect& strip = left.width() > right.width() ? left : right;
    if (strip.width() < smallest.width() || strip.height() < smallest.height()) return beside;
    const int w = std::min(size.width(), strip.width());
    const int h = std::min(strip.height(), size.height() + size.height() / 2);
    // Next to the block, so that the rest of the stretch stays the screen's.
    const int x = &strip == &right ? strip.left() : strip.right() + 1 - w;
    return QRect(x, strip.top(), w, h);
}

}  // namespace quorvane::panel
