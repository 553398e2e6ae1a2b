#pragma once

#include "param_table.h"
#include "patch_key.h"
#include "value.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace quorvane {

struct PatchDefault {
    PatchKey key;
    std::string_view name;
    // Whole numbers for the knob keys, text for the switches and the bit-crush label.
    std::variant<std::int64_t, std::string_view> value;
};

constexpr PatchDefault patch_default(const ParamInfo& param) {
    if (param.value_kind == ValueKind::whole) return {param.key, param.name, param.default_number};
    return {param.key, param.name, default_label(param)};
}

// The built-in defaults every start begins from, as PARAM_TABLE gives them.
inline constexpr std::array<PatchDefault, patch_key_count> PATCH_DEFAULTS = [] {
    std::array<PatchDefault, patch_key_count> defaults{};
    for (std::size_t i = 0; i < patch_key_count; ++i) defaults[i] = patch_default(PARAM_TABLE[i]);
    return defaults;
}();

constexpr std::string_view patch_key_name(PatchKey key) {
    return param_info(key).name;
}

// The key of that name, or nothing for a name that is no patch key.
std::optional<PatchKey> patch_key_from_name(std::string_view name);

// The parameter set: exactly the eighteen patch keys, in order, each holding any value. Writers
// only replace values; the set of keys never changes.
class ParamSet {
public:
    ParamSet();  // a copy of PATCH_DEFAULTS

    const Value& operator[](PatchKey key) const { return values_[static_cast<std::size_t>(key)]; }
    void set(PatchKey key, Value v) { values_[static_cast<std::size_t>(key)] = std::move(v); }

    friend bool operator==(const ParamSet&, const ParamSet&) = default;

private:
    std::array<Value, patch_key_count> values_;
};

// Every patch key in order, for range-for.
constexpr std::array<PatchKey, patch_key_count> all_patch_keys() {
    std::array<PatchKey, patch_key_count> keys{};
    for (std::size_t i = 0; i < patch_key_count; ++i) keys[i] = static_cast<PatchKey>(i);
    return keys;
}

}  // namespace quorvane
