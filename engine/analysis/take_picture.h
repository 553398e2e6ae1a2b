#pragma once

#include "params/param_set.h"
#include "render/prepared_drone.h"
#include "take_overview.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace quorvane {

// The picture of one take for the take view: the waveform overview, filled in as the take's
// samples are made, and the main tone's pitch over time. Fed from other threads (a render's, or a
// worker of its own); the view takes copies. No widgets here.
class TakePicture {
public:
    struct Snapshot {
        std::int64_t total_samples = 0;  // 0: no take
        std::int64_t sample_rate = 0;
        std::uint64_t seed = 0;
        std::vector<float> min;  // per overview column; only the first columns_done are known
        std::vector<float> max;
        std::size_t columns_done = 0;
        std::vector<double> pitch_hz;  // per overview column; empty until known
        double seconds() const {
            return sample_rate > 0 ? static_cast<double>(total_samples) / sample_rate : 0.0;
        }
    };

    TakePicture() = default;
    ~TakePicture();
    TakePicture(const TakePicture&) = delete;
    TakePicture& operator=(const TakePicture&) = delete;

    // A take that gives any stretch of its samples (an audition's): both curves are made on a
    // worker thread, the waveform block by block from the first sample.
    void show_take(std::shared_ptr<const PreparedDrone> take);

    // A take being rendered. add_render_block takes the render's final blocks in order, from the
    // render's thread; end_render then makes the pitch curve from the same patch and seed on a
    // worker thread (or drops the picture when the render did not finish).
    void begin_render(const ParamSet& params, std::uint64_t seed);
    void add_render_block(std::int64_t first, std::span<const double> samples);
    void end_render(bool written);

    Snapshot snapshot() const;
    // Counts changes, so that a view repaints only when there is something new.
    std::uint64_t serial() const { return serial_.load(); }

private:
    void stop_worker();
    void make_picture(const PreparedDrone& take, const std::atomic<bool>& cancel);
    void publish_columns();

    mutable std::mutex mutex_;
    Snapshot shown_;
    std::optional<WaveformOverview> waveform_;  // the one being filled
    std::optional<ParamSet> render_params_;
    std::atomic<std::uint64_t> serial_{0};
    std::atomic<bool> cancel_{false};
    std::jthread worker_;
};

}  // namespace quorvane
