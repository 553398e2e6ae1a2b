/*
 * Keeps one picture up to date from two kinds of source: a worker thread that makes both curves
 * (show_take), or a render that hands its blocks to RenderSink and leaves only the pitch to the
 * worker. Either way the samples are folded into waveform_, and publish_columns copies finished
 * columns to shown_, which snapshot hands out. mutex_ guards those two, while worker_mutex_ guards
 * the starting and stopping of the worker.
 */
#include "take_picture.h"

#include "pipeline/buffer_ring.h"
#include "pipeline/ordered_pipeline.h"
#include "prepare/render_control.h"
#include "prepare/prepared_take.h"

#include <algorithm>
#include <exception>

namespace quorvane {
namespace {

// A render's own block length: a few per thread stay in the caches.
constexpr std::int64_t picture_block = default_block_samples;

}  // namespace

// The jthread's own destructor would join as well, but with cancel_ not raised it would wait for
// the whole job.
TakePicture::~TakePicture() { stop_worker(); }

// The worker locks mutex_ itself, so calling this with mutex_ held could deadlock; show_take and
// begin call it before they lock. cancel_ stays raised until the join, or the worker could miss
// it.
void TakePicture::stop_worker() {
    std::lock_guard lock(worker_mutex_);
    cancel_ = true;
    if (worker_.joinable()) worker_.join();
    cancel_ = false;
}

void TakePicture::start_worker(std::function<void()> job) {
    std::lock_guard lock(worker_mutex_);
    cancel_ = true;  // the worker before it stops soon: pitch and waveform both look at this
    if (worker_.joinable()) worker_.join();
    // Lowered before the new thread starts, or its job would stop at once. The lock held
    // throughout keeps another caller from starting a worker in between.
    cancel_ = false;
    worker_ = std::jthread(std::move(job));
}

void TakePicture::show_take(const PreparedTake& take) {
    stop_worker();
    {
        std::lock_guard lock(mutex_);
        shown_ = Snapshot{take.total_samples(), take.sample_rate(), take.seed(), take.channels(),
                          {}, {}, 0, {}};
        waveform_.emplace(take.total_samples(), take.channels());
    }
    ++serial_;
    start_worker([this, take] { make_picture(take, cancel_); });
}

void TakePicture::RenderSink::begin(const TakeFormat& format) {
    picture_.stop_worker();
    take_.reset();
    total_samples_ = format.total_samples;
    channels_ = format.channels;
    std::lock_guard lock(picture_.mutex_);
    picture_.shown_ = Snapshot{format.total_samples, format.sample_rate, format.seed,
                               format.channels, {}, {}, 0, {}};
    picture_.waveform_.emplace(format.total_samples, format.channels);
    ++picture_.serial_;
}

std::size_t TakePicture::RenderSink::ahead_bytes(std::size_t samples) const {
    const std::size_t frames = samples / static_cast<std::size_t>(channels_);
    return folded_block_bytes(total_samples_, channels_, static_cast<std::int64_t>(frames));
}

// Reads only the length and channels that begin has set, and nothing of the picture, so it takes
// no lock.
void TakePicture::RenderSink::ahead(std::int64_t first, std::span<const double> block,
                                    std::span<std::byte> room) const {
    fold_block(total_samples_, channels_, first, block, room);
}

void TakePicture::RenderSink::write(std::int64_t first, std::span<const double> block,
                                    std::span<const std::byte> room) {
    std::lock_guard lock(picture_.mutex_);
    // A block that does not continue the waveform, as when show_take has put another in its place,
    // is dropped here; add_folded would throw.
    if (!picture_.waveform_ || first != picture_.waveform_->samples_done()) return;
    picture_.waveform_->add_folded(
        first, static_cast<std::int64_t>(block.size() / static_cast<std::size_t>(channels_)), room);
    picture_.publish_columns();
}

void TakePicture::RenderSink::finish() {
    if (!take_) return;
    // The waveform is already there; the pitch comes from the drone the render made.
    picture_.start_worker([&picture = picture_, take = *take_, seed = take_->seed()] {
        try {
            std::vector<double> pitch = pitch_overview(take, &picture.cancel_);
            std::lock_guard lock(picture.mutex_);
            // An empty pitch means the job was cancelled. The seed is compared because abandon
            // clears shown_ without stopping the worker.
            if (!pitch.empty() && picture.shown_.seed == seed) picture.shown_.pitch_hz = std::move(pitch);
            ++picture.serial_;
        } catch (const std::exception&) {
            // Out of memory: the waveform stands alone.
        }
    });
    take_.reset();
}

void TakePicture::RenderSink::abandon() noexcept {
    take_.reset();
    std::lock_guard lock(picture_.mutex_);
    picture_.shown_ = Snapshot{};
    picture_.waveform_.reset();
    ++picture_.serial_;
}

void TakePicture::make_picture(const PreparedTake& take, const std::atomic<bool>& cancel) {
    try {
        // Gives nothing when cancelled; the flag stays raised until the worker is joined, so the
        // waveform work below stops too.
        std::vector<double> pitch = pitch_overview(take, &cancel);
        {
            std::lock_guard lock(mutex_);
            shown_.pitch_hz = std::move(pitch);
            ++serial_;
        }
        // The waveform as ordered work: blocks made on every core, folded in in order.
        const std::int64_t total = take.total_samples();
        const auto channels = static_cast<std::size_t>(take.channels());
        const std::int64_t blocks = (total + picture_block - 1) / picture_block;
        const unsigned threads = work_threads(RenderControl{});
        // Blocks b and b + window share a slot, which may be refilled only after block b has been
        // folded in; ordered_pipeline is given the same window for that.
        const std::int64_t window = ring_blocks(threads);
        std::vector<std::vector<double>> slots(
            window, std::vector<double>(static_cast<std::size_t>(std::min(picture_block, total)) *
                                        channels));
        const auto block = [&](std::int64_t b) {
            const std::int64_t first = b * picture_block;
            return std::span(slots[static_cast<std::size_t>(b % window)].data(),
                             static_cast<std::size_t>(std::min(picture_block, total - first)) *
                                 channels);
        };
        ordered_pipeline(
            threads, blocks, window,
            [&](std::int64_t b) { take_samples(take, b * picture_block, block(b)); },
            [&](std::int64_t b) {
                std::lock_guard lock(mutex_);
                waveform_->add(b * picture_block, block(b));
                publish_columns();
            },
            &cancel);
    } catch (const std::exception&) {
        // Out of memory: the picture stays as far as it got.
    }
}

void TakePicture::publish_columns() {
    // Called with the mutex held: only whole columns are shown.
    const std::size_t done = waveform_->columns_done();
    // A block that completes no column shows nothing new, so serial_ stays as it is.
    if (done == shown_.columns_done) return;
    const auto channels = static_cast<std::size_t>(waveform_->channels());
    // With 100 stereo columns shown and 130 done, values 200 to 259 are appended; those already
    // shown are complete and no longer change.
    const auto from = static_cast<std::ptrdiff_t>(shown_.columns_done * channels);
    const auto to = static_cast<std::ptrdiff_t>(done * channels);
    shown_.min.insert(shown_.min.end(), waveform_->min().begin() + from,
                      waveform_->min().begin() + to);
    shown_.max.insert(shown_.max.end(), waveform_->max().begin() + from,
                      waveform_->max().begin() + to);
    shown_.columns_done = done;
    ++serial_;
}

TakePicture::Snapshot TakePicture::snapshot() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

}  // namespace quorvane
