#pragma once

#include "take_container.h"

#include <cstdint>

namespace quorvane {

// How a lossy preview of a take (take_container.h) is encoded: at which rate, and at which
// quality by default. A quality runs from 0 (smallest) to 1 (best), as libsndfile's
// SFC_SET_VBR_ENCODING_QUALITY takes it for each of the three codecs.

// The rate a preview of `container` holds for a take made at `take_rate`: Opus always 48000 Hz
// (it holds only 8, 12, 16, 24 and 48 kHz, and 48 kHz is its own); MP3 the take's rate when MPEG
// audio has it (8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100 and 48000 Hz), otherwise
// 48000 Hz (88.2, 96 and 192 kHz takes among them); Vorbis the take's rate up to 96000 Hz, the
// panel's highest, otherwise 48000 Hz. For anything else, the take's rate.
std::int64_t preview_rate(TakeContainer container, std::int64_t take_rate);

// The quality a preview is encoded at when none is asked for; 0 for a take's own containers.
double default_preview_quality(TakeContainer container);

}  // namespace quorvane
