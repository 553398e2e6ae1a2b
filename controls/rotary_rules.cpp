/*
 * Turns whatever a knob is given into a value on its step grid, and keeps one knob's state on top
 * of that. A parameter, a drag, typed text and a wheel step all end in set_number, where
 * normalise_rotary makes the new value_. The number, the ratio and the entry's text are worked out
 * from value_ on request, so they cannot drift apart.
 */
#include "controls/rotary_rules.h"

#include "controls/text_rules.h"
#include "params/clamp.h"
#include "base/error.h"
#include "base/number_text.h"

#include <cmath>
#include <cstdint>

namespace quorvane::controls {
namespace {

// Nearest whole value, exact halves to the even neighbour. std::nearbyint would follow the
// current rounding mode; this does not depend on it.
double round_half_even(double x) {
    const double r = std::round(x);  // halves away from zero
    // 2.5 rounds to 3, which is odd, so 1 is taken back to give 2; -2.5 goes to -3 and then -2;
    // 3.5 stays at 4.
    if (std::fabs(x - std::trunc(x)) == 0.5 && std::fmod(r, 2.0) != 0.0)
        return r - std::copysign(1.0, x);
    return r;
}

}  // namespace

double rotary_number(const Value& v, std::string_view what) {
    if (v.is_real()) return v.as_real();
    if (v.is_whole()) return v.as_whole().to_double();
    if (v.is_bool()) return v.as_bool() ? 1.0 : 0.0;
    throw TypeError(std::string(what) + ": expected a number, got " + std::string(kind_name(v)));
}

Value normalise_rotary(const RotaryRange& range, double v) {
    v = clamp(v, range.min_val, range.max_val);
    // The grid counts from zero, not from min_val: with step 0.5, 2.3 becomes 4.6 steps, then 5,
    // then 2.5.
    v = round_half_even(v / range.step) * range.step;
    if (range.integer) {
        // Range bounds are finite, so v is too; a bound beyond int64 still saturates safely.
        const double whole = round_half_even(v);
        // A double cannot hold INT64_MAX exactly, so the test is against 2^63, the first value
        // whose cast would be undefined.
        if (whole >= 9223372036854775808.0) return Value(std::int64_t{INT64_MAX});
        if (whole < -9223372036854775808.0) return Value(std::int64_t{INT64_MIN});
        return Value(static_cast<std::int64_t>(whole));
    }
    return Value(v);
}

std::string rotary_entry_text(const Value& normalised) {
    if (normalised.is_whole()) return normalised.as_whole().text();
    return shortest_real_text(normalised.as_real());
}

double rotary_ratio(const RotaryRange& range, double v) {
    if (range.max_val == range.min_val) return 0.0;
    return clamp((v - range.min_val) / (range.max_val - range.min_val), 0.0, 1.0);
}

RotaryKnobState::RotaryKnobState(PatchKey key, RotaryRange range, double initial, int size)
    : key_(key), range_(range), size_(size) {
    set_number(initial);
}

void RotaryKnobState::set_value(const Value& v) {
    set_number(rotary_number(v, patch_key_name(key_)));
}

void RotaryKnobState::set_number(double v) { value_ = normalise_rotary(range_, v); }

void RotaryKnobState::start_drag(int y) { last_y_ = y; }

bool RotaryKnobState::on_drag(int y) {
    if (!last_y_) return false;
    const double delta = static_cast<double>(*last_y_) - static_cast<double>(y);
    // Each motion counts from the one before, so after a drag past a bound, turning back moves the
    // value at once.
    last_y_ = y;
    set_number(number() + delta * range_.step);
    return true;
}

void RotaryKnobState::on_type(std::string_view entry_text) {
    const std::optional<double> typed = parse_decimal_real(trim_white_space(entry_text));
    // Text that is no number puts the current value through the same path, which leaves it
    // normalised.
    set_number(typed ? *typed : number());
}

void RotaryKnobState::step_by(int steps) {
    set_number(number() + static_cast<double>(steps) * range_.step);
}

double RotaryKnobState::number() const {
    return value_.is_whole() ? value_.as_whole().to_double() : value_.as_real();
}

double RotaryKnobState::ratio() const { return rotary_ratio(range_, number()); }

CanvasPoint RotaryKnobState::indicator_end() const {
    return controls::indicator_end(ratio(), size_);
}

std::string RotaryKnobState::entry_text() const { return rotary_entry_text(value_); }

}  // namespace quorvane::controls
