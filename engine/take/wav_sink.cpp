/*
 * Passes a take's blocks on to one WavOutput, held in an optional that begin fills; ahead, write
 * and finish use it unchecked, so begin must have succeeded first.
 */
#include "wav_sink.h"

#include "take_recipe.h"

namespace quorvane {

WavSink::WavSink(std::string path, std::string patch_card, std::uint64_t wav_limit_bytes)
    : path_(std::move(path)),
      patch_card_(std::move(patch_card)),
      wav_limit_bytes_(wav_limit_bytes) {}

void WavSink::begin(const TakeFormat& format) {
    check_recordable(patch_card_);  // a take that could not record its card is no take
    check_recordable(patch_card_, format.piece);
    // Opened after both checks, so a card or piece they refuse leaves output_ empty.
    output_.emplace(path_, format.sample_rate, format.format, format.channels, format.total_samples,
                    wav_limit_bytes_);
    output_->record_recipe(patch_card_, format.seed, format.ends, format.stereo_width,
                           format.piece);
}

void WavSink::ahead(std::int64_t, std::span<const double> block,
                    std::span<std::byte> room) const {
    output_->encode(block, room.data());
}

void WavSink::write(std::int64_t, std::span<const double> block, std::span<const std::byte> ahead) {
    // The count is in samples: `ahead` holds four bytes for each, whatever the format.
    output_->write_encoded(ahead.data(), block.size());
}

void WavSink::finish() {
    output_->commit();
    // Not reached when commit throws.
    committed_ = true;
}

}  // namespace quorvane
