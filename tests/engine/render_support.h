#pragma once

// Helpers for render tests: a fresh folder per test and reading a WAV file back.

#include "analysis/render_drone.h"
#include "flow/take_sink.h"
#include "params/param_set.h"
#include "prepare/render_control.h"
#include "render/wander.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quorvane::test {

// A sink that hands every block of a take to a function, as the flow hands them on.
class BlockSink : public TakeSink {
public:
    using Blocks = std::function<void(std::int64_t first, std::span<const double> samples)>;
    explicit BlockSink(Blocks blocks) : blocks_(std::move(blocks)) {}
    void begin(const TakeFormat&) override {}
    void write(std::int64_t first, std::span<const double> block,
               std::span<const std::byte>) override {
        blocks_(first, block);
    }

private:
    Blocks blocks_;
};

// A new empty folder under the system's temporary folder, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quorvane-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            found.push_back(entry.path().filename().string());
        return found;
    }

private:
    std::filesystem::path path_;
};

struct WavContents {
    SF_INFO info{};
    std::vector<double> samples;  // as libsndfile reads them back, +-1.0 full scale
};

inline WavContents read_wav(const std::string& path) {
    WavContents wav;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &wav.info);
    if (file == nullptr) return wav;
    wav.samples.resize(static_cast<std::size_t>(wav.info.frames * wav.info.channels));
    sf_read_double(file, wav.samples.data(), static_cast<sf_count_t>(wav.samples.size()));
    sf_close(file);
    return wav;
}

// The wander as its plain definition makes it: the running sum of the draws one addition after
// another, its extremes, and its mean only to its own rounding (the summation order of the mean is
// the renderer's choice).
struct PlainWander {
    std::vector<float> sums;
    float mean = 0.0f;
    float divisor = 0.0f;
    float at(std::int64_t n, float amount) const {
        return ((sums[static_cast<std::size_t>(n)] - mean) / divisor) * amount;
    }
};

inline PlainWander plain_wander(std::uint64_t seed, std::int64_t total) {
    PlainWander w;
    w.sums.resize(static_cast<std::size_t>(total));
    wander_normals(seed, 0, w.sums);
    float sum = 0.0f;
    double all = 0.0;
    for (std::size_t n = 0; n < w.sums.size(); ++n) {
        w.sums[n] = sum = n == 0 ? w.sums[0] : sum + w.sums[n];
        all += sum;
    }
    w.mean = static_cast<float>(all / static_cast<double>(total));
    // The largest magnitude of every S[n] - mean, in 32-bit, + 1e-12 formed in 32-bit.
    float largest = 0.0f;
    for (const float s : w.sums) largest = std::max(largest, std::fabs(s - w.mean));
    w.divisor = largest + static_cast<float>(1e-12);
    return w;
}

// A short, quick patch: 1 minute at 1000 samples per second (60000 samples) unless changed.
// Ways to split a render's work (threads, samples a block) that must never change a sample: uneven
// blocks, a prime, tiny blocks on one thread, and blocks larger than the take.
struct WorkSplit {
    unsigned threads;
    std::size_t block;
};
inline constexpr WorkSplit work_splits[] = {{2, 1000}, {3, 4097}, {1, 7}, {2, 65536 * 2}};

// The work of a take split so: `threads` threads (0: one per processor), blocks of `block`
// samples (0: the engine's own length).
inline RenderControl work(unsigned threads, std::size_t block) {
    RenderControl control;
    control.threads = threads;
    control.block_samples = block;
    return control;
}

// The route of a take's file that records `card` in it, and nothing more.
inline FileRoute card_route(std::string card) { return FileRoute{std::move(card), false, {}}; }

inline ParamSet short_patch(std::vector<std::pair<PatchKey, Value>> changes = {}) {
    ParamSet p;
    p.set(PatchKey::duration_minutes, 1);
    p.set(PatchKey::sample_rate_switch, "1000");
    for (auto& [key, value] : changes) p.set(key, std::move(value));
    return p;
}

}  // namespace quorvane::test
