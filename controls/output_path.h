#pragma once

#include <array>
#include <string>
#include <string_view>

namespace quorvane::controls {

// The message shown when the file-name field holds nothing but white space.
inline constexpr std::string_view empty_name_message = "Even drones need names...";

// The extensions of a take's file; its name's extension chooses the container
// (take/take_container.h): the take itself, or a lossy preview of it to share.
inline constexpr std::string_view wav_extension = ".wav";
inline constexpr std::string_view flac_extension = ".flac";
inline constexpr std::string_view ogg_extension = ".ogg";
inline constexpr std::string_view opus_extension = ".opus";
inline constexpr std::string_view mp3_extension = ".mp3";
inline constexpr std::array<std::string_view, 5> take_extensions{
    wav_extension, flac_extension, ogg_extension, opus_extension, mp3_extension};

// The render's output path from the file-name field: white space trimmed at both ends, and
// `added_extension` (".wav" unless the user chose FLAC) appended unless the name already ends
// exactly in one of take_extensions (case matters: "drone.WAV" becomes "drone.WAV.wav"). Throws
// Error with empty_name_message when nothing is left.
std::string output_path_from_field(std::string_view field_text,
                                   std::string_view added_extension = wav_extension);

}  // namespace quorvane::controls
