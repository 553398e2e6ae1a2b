#include "heard_level.h"

#include "analysis/loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvane::panel {

namespace {

constexpr std::int64_t read_frames = 4096;  // frames read from the take at a time
// Read before the 3 s of a fresh start, so that the K-weighting filter has settled when they
// begin: its memory is as it would be had the meter followed the take from further back.
constexpr double settling_seconds = 0.5;

double dbfs(double magnitude) { return magnitude > 0 ? 20 * std::log10(magnitude) : -HUGE_VAL; }

}  // namespace

struct HeardLevel::Meter {
    ebur128_state* state = nullptr;
    Meter(int channels, std::int64_t rate) {
        if (rate >= min_loudness_rate && rate <= std::numeric_limits<long>::max())
            state = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate),
                                 EBUR128_MODE_S);
    }
    ~Meter() {
        if (state != nullptr) ebur128_destroy(&state);
    }
};

HeardLevel::HeardLevel() = default;
HeardLevel::~HeardLevel() = default;

void HeardLevel::reset() {
    take_.reset();
    meter_.reset();
    block_peaks_.clear();
}

void HeardLevel::start(const std::shared_ptr<const PreparedTake>& take, std::int64_t frame) {
    reset();
    take_ = take;
    meter_ = std::make_unique<Meter>(take->channels(), take->sample_rate());
    const auto history = static_cast<std::int64_t>(std::ceil(
        (short_term_seconds + settling_seconds) * static_cast<double>(take->sample_rate())));
    next_ = std::max<std::int64_t>(0, frame - history);
}

void HeardLevel::add(std::int64_t end) {
    const auto channels = static_cast<std::size_t>(take_->channels());
    while (next_ < end) {
        // Never across a peak block's edge, so that each read belongs to one block.
        const std::int64_t block_end = (next_ / peak_block + 1) * peak_block;
        const std::int64_t count = std::min({end - next_, read_frames, block_end - next_});
        frames_.resize(static_cast<std::size_t>(count) * channels);
        tail_.resize(frames_.size());
        take_samples(*take_, next_, frames_, tail_);
        double peak = 0;
        for (const double x : frames_) peak = std::max(peak, std::fabs(x));
        double& block = block_peaks_[next_ / peak_block];
        block = std::max(block, peak);
        if (meter_->state != nullptr &&
            ebur128_add_frames_double(meter_->state, frames_.data(),
                                      static_cast<std::size_t>(count)) != EBUR128_SUCCESS) {
            ebur128_destroy(&meter_->state);
        }
        next_ += count;
    }
}

HeardLoudness HeardLevel::at(const std::shared_ptr<const PreparedTake>& take, double seconds) {
    const double rate = static_cast<double>(take->sample_rate());
    const std::int64_t frame = std::clamp<std::int64_t>(
        std::llround(seconds * rate), 0, take->total_samples());
    const auto history = static_cast<std::int64_t>(std::ceil(short_term_seconds * rate));
    if (take != take_ || frame < next_ || frame - next_ > history) start(take, frame);
    add(frame);
    const std::int64_t peak_from = frame - static_cast<std::int64_t>(std::ceil(peak_seconds * rate));
    // Blocks that end before the window are no longer needed.
    block_peaks_.erase(block_peaks_.begin(), block_peaks_.lower_bound(
                                                 std::max<std::int64_t>(0, peak_from) / peak_block));
    double peak = 0;
    for (const auto& [index, block] : block_peaks_) peak = std::max(peak, block);
    HeardLoudness out{dbfs(peak), std::numeric_limits<double>::quiet_NaN()};
    if (meter_->state != nullptr) {
        double lufs = 0;
        if (ebur128_loudness_shortterm(meter_->state, &lufs) == EBUR128_SUCCESS)
            out.short_term_lufs = lufs;
    }
    return out;
}

}  // namespace quorvane::panel
