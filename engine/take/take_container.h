#pragma once

#include "take_value/sample_format.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// The containers a take's file comes in: the take itself, every sample as made (WAV, FLAC), or a
// small lossy preview of it to share (Ogg Vorbis, Ogg Opus, MP3), which carries the same recipe.
enum class TakeContainer { wav, flac, ogg_vorbis, ogg_opus, mp3 };

// The container of a take's file at `path`, by its name's extension as typed (an output's name
// keeps a take's extension only in small letters, controls/output_path.h): ".flac", ".ogg",
// ".opus", ".mp3"; WAV otherwise.
TakeContainer take_container_for(std::string_view path);

// Whether the container holds a lossy preview rather than the take's own samples.
bool is_preview(TakeContainer container);

// "WAV", "FLAC", "Ogg Vorbis", "Ogg Opus", "MP3".
std::string_view container_name(TakeContainer container);

// What to tell the user when `typed`, a take's name as given, ends in a take's extension in other
// letters (".FLAC", ".Wav", ".OGG"), which chooses no container, so that the file took another
// name, `path`, and the container that name says: one line, naming both. Nothing otherwise (a
// name without an extension, or one with another, is given ".wav" or ".flac" as it always is).
std::optional<std::string> extension_case_note(std::string_view typed, std::string_view path);

// The sample format a file of `container` holds for a take of `take_format`: the take's own, but a
// float take as 24-bit PCM in FLAC, which holds whole numbers only. A preview's codec has no
// sample format of its own: it is given the take's samples as they are made.
SampleFormat file_sample_format(TakeContainer container, SampleFormat take_format);

}  // namespace quorvane
