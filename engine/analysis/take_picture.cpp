/*
 * Builds a take's waveform and pitch curves in the background while a view polls for copies. An
 * audition's take gets both from one worker, pitch first; a render feeds the waveform itself, and
 * a worker adds the pitch once the file is written. The mutex guards the snapshot and the waveform
 * being filled, and the serial number goes up after changes. A worker is stopped and joined before
 * the next one starts.
 */
#include "take_picture.h"

#include "pipeline/ordered_pipeline.h"
#include "render/render_plan.h"

#include <algorithm>
#include <exception>

namespace quorvane {
namespace {

constexpr std::int64_t picture_block = 65536;

}  // namespace

TakePicture::~TakePicture() { stop_worker(); }

// Call without holding mutex_: the worker locks it to publish, so joining under the lock could
// deadlock. cancel_ is cleared only after the join, or the old worker might miss it; left set, it
// would cancel the next worker.
void TakePicture::stop_worker() {
    cancel_ = true;
    if (worker_.joinable()) worker_.join();
    cancel_ = false;
}

void TakePicture::show_take(std::shared_ptr<const PreparedDrone> take) {
    stop_worker();
    {
        std::lock_guard lock(mutex_);
        const RenderPlan& plan = take->plan();
        shown_ = Snapshot{plan.total_samples, plan.sr, take->seed(), {}, {}, 0, {}};
        waveform_.emplace(plan.total_samples);
        render_params_.reset();
    }
    ++serial_;
    // The worker's lambda owns the shared pointer, so the take outlives make_picture even if the
    // caller lets go of it.
    worker_ = std::jthread([this, take = std::move(take)] { make_picture(*take, cancel_); });
}

void TakePicture::begin_render(const ParamSet& params, std::uint64_t seed) {
    stop_worker();
    std::lock_guard lock(mutex_);
    shown_ = Snapshot{};
    shown_.seed = seed;
    waveform_.reset();
    try {
        const RenderPlan plan = plan_render(params);
        shown_.total_samples = plan.total_samples;
        shown_.sample_rate = plan.sr;
        waveform_.emplace(plan.total_samples);
        render_params_ = params;
    } catch (const std::exception&) {
        // The render fails the same way and reports it; there is no picture to make.
    }
    ++serial_;
}

void TakePicture::add_render_block(std::int64_t first, std::span<const double> samples) {
    std::lock_guard lock(mutex_);
    // A block that is not the next one is dropped here, because waveform_->add would throw.
    // samples_done() then stays put, so later blocks are dropped too until the expected one comes.
    if (!waveform_ || first != waveform_->samples_done()) return;
    waveform_->add(first, samples);
    publish_columns();
}

void TakePicture::end_render(bool written) {
    std::optional<ParamSet> params;
    std::uint64_t seed = 0;
    {
        std::lock_guard lock(mutex_);
        if (!written) {
            shown_ = Snapshot{};
            waveform_.reset();
            render_params_.reset();
            ++serial_;
            return;
        }
        params = std::move(render_params_);
        // Moving from an optional leaves it engaged, so it has to be emptied explicitly.
        render_params_.reset();
        seed = shown_.seed;
    }
    if (!params) return;
    // The pitch needs the take's whole-signal passes once more (the same seed gives the same
    // wander); the waveform is already there.
    stop_worker();
    worker_ = std::jthread([this, params = std::move(*params), seed] {
        try {
            RenderControl control;
            control.seed = seed;
            control.cancel = &cancel_;
            auto take = std::make_shared<const PreparedDrone>(prepare_drone(params, control));
            std::vector<double> pitch = pitch_overview(*take);
            std::lock_guard lock(mutex_);
            if (shown_.seed == seed) shown_.pitch_hz = std::move(pitch);
            ++serial_;
        } catch (const std::exception&) {
            // Cancelled for a newer take, or out of memory: the waveform stands alone.
        }
    });
}

void TakePicture::make_picture(const PreparedDrone& take, const std::atomic<bool>& cancel) {
    try {
        std::vector<double> pitch = pitch_overview(take);
        {
            std::lock_guard lock(mutex_);
            shown_.pitch_hz = std::move(pitch);
            ++serial_;
        }
        // The waveform as ordered work: blocks made on two threads, folded in in order.
        const std::int64_t total = take.plan().total_samples;
        // Rounded up: 100000 samples make 2 blocks, the second with 34464 samples.
        const std::int64_t blocks = (total + picture_block - 1) / picture_block;
        constexpr std::int64_t window = 4;
        std::vector<std::vector<double>> slots(window,
                                               std::vector<double>(static_cast<std::size_t>(
                                                   std::min(picture_block, total))));
        // Block b and block b + 4 share a slot, so the pipeline gets the slot count as its window.
        // The span is cut to the take's end for the last block.
        const auto block = [&](std::int64_t b) {
            const std::int64_t first = b * picture_block;
            return std::span(slots[static_cast<std::size_t>(b % window)].data(),
                             static_cast<std::size_t>(std::min(picture_block, total - first)));
        };
        // Samples are made without the mutex; it is held just to fold in a finished block, so
        // snapshot() waits briefly at most.
        ordered_pipeline(
            2, blocks, window, [&](std::int64_t b) { drone_samples(take, b * picture_block, block(b)); },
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
    // No new whole column means no new serial, hence no needless repaint. In a take of 2646000
    // samples a column has about 646, so the first block of 65536 completes 101 columns and leaves
    // the next one unpublished.
    if (done == shown_.columns_done) return;
    const auto from = static_cast<std::ptrdiff_t>(shown_.columns_done);
    const auto to = static_cast<std::ptrdiff_t>(done);
    shown_.min.insert(shown_.min.end(), waveform_->min().begin() + from,
                      waveform_->min().begin() + to);
    shown_.max.insert(shown_.max.end(), waveform_->max().begin() + from,
                      waveform_->max().begin() + to);
    shown_.columns_done = done;
    ++serial_;
}

TakePicture::Snapshot TakePicture::snapshot() const {
    std::lock_guard lock(mutex_);
    // Copied under the lock, so that min, max and columns_done agree with each other.
    return shown_;
}

}  // namespace quorvane
