#pragma once

#include "flow/take_sink.h"
#include "prepare/prepared_drone.h"
#include "prepare/prepared_take.h"
#include "take_overview.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace quorvane {

// The picture of one take for the take view: the waveform overview of each channel, filled in as
// the take's frames are made, and the main tone's pitch over time. Fed from other threads (a render's, or a
// worker of its own); the view takes copies. No widgets here.
class TakePicture {
public:
    struct Snapshot {
        std::int64_t total_samples = 0;  // frames; 0: no take
        std::int64_t sample_rate = 0;
        std::uint64_t seed = 0;
        int channels = 1;  // 2 for a stereo take
        // Per overview column, one value for each channel, interleaved as the take's frames are
        // (WaveformOverview::min); only the first columns_done columns are known.
        std::vector<float> min;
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

    // A take that gives any stretch of its frames (an audition's): both curves are made on a
    // worker thread, the waveform block by block from the first frame.
    void show_take(const PreparedTake& take);

    // A take being rendered: the sink that a render hands its blocks to (from the render's
    // thread), as long as this picture lives. The waveform fills in as the blocks come, each
    // folded ahead on the thread that made it; once the
    // take is written the pitch curve follows, made from the very drone the render made, on a
    // worker thread; a take that was not written leaves no picture.
    TakeSink& render_sink() { return render_sink_; }

    Snapshot snapshot() const;
    // Counts changes, so that a view repaints only when there is something new.
    std::uint64_t serial() const { return serial_.load(); }

private:
    class RenderSink : public TakeSink {
    public:
        explicit RenderSink(TakePicture& picture) : picture_(picture) {}
        void begin(const TakeFormat& format) override;
        void prepared(const PreparedTake& take) override { take_ = take; }
        std::size_t ahead_bytes(std::size_t samples) const override;
        void ahead(std::int64_t first, std::span<const double> block,
                   std::span<std::byte> room) const override;
        void write(std::int64_t first, std::span<const double> block,
                   std::span<const std::byte> room) override;
        void finish() override;
        void abandon() noexcept override;

    private:
        TakePicture& picture_;
        std::optional<PreparedTake> take_;
        std::int64_t total_samples_ = 0;
        int channels_ = 1;
    };

    void stop_worker();
    // Runs `job` on the worker thread once the one before it has stopped.
    void start_worker(std::function<void()> job);
    void make_picture(const PreparedTake& take, const std::atomic<bool>& cancel);
    void publish_columns();

    mutable std::mutex mutex_;
    Snapshot shown_;
    std::optional<WaveformOverview> waveform_;  // the one being filled
    std::atomic<std::uint64_t> serial_{0};
    std::mutex worker_mutex_;  // renders and auditions start workers from their own threads
    std::atomic<bool> cancel_{false};
    std::jthread worker_;
    RenderSink render_sink_{*this};
};

}  // namespace quorvane
