/*
 * Looks keys up by name and fills a new set, both from PATCH_DEFAULTS.
 */
#include "param_set.h"

namespace quorvane {

// The match is exact, letter case included.
std::optional<PatchKey> patch_key_from_name(std::string_view name) {
    for (const PatchDefault& d : PATCH_DEFAULTS) {
        if (d.name == name) return d.key;
    }
    return std::nullopt;
}

ParamSet::ParamSet() {
    for (const PatchDefault& d : PATCH_DEFAULTS) {
        set(d.key, std::visit([](auto v) { return Value(v); }, d.value));
    }
}

}  // namespace quorvane
