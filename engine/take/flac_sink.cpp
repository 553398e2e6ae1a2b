#include "flac_sink.h"

#include "take_recipe.h"

namespace quorvane {
namespace {

// 2 MiB of samples, one huge page: about 11 s of a 44.1 kHz mono take (half of it in stereo) that
// the flow may run ahead of the encoder, which evens out the encoder's pace without holding much
// memory. An even number: as every block is whole frames of one or two samples, so is every run
// the ring hands on, which libFLAC takes in whole frames only.
constexpr std::size_t ring_samples = std::size_t{1} << 19;

}  // namespace

FlacSink::FlacSink(std::string path, std::string patch_card)
    : path_(std::move(path)), patch_card_(std::move(patch_card)) {}

FlacSink::~FlacSink() = default;  // the encoder stops before the output goes

void FlacSink::begin(const TakeFormat& format) {
    check_recordable(patch_card_);  // a take that could not record its card is no take
    output_.emplace(path_, format.sample_rate, format.format, format.total_samples,
                    format.channels);
    output_->record_recipe(patch_card_, format.seed, format.ends, format.stereo_width);
    encoder_ = std::make_unique<RingWorker<std::int32_t>>(
        ring_samples, [&output = *output_](std::span<const std::int32_t> samples) {
            output.write_encoded(samples.data(), samples.size());
        });
}

void FlacSink::ahead(std::int64_t, std::span<const double> block,
                     std::span<std::byte> room) const {
    output_->encode(block, room.data());
}

void FlacSink::write(std::int64_t, std::span<const double> block,
                     std::span<const std::byte> ahead) {
    encoder_->add(std::span(reinterpret_cast<const std::int32_t*>(ahead.data()), block.size()));
}

void FlacSink::finish() {
    encoder_->finish();
    encoder_.reset();
    output_->commit();
    committed_ = true;
}

void FlacSink::abandon() noexcept {
    encoder_.reset();
    output_.reset();
}

}  // namespace quorvane
