#pragma once

namespace quorvane::controls {

// Geometry shared by both knobs, in canvas pixels (origin top left, y growing downward).

struct CanvasPoint {
    double x = 0;
    double y = 0;
};

inline constexpr int default_knob_size = 70;

// The face is the circle inside the box (face_inset, face_inset)..(size - face_inset, size -
// face_inset).
inline constexpr double face_inset = 6;

constexpr double knob_center(int size) { return size / 2.0; }
constexpr double knob_radius(int size) { return size / 2.0 - 10; }

// The indicator runs from (center, center) to this point. The angle is 210 + ratio * 120 degrees,
// clockwise on screen: ratio 0 points up-left, 0.5 straight up, 1 up-right. For size 70 the ends
// are (13.349, 22.5), (35, 10) and (56.651, 22.5). The ratio is clamped to 0..1 first.
CanvasPoint indicator_end(double ratio, int size = default_knob_size);

}  // namespace quorvane::controls
