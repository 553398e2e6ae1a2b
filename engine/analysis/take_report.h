#pragma once

#include "flow/take_flow.h"
#include "loudness.h"

#include <string>
#include <string_view>

namespace quorvane {

// A finished take: what its flow reports (its stereo width too), and how loud it is (a
// MeterSink's measure).
struct TakeResult {
    RenderSummary summary;
    TakeLoudness loudness;
};

// The one line that tells the user what a take is: the file (its control characters escaped),
// duration, rate, format, seed, integrated loudness and sample peak, e.g.
// "drone.wav: 2:00, 44100 Hz, 32-bit float, seed 42, -15.8 LUFS, peak -0.4 dBFS" ("LUFS not
// measured" when the loudness could not be); a stereo take says so after its format ("32-bit
// float, stereo 100 %, seed 42"), a mono take nothing; and how much the take was lowered for its
// loop's crossfade when it was. The format is the file's, as its name chooses the container
// (take/take_container.h): "24-bit FLAC", and "24-bit FLAC (from 32-bit float)" for a float take,
// which FLAC holds at 24 bits; a lossy preview's codec, "Ogg Vorbis", "Ogg Opus" or "MP3", and
// when it holds another rate than the take's, "Ogg Opus, resampled to 48000 Hz for Opus" (the
// rate is the take's; the loudness and peak are the take's samples', as for every file).
std::string take_report_line(std::string_view path, const TakeResult& take);

// "32-bit float", "24-bit PCM", "16-bit PCM".
std::string sample_format_text(SampleFormat format);

}  // namespace quorvane
