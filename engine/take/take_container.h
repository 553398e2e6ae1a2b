#pragma once

#include "take_value/sample_format.h"

#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// The containers a take's file comes in.
enum class TakeContainer { wav, flac };

// The container of a take's file at `path`: FLAC when its name ends in ".flac" (case as typed, as
// an output's name keeps ".wav" or ".flac" only so, controls/output_path.h), WAV otherwise.
TakeContainer take_container_for(std::string_view path);

// What to tell the user when `typed`, a take's name as given, ends in a take's extension in other
// letters (".FLAC", ".Wav"), which chooses no container, so that the file took another name,
// `path`, and the container that name says: one line, naming both. Nothing otherwise (a name
// without an extension, or one with another, is given ".wav" or ".flac" as it always is).
std::optional<std::string> extension_case_note(std::string_view typed, std::string_view path);

// The sample format a file of `container` holds for a take of `take_format`: the take's own, but a
// float take as 24-bit PCM in FLAC, which holds whole numbers only.
SampleFormat file_sample_format(TakeContainer container, SampleFormat take_format);

}  // namespace quorvane
