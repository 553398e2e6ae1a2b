#pragma once

#include <string>
#include <string_view>

namespace quorvane::controls {

// The message shown when the file-name field holds nothing but white space.
inline constexpr std::string_view empty_name_message = "Even drones need names...";

// The extensions of a take's file; its name's extension chooses the container
// (take/take_container.h).
inline constexpr std::string_view wav_extension = ".wav";
inline constexpr std::string_view flac_extension = ".flac";

// The render's output path from the file-name field: white space trimmed at both ends, and
// `added_extension` (".wav" unless the user chose FLAC) appended unless the name already ends
// exactly in ".wav" or ".flac" (case matters: "drone.WAV" becomes "drone.WAV.wav"). Throws Error
// with empty_name_message when nothing is left.
std::string output_path_from_field(std::string_view field_text,
                                   std::string_view added_extension = wav_extension);

}  // namespace quorvane::controls
