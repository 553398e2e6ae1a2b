#include "meter_sink.h"

#include "base/error.h"
#include "pipeline/stretch_work.h"
#include "prepare/render_control.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quorvane {
namespace {

// About 2^18 frames a stretch (2 MiB of a mono take's samples), on the 100 ms grid: long enough
// that the lead read twice costs a fraction (a fifth at 96 kHz, a twelfth at 44.1 kHz), short
// enough that the last stretch, measured after the render, takes a millisecond or two.
constexpr std::int64_t stretch_frames = std::int64_t{1} << 18;

StretchCut meter_cut(const TakeFormat& format) {
    const std::int64_t step = loudness_step(format.sample_rate);
    const std::int64_t steps = std::max<std::int64_t>(20, stretch_frames / step);
    return StretchCut{format.total_samples, steps * step, loudness_lead(format.sample_rate)};
}

}  // namespace

MeterSink::MeterSink() = default;
MeterSink::~MeterSink() = default;  // the meter's threads stop before the stretches go

void MeterSink::begin(const TakeFormat& format) {
    sample_rate_ = format.sample_rate;
    channels_ = format.channels;
    total_ = format.total_samples;
    written_ = 0;
    peak_ = 0;
    work_.reset();
    stretches_.clear();
    if (!loudness_measurable(sample_rate_)) return;  // the peak alone
    const StretchCut cut = meter_cut(format);
    stretches_.assign(static_cast<std::size_t>(cut.count()), StretchLoudness{});
    const unsigned threads = work_threads(RenderControl{});
    work_ = std::make_unique<StretchWork<double>>(
        cut, channels_, threads, threads + 2,
        [this, cut](std::int64_t s, std::span<const double> samples) {
            stretches_[static_cast<std::size_t>(s)] = measure_stretch(
                sample_rate_, channels_, cut.from(s), cut.first(s), cut.end(s), samples);
        });
}

void MeterSink::ahead(std::int64_t first, std::span<const double> block,
                      std::span<std::byte>) const {
    double peak = 0;
    for (double x : block) peak = std::max(peak, std::fabs(x));
    for (double seen = peak_.load(); peak > seen && !peak_.compare_exchange_weak(seen, peak);) {
    }
    if (!work_) return;
    const auto ch = static_cast<std::size_t>(channels_);
    work_->put(first, static_cast<std::int64_t>(block.size() / ch),
               [&](std::int64_t at, std::span<double> to) {
                   std::memcpy(to.data(), block.data() + static_cast<std::size_t>(at - first) * ch,
                               to.size_bytes());
               });
}

void MeterSink::write(std::int64_t, std::span<const double> block, std::span<const std::byte>) {
    written_ += static_cast<std::int64_t>(block.size() / static_cast<std::size_t>(channels_));
}

void MeterSink::finish() {
    if (written_ != total_) throw Error(short_take_text(written_, total_));
    if (work_) work_->finish();
    work_.reset();
    const double peak = peak_.load();
    loudness_ = TakeLoudness{joined_integrated_lufs(sample_rate_, stretches_),
                             peak > 0 ? 20 * std::log10(peak) : -HUGE_VAL};
    stretches_.clear();
}

void MeterSink::abandon() noexcept {
    work_.reset();
    stretches_.clear();
}

}  // namespace quorvane
