/*
 * Turns switch labels into fixed numbers through one shared comparison, so an unknown label yields
 * the middle setting instead of an error. The Value overloads reduce their argument to text and
 * pass it to the string_view overloads, which alone hold the numbers.
 */
#include "labels.h"

namespace quorvane {
namespace {

double three_way(std::string_view label, std::string_view low_label, double low,
                 std::string_view high_label, double high, double otherwise) {
    // For switch_rate, "LOW" returns 0.003 here, while "low" fails both tests and ends at 0.01.
    if (label == low_label) return low;
    if (label == high_label) return high;
    return otherwise;
}

// A value that is not text matches no label, just as the empty text does.
std::string_view label_text(const Value& label) {
    return label.is_text() ? std::string_view(label.as_text()) : std::string_view();
}

}  // namespace

double switch_rate(std::string_view label) { return three_way(label, "LOW", 0.003, "HIGH", 0.03, 0.01); }
double tape_speed_factor(std::string_view label) {
    return three_way(label, "HALF", 0.5, "DOUBLE", 2.0, 1.0);
}
double harmonics_amount(std::string_view label) {
    return three_way(label, "LOW", 0.15, "HIGH", 0.6, 0.35);
}

double switch_rate(const Value& label) { return switch_rate(label_text(label)); }
double tape_speed_factor(const Value& label) { return tape_speed_factor(label_text(label)); }
double harmonics_amount(const Value& label) { return harmonics_amount(label_text(label)); }

}  // namespace quorvane
