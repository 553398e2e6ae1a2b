#pragma once

#include <string>
#include <string_view>

namespace quorvane::controls {

// The message shown when the file-name field holds nothing but white space.
inline constexpr std::string_view empty_name_message = "Even drones need names...";

// The render's output path from the file-name field: white space trimmed at both ends, ".wav"
// appended unless the last four characters are exactly ".wav" (case matters: "drone.WAV" becomes
// "drone.WAV.wav"). Throws Error with empty_name_message when nothing is left.
std::string output_path_from_field(std::string_view field_text);

}  // namespace quorvane::controls
