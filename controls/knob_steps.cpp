/*
 * Converts wheel events into signed whole steps and works out where a semitone step lands.
 * WheelReader carries the part below a notch from one event to the next, so its result depends on
 * the events' order and timestamps. SemitoneStepper keeps an exact frequency beside its rounded
 * result.
 */
#include "controls/knob_steps.h"

#include "controls/rotary_rules.h"
#include "params/clamp.h"

#include <cmath>

namespace quorvane::controls {

int wheel_angle_units(const WheelInput& in) {
    int units = in.angle_y != 0   ? in.angle_y
                : in.angle_x != 0 ? in.angle_x
                : in.pixel_y != 0 ? in.pixel_y * wheel_units_per_pixel
                                  : in.pixel_x * wheel_units_per_pixel;
    return in.inverted ? -units : units;
}

WheelTurn WheelReader::read(const WheelInput& in, bool semitone_knob) {
    WheelTurn turn;
    turn.new_burst = !last_ms_ || in.timestamp_ms < *last_ms_ ||
                     in.timestamp_ms - *last_ms_ > wheel_burst_gap_ms;
    last_ms_ = in.timestamp_ms;

    const int units = wheel_angle_units(in);
    if (turn.new_burst || (units > 0 && rest_ < 0) || (units < 0 && rest_ > 0)) rest_ = 0;
    // Wheel deltas are small (a few notches an event), so the sum cannot overflow.
    rest_ += units;
    // A rest of 100 plus 50 units gives one notch and leaves 30; -150 gives -1 and leaves -30.
    const int notches = rest_ / wheel_notch_units;  // toward zero
    rest_ -= notches * wheel_notch_units;

    turn.semitones = semitone_knob && in.shift;
    turn.count = notches * (in.ctrl && !turn.semitones ? page_steps : 1);
    return turn;
}

bool wheel_moves_semitones(PatchKey key) { return key == PatchKey::base_frequency; }

double semitones_up(double frequency, int semitones) {
    return frequency * std::exp2(static_cast<double>(semitones) / 12.0);
}

double SemitoneStepper::step(const RotaryRange& range, double shown, int semitones) {
    // A shown value other than landed_ means the knob was moved by other means, so the remembered
    // frequency is ignored. With a step of 1, a semitone up from 55 shows 58, but the next starts
    // from about 58.27.
    const double from = exact_ && shown == landed_ ? *exact_ : shown;
    const double exact = clamp(semitones_up(from, semitones), range.min_val, range.max_val);
    const Value normalised = normalise_rotary(range, exact);
    exact_ = exact;
    landed_ = normalised.is_whole() ? normalised.as_whole().to_double() : normalised.as_real();
    return landed_;
}

Value table_default(PatchKey key) { return ParamSet()[key]; }

}  // namespace quorvane::controls
