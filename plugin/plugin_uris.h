#pragma once

#include <string_view>

namespace quorvane::lv2 {

// The plugin's names in RDF: its own URI, the file property a card or take loads through, the
// keys of its state and the folder of its presets.
inline constexpr std::string_view plugin_uri = "https://quorvane.org/lv2/quorvane";
#define QUORVANE_LV2_URI "https://quorvane.org/lv2/quorvane"
inline constexpr std::string_view patch_file_uri = QUORVANE_LV2_URI "#patch_file";
inline constexpr std::string_view state_card_uri = QUORVANE_LV2_URI "#card";
inline constexpr std::string_view state_seed_uri = QUORVANE_LV2_URI "#seed";
inline constexpr std::string_view state_fade_in_uri = QUORVANE_LV2_URI "#fade_in";
inline constexpr std::string_view state_fade_out_uri = QUORVANE_LV2_URI "#fade_out";
inline constexpr std::string_view state_loop_uri = QUORVANE_LV2_URI "#loop";
inline constexpr std::string_view state_width_uri = QUORVANE_LV2_URI "#stereo_width";
inline constexpr std::string_view preset_uri_base = QUORVANE_LV2_URI "/presets#";
#undef QUORVANE_LV2_URI

inline constexpr std::string_view plugin_binary = "quorvane.so";

}  // namespace quorvane::lv2
