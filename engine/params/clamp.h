#pragma once

namespace quorvane {

// The value first, then the lower bound, then the upper bound: m = x when x < hi, else hi; the
// result is m when m > lo, else lo. So lo wins when the bounds cross, an infinity gives the nearer
// bound, and NaN (which compares false with everything) gives hi.
template <typename T>
constexpr T clamp(T x, T lo, T hi) {
    const T m = (x < hi) ? x : hi;
    return (m > lo) ? m : lo;
}

}  // namespace quorvane
