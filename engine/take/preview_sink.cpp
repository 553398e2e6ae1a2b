/*
 * Streams a take's blocks in order into output_, through converter_ when the preview's rate
 * differs from the take's. `begin` must come first, as it opens output_ and resets the counts;
 * `finish` checks them, drains the converter and commits, while `abandon` drops both without
 * committing.
 */
#include "preview_sink.h"

#include "base/error.h"
#include "pipeline/stretch_work.h"
#include "preview_format.h"
#include "take_recipe.h"

namespace quorvane {

PreviewSink::PreviewSink(std::string path, std::string patch_card, TakeContainer container,
                         std::optional<double> quality)
    : path_(std::move(path)),
      patch_card_(std::move(patch_card)),
      container_(container),
      quality_(quality.value_or(default_preview_quality(container))) {}

void PreviewSink::begin(const TakeFormat& format) {
    check_recordable(patch_card_);  // a take that could not record its card is no take
    check_recordable(patch_card_, format.piece);
    // Dropped here because it is made again only when the rates differ: a converter left from an
    // earlier begin would otherwise resample this take too.
    converter_.reset();
    channels_ = format.channels;
    total_ = format.total_samples;
    written_ = 0;
    const std::int64_t rate = preview_rate(container_, format.sample_rate);
    output_.emplace(path_, container_, rate, format.channels, quality_);
    output_->record_recipe(patch_card_, format.seed, format.ends, format.stereo_width,
                           format.sample_rate, format.piece);
    if (rate != format.sample_rate) converter_.emplace(format.sample_rate, rate, format.channels);
}

void PreviewSink::write(std::int64_t, std::span<const double> block, std::span<const std::byte>) {
    if (converter_) {
        converter_->convert(block,
                            [this](std::span<const double> frames) { output_->write(frames); });
    } else {
        output_->write(block);
    }
    // Counts frames at the take's rate, as total_ does, not those the converter gives: a stereo
    // block of 9600 values adds 4800, even when 96 kHz becomes 48 kHz.
    written_ += static_cast<std::int64_t>(block.size() / static_cast<std::size_t>(channels_));
}

void PreviewSink::finish() {
    if (written_ != total_) throw Error(short_take_text(written_, total_));
    // Frames the converter hands over at its end must reach the encoder before commit closes it.
    if (converter_)
        converter_->finish([this](std::span<const double> frames) { output_->write(frames); });
    converter_.reset();
    output_->commit();
}

void PreviewSink::abandon() noexcept {
    converter_.reset();
    output_.reset();
}

}  // namespace quorvane
