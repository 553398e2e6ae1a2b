/*
 * Handles each block twice: `ahead` rounds it into the stretches of work_ and packs those whole
 * numbers into `room`, then `write` feeds the packed bytes to checksum_ and counts the frames.
 * `begin` builds output_ before the two workers, whose callbacks hold references to it, so every
 * path that ends a take stops the workers before output_ is committed or destroyed. compressed_
 * has a slot for each stretch, filled by the compressing callback and emptied by the writing one.
 */
#include "flac_sink.h"

#include "base/error.h"
#include "pipeline/stretch_work.h"
#include "prepare/render_control.h"
#include "take_recipe.h"

namespace quorvane {
namespace {

// 8 MiB of packed samples, four huge pages: about 10 ms of the largest take's MD5, which evens
// out its pace against the flow's without holding much memory.
constexpr std::size_t checksum_ring_bytes = std::size_t{8} << 20;

}  // namespace

FlacSink::FlacSink(std::string path, std::string patch_card)
    : path_(std::move(path)), patch_card_(std::move(patch_card)) {}

FlacSink::~FlacSink() {  // the threads stop before the output goes
    work_.reset();
    checksum_.reset();
}

void FlacSink::begin(const TakeFormat& format) {
    check_recordable(patch_card_);  // a take that could not record its card is no take
    check_recordable(patch_card_, format.piece);
    // On a repeated begin the old workers must stop first: emplace below destroys the FlacOutput
    // they refer to.
    work_.reset();
    checksum_.reset();
    channels_ = format.channels;
    total_ = format.total_samples;
    written_ = 0;
    output_.emplace(path_, format.sample_rate, format.format, format.total_samples,
                    format.channels);
    output_->record_recipe(patch_card_, format.seed, format.ends, format.stereo_width,
                           format.piece);
    checksum_ = std::make_unique<RingWorker<std::byte>>(
        checksum_ring_bytes,
        [&output = *output_](std::span<const std::byte> packed) { output.add_to_checksum(packed); });
    const StretchCut cut{format.total_samples, output_->stretch_frames(), 0};
    // Sized once, before the threads start, so that they can fill different slots without the
    // vector moving under them.
    compressed_.assign(static_cast<std::size_t>(cut.count()), FlacStretch{});
    const unsigned threads = work_threads(RenderControl{});
    FlacOutput& output = *output_;
    work_ = std::make_unique<StretchWork<std::int32_t>>(
        cut, channels_, threads, threads + 2,
        [this, &output, cut](std::int64_t s, std::span<const std::int32_t> samples) {
            compressed_[static_cast<std::size_t>(s)] =
                output.compress_stretch(cut.first(s), samples);
        },
        [this, &output](std::int64_t s, std::span<const std::int32_t>) {
            FlacStretch& stretch = compressed_[static_cast<std::size_t>(s)];
            output.write_stretch(stretch);
            stretch = FlacStretch{};
        });
}

void FlacSink::ahead(std::int64_t first, std::span<const double> block,
                     std::span<std::byte> room) const {
    const auto ch = static_cast<std::size_t>(channels_);
    work_->put(first, static_cast<std::int64_t>(block.size() / ch),
               [&](std::int64_t at, std::span<std::int32_t> to) {
                   // The offset of this piece within the block, in samples: in stereo, a piece at
                   // frame 1300 of a block that begins at 1000 starts at (1300 - 1000) * 2 = 600.
                   const auto from = static_cast<std::size_t>(at - first) * ch;
                   output_->encode(block.subspan(from, to.size()), to);
                   // Packs what encode has just put in `to`, so the MD5 covers the same whole
                   // numbers that are compressed.
                   output_->pack_for_checksum(to, room.subspan(output_->checksum_bytes(from)));
               });
}

void FlacSink::write(std::int64_t, std::span<const double> block,
                     std::span<const std::byte> room) {
    checksum_->add(room.first(output_->checksum_bytes(block.size())));
    written_ += static_cast<std::int64_t>(block.size() / static_cast<std::size_t>(channels_));
}

void FlacSink::finish() {
    if (written_ != total_) throw Error(short_take_text(written_, total_));
    // The threads fill and empty compressed_ and add to output_, so both workers finish before the
    // vector is cleared and the file committed.
    work_->finish();
    work_.reset();
    compressed_.clear();
    checksum_->finish();
    checksum_.reset();
    output_->commit();
    committed_ = true;
}

void FlacSink::abandon() noexcept {
    work_.reset();
    checksum_.reset();
    compressed_.clear();
    output_.reset();
}

}  // namespace quorvane
