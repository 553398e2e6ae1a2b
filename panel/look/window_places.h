#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

namespace quorvane::panel {

// Where the panel's windows go on the screen, as plain geometry: screen rectangles in, a size or a
// rectangle out. `frame` is what the window manager adds around a window (title bar, borders);
// `available` is the screen's area less its panels and docks.

// The size a window opens at: `wanted` where the window with its frame fits into `available`,
// otherwise as much as fits, each side on its own; never below `minimum`.
QSize opening_size(QSize wanted, QSize minimum, QRect available, QMargins frame);

// A window's frame moved the least distance that brings it inside `available` (its top-left
// corner inside, when it is larger than the area).
QRect kept_inside(QRect window_frame, QRect available);

// Where a second window with a frame of `size` opens next to the window whose frame is `beside`:
// to its right, below it, to its left or above it, the first of them that `available` has room
// for, lined up with its top or left edge as far as the area lets it. Where none has room, it
// goes over the window after all, at the top of the area (a corner, or above the window slid
// into the area), covering as little of the window as it can and never `keep_clear`; at the foot
// of the area only where the top would cover `keep_clear`; failing both, it takes the stretch
// of `available` above `keep_clear`, shortened to fit there.
QRect place_beside(QRect beside, QSize size, QRect available, QRect keep_clear);

// Where the take window's frame goes beside the main window (frame `main`) whose block of
// controls (the heading, the file name, the knobs and the render button) is `block`: at its own
// `size` on a side of the main window where `available` has room, as place_beside puts it;
// otherwise in its compact form, in the stretch of `available` beside the block (the wider of
// its right and left, the right one when they are as wide), from the block's top to its foot,
// as wide as the stretch allows up to its own width and at most half as tall again as it is;
// where neither stretch is as large as `smallest`, where place_beside puts it at `size` over the
// main window, never over `keep_clear`.
QRect place_take_window(QRect main, QSize size, QSize smallest, QRect available, QRect block,
                        QRect keep_clear);

}  // namespace quorvane::panel
