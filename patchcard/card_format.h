#pragma once

#include <string_view>

namespace quorvane::patchcard {

// The entry every saved card ends with. It is never read back.
inline constexpr std::string_view marker_key = "__quorvane__";
inline constexpr std::string_view marker_value = "patchcard_v1";

inline constexpr std::string_view card_extension = ".patchcard.json";

// Texts of the two card buttons' message boxes.
inline constexpr std::string_view card_box_title = "Patch Card";
inline constexpr std::string_view saved_message = "Patch card saved.";
inline constexpr std::string_view loaded_message = "Patch card loaded.";
inline constexpr std::string_view save_failed_message = "Could not save patch card.";
inline constexpr std::string_view load_failed_message = "Could not load patch card.";

}  // namespace quorvane::patchcard
