/*
 * Looks patch keys up by exact name in PARAM_TABLE and fills a new parameter set by turning each
 * compile-time default into a Value.
 */
#include "param_set.h"

namespace quorvane {

std::optional<PatchKey> patch_key_from_name(std::string_view name) {
    for (const ParamInfo& param : PARAM_TABLE) {
        if (param.name == name) return param.key;
    }
    return std::nullopt;
}

ParamSet::ParamSet() {
    for (const PatchDefault& d : PATCH_DEFAULTS) {
        set(d.key, std::visit([](auto v) { return Value(v); }, d.value));
    }
}

}  // namespace quorvane
