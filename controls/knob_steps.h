#pragma once

#include "controls/control_table.h"
#include "params/param_set.h"

#include <cstdint>
#include <optional>

namespace quorvane::controls {

// Stepping a knob from the wheel and the keyboard, beside its drag and typing: how far a wheel
// event or a key turns it, and where a semitone step of a frequency lands.

// One notch of a mouse wheel in angle units (eighths of a degree), as the toolkit reports it.
inline constexpr int wheel_notch_units = 120;
// Devices that report only pixels (some touchpads): ten pixels make a notch.
inline constexpr int wheel_units_per_pixel = 12;
// Ctrl+wheel and PageUp/PageDown move this many steps at once.
inline constexpr int page_steps = 10;
// Wheel events further apart than this start a new burst: the rest of a notch is dropped and,
// for undo, a new step begins.
inline constexpr std::uint64_t wheel_burst_gap_ms = 700;

// One wheel event as the knob's face receives it.
struct WheelInput {
    int angle_x = 0;  // angle units; positive away from the user / to the left
    int angle_y = 0;
    int pixel_x = 0;  // pixels, zero when the device gives none
    int pixel_y = 0;
    bool inverted = false;  // the system reverses the direction ("natural" scrolling)
    bool ctrl = false;
    bool shift = false;
    std::uint64_t timestamp_ms = 0;
};

// What a wheel event does to a knob: `count` whole steps (or semitones) up, negative down.
struct WheelTurn {
    int count = 0;
    bool semitones = false;
    bool new_burst = false;  // this event began a new burst of wheel events
};

// The signed amount of a wheel event in angle units: the vertical angle delta, else the
// horizontal one (some systems turn Shift+wheel sideways), else the pixel delta converted;
// reversed back when the system inverted it, so that turning the wheel away from the user always
// raises the value.
int wheel_angle_units(const WheelInput& in);

// Adds up a knob's wheel events into whole notches, one per 120 units, keeping the rest so that
// the small deltas of high-resolution wheels and touchpads add up to the same. The rest is dropped
// when the direction turns and when a new burst begins.
class WheelReader {
public:
    // `semitone_knob`: Shift+wheel moves this knob by semitones instead of steps. Ctrl+wheel
    // moves ten steps a notch (Shift wins on a semitone knob).
    WheelTurn read(const WheelInput& in, bool semitone_knob);
    int rest() const { return rest_; }

private:
    int rest_ = 0;
    std::optional<std::uint64_t> last_ms_;
};

// Whether Shift+wheel moves the knob of `key` by semitones: only the base frequency.
bool wheel_moves_semitones(PatchKey key);

// f × 2^(semitones/12).
double semitones_up(double frequency, int semitones);

// Moves a frequency knob by semitones. The knob rounds every frequency to its step, so stepping
// from the rounded value would drift (twelve notches from 55 Hz would end at 109); this remembers
// the unrounded frequency while the knob still shows where the last step landed, so twelve
// notches are always an octave, and twelve back return to the start.
class SemitoneStepper {
public:
    // The number the knob is given after `semitones` steps from `shown`, its current value; the
    // knob normalises it. The unrounded frequency stays within the range: no reserve builds up
    // at an end.
    double step(const RotaryRange& range, double shown, int semitones);

private:
    std::optional<double> exact_;
    double landed_ = 0;  // the normalised value the last step gave
};

// The value a knob returns to on a double-click: its key's default in the parameter table.
Value table_default(PatchKey key);

}  // namespace quorvane::controls
