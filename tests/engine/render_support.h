#pragma once

// Helpers for render tests: a fresh folder per test and reading a WAV file back.

#include "params/param_set.h"

#include <sndfile.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace quorvane::test {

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

// A short, quick patch: 1 minute at 1000 samples per second (60000 samples) unless changed.
inline ParamSet short_patch(std::vector<std::pair<PatchKey, Value>> changes = {}) {
    ParamSet p;
    p.set(PatchKey::duration_minutes, 1);
    p.set(PatchKey::sample_rate_switch, "1000");
    for (auto& [key, value] : changes) p.set(key, std::move(value));
    return p;
}

}  // namespace quorvane::test
