#include "preview_format.h"

#include <algorithm>
#include <array>

namespace quorvane {
namespace {

constexpr std::int64_t opus_rate = 48000;
// Where a take's rate is not a preview's, the preview is resampled to this one: what every
// player and sound card takes.
constexpr std::int64_t fallback_rate = 48000;
constexpr std::array<std::int64_t, 9> mpeg_rates{8000,  11025, 12000, 16000, 22050,
                                                 24000, 32000, 44100, 48000};
// libvorbis 1.3.7 encodes up to about 104 kHz and faults in its analysis above that (seen at
// 105 kHz and 192 kHz through libsndfile 1.2.0); the panel's highest rate is within it.
constexpr std::int64_t highest_vorbis_rate = 96000;

}  // namespace

std::int64_t preview_rate(TakeContainer container, std::int64_t take_rate) {
    switch (container) {
        case TakeContainer::ogg_opus:
            return opus_rate;
        case TakeContainer::mp3:
            return std::find(mpeg_rates.begin(), mpeg_rates.end(), take_rate) != mpeg_rates.end()
                       ? take_rate
                       : fallback_rate;
        case TakeContainer::ogg_vorbis:
            return take_rate <= highest_vorbis_rate ? take_rate : fallback_rate;
        case TakeContainer::wav:
        case TakeContainer::flac:
            break;
    }
    return take_rate;
}

double default_preview_quality(TakeContainer container) {
    // A drone is held tones beating slowly against each other over a long time, with hiss and
    // single-sample glitches: the sound on which a codec's lower settings are heard, as warbling
    // or smeared tones, long before a voice shows them. Each default is where listeners stop
    // hearing that. On the default drone they give 130 to 170 kbit/s in stereo and 65 to 115
    // in mono: at most a sixth of a 16-bit WAV take, a twelfth of the float one.
    switch (container) {
        case TakeContainer::ogg_vorbis:
            // libsndfile gives oggenc's -q 10 Q: -q 6, oggenc's own step up from its default.
            return 0.6;
        case TakeContainer::ogg_opus:
            // libsndfile gives Opus 6 + 250 Q kbit/s a channel: 64 a channel, 128 for stereo,
            // the top of the range Opus's makers give for music in stereo.
            return 0.232;
        case TakeContainer::mp3:
            // libsndfile gives LAME's variable rate -V 10 (1 - Q): -V 2, long held to be where
            // most listeners cannot tell an MP3 from its source.
            return 0.8;
        case TakeContainer::wav:
        case TakeContainer::flac:
            break;
    }
    return 0;
}

}  // namespace quorvane
