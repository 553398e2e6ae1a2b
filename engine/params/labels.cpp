#include "labels.h"

#include "param_table.h"

namespace quorvane {
namespace {

// A value that is not text matches no label, just as the empty text does.
std::string_view label_text(const Value& label) {
    return label.is_text() ? std::string_view(label.as_text()) : std::string_view();
}

}  // namespace

// The fm rate switch lists the same rates as the osc rate switch.
double switch_rate(std::string_view label) {
    return listed_meaning(PatchKey::osc_rate_switch, label);
}
double tape_speed_factor(std::string_view label) {
    return listed_meaning(PatchKey::tape_speed_switch, label);
}
double harmonics_amount(std::string_view label) {
    return listed_meaning(PatchKey::harmonics_switch, label);
}

double switch_rate(const Value& label) { return switch_rate(label_text(label)); }
double tape_speed_factor(const Value& label) { return tape_speed_factor(label_text(label)); }
double harmonics_amount(const Value& label) { return harmonics_amount(label_text(label)); }

}  // namespace quorvane
