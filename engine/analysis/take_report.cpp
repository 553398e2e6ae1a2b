/*
 * Turns a finished take's numbers into one line of text. take_report_line reads the summary and
 * the loudness and joins the pieces in a fixed order. An optional piece, such as the stereo width
 * or the words on joined takes, brings its own leading comma or is an empty string, so the line
 * needs no separator logic. The format words depend on the container chosen from the path as well
 * as on the take's own format. The functions keep no state between calls.
 */
#include "take_report.h"

#include "base/excerpt.h"
#include "base/number_text.h"
#include "take_value/take_stereo.h"

#include "take/preview_format.h"
#include "take/take_container.h"

#include <cmath>
#include <cstdio>

namespace quorvane {
namespace {

// NaN and the infinities are answered before the formatting, so their wording does not depend on
// how printf spells them. A NaN puts the unit first, as in "LUFS not measured"; -15.84 becomes
// "-15.8 LUFS".
std::string decibel_text(double db, const char* unit) {
    if (std::isnan(db)) return std::string(unit) + " not measured";
    if (std::isinf(db)) return std::string(db < 0 ? "-inf " : "inf ") + unit;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", db, unit);
    return text;
}


// What a codec is called where it alone is meant.
std::string_view codec_name(TakeContainer container) {
    switch (container) {
        case TakeContainer::ogg_vorbis:
            return "Vorbis";
        case TakeContainer::ogg_opus:
            return "Opus";
        // The other containers go by one name for both file and codec.
        default:
            return container_name(container);
    }
}

// The format as the file at `path` holds it, for a take at `take_rate`.
std::string file_format_text(std::string_view path, SampleFormat take_format,
                             std::int64_t take_rate) {
    const TakeContainer container = take_container_for(path);
    if (container == TakeContainer::wav) return sample_format_text(take_format);
    if (is_preview(container)) {
        const std::int64_t rate = preview_rate(container, take_rate);
        return std::string(container_name(container)) +
               (rate != take_rate ? ", resampled to " + std::to_string(rate) + " Hz for " +
                                        std::string(codec_name(container))
                                  : std::string());
    }
    // WAV and the previews have returned by now, and whatever is left is worded as FLAC. A new
    // container therefore needs its own branch above this line.
    const SampleFormat held = file_sample_format(container, take_format);
    return std::string(held == SampleFormat::pcm16 ? "16" : "24") + "-bit FLAC" +
           (held != take_format ? " (from " + sample_format_text(take_format) + ")" : "");
}

}  // namespace

std::string sample_format_text(SampleFormat format) {
    switch (format) {
        case SampleFormat::float32:
            return "32-bit float";
        case SampleFormat::pcm24:
            return "24-bit PCM";
        case SampleFormat::pcm16:
            return "16-bit PCM";
    }
    // Reached only by a value outside the three enumerators. The switch has no default, so a
    // compiler can warn when an enumerator is added without a text.
    return "?";
}

// ", 36 takes joined over 10 s", and the parts the piece made at its first part's rate.
std::string piece_words(const RenderSummary& s) {
    if (s.takes == 1) return {};
    std::string words = ", " + std::to_string(s.takes) + " takes joined over " +
                        shortest_number_text(s.join_seconds) + " s";
    // A single take has returned above, so re-rated parts are told only for a joined piece.
    if (s.rerated_parts > 0)
        words += ", " + std::to_string(s.rerated_parts) +
                 (s.rerated_parts == 1 ? " part" : " parts") + " made at " +
                 std::to_string(s.sample_rate) + " Hz, not at its patch's own rate";
    return words;
}

std::string take_report_line(std::string_view path, const TakeResult& take) {
    const RenderSummary& s = take.summary;
    return escape_controls(path) + ": " + duration_text(s.total_samples, s.sample_rate) + ", " +
           std::to_string(s.sample_rate) + " Hz, " +
           file_format_text(path, s.format, s.sample_rate) +
           (s.stereo_width > 0 ? ", " + stereo_words(s.stereo_width) : std::string()) +
           piece_words(s) +
           ", seed " + std::to_string(s.seed) + ", " + decibel_text(take.loudness.integrated_lufs, "LUFS") +
           ", peak " + decibel_text(take.loudness.sample_peak_dbfs, "dBFS") +
           (s.loop_scale != 1.0 ? ", lowered " + decibel_text(-20.0 * std::log10(s.loop_scale), "dB") +
                                      " to keep the loop's crossfade within the peak limit"
                                : std::string());
}

}  // namespace quorvane
