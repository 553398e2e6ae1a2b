#include "flac_sink.h"

#include "pipeline/large_array.h"
#include "pipeline/spsc_ring.h"
#include "take_recipe.h"

#include <atomic>
#include <exception>
#include <thread>

namespace quorvane {
namespace {

// 2 MiB of samples, one huge page: about 11 s of a 44.1 kHz take that the flow may run ahead of
// the encoder, which evens out the encoder's pace without holding much memory.
constexpr std::size_t ring_samples = std::size_t{1} << 19;

}  // namespace

// The encoder's thread: takes all that waits in the ring at once and compresses it. A failure
// (a full disk) stops it and is rethrown to the flow at its next write or at finish.
class FlacSink::EncoderThread {
public:
    explicit EncoderThread(FlacOutput& output)
        : output_(output),
          ring_(large_array<std::int32_t>(ring_samples), ring_samples),
          thread_([this] { run(); }) {}
    ~EncoderThread() {  // stops at once, compressing nothing more
        if (!thread_.joinable()) return;
        stop_.store(true, std::memory_order_release);
        ring_.wake();
        thread_.join();
    }
    EncoderThread(const EncoderThread&) = delete;
    EncoderThread& operator=(const EncoderThread&) = delete;

    // Waits only while the ring is full.
    void add(std::span<const std::int32_t> samples) {
        if (!ring_.write_all(samples, stop_)) std::rethrow_exception(failure_);
    }
    // Waits until every sample added is compressed.
    void finish() {
        ring_.close();
        thread_.join();
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    void run() {
        try {
            while (ring_.wait_readable(stop_)) {
                const std::span<const std::int32_t> waiting = ring_.readable();
                output_.write_encoded(waiting.data(), waiting.size());
                ring_.consume(waiting.size());
            }
        } catch (...) {
            failure_ = std::current_exception();  // seen by the flow once it sees stop_
            stop_.store(true, std::memory_order_release);
            ring_.wake();
        }
    }

    FlacOutput& output_;
    SpscRing<std::int32_t> ring_;
    std::atomic<bool> stop_{false};
    std::exception_ptr failure_;
    std::thread thread_;
};

FlacSink::FlacSink(std::string path, std::string patch_card)
    : path_(std::move(path)), patch_card_(std::move(patch_card)) {}

FlacSink::~FlacSink() = default;  // the encoder stops before the output goes

void FlacSink::begin(const TakeFormat& format) {
    check_recordable(patch_card_);  // a take that could not record its card is no take
    output_.emplace(path_, format.sample_rate, format.format, format.total_samples);
    output_->record_recipe(patch_card_, format.seed, format.ends);
    encoder_ = std::make_unique<EncoderThread>(*output_);
}

void FlacSink::ahead(std::span<const double> block, std::span<std::byte> room) const {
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
