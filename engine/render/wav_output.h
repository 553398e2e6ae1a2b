#pragma once

#include "files/replacement_file.h"
#include "render_plan.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

struct sf_private_tag;

namespace quorvane {

// A mono WAV file that appears at its path only when committed (a ReplacementFile). Destroyed
// without commit, it leaves whatever was at the path untouched. Samples go to
// libsndfile as 64-bit reals with +-1.0 as full scale; libsndfile converts them to the format.
class WavOutput {
public:
    WavOutput(const std::string& path, std::int64_t sr, SampleFormat format);
    ~WavOutput();
    WavOutput(const WavOutput&) = delete;
    WavOutput& operator=(const WavOutput&) = delete;

    // Records the take's recipe (take_recipe.h) in the file's header; before the first write.
    void record_recipe(std::string_view patch_card, std::uint64_t seed);
    void write(std::span<const double> samples);
    void commit();

    struct BufferedFile;  // libsndfile's output, gathered into large writes

private:
    ReplacementFile file_;
    std::unique_ptr<BufferedFile> out_;
    sf_private_tag* sound_ = nullptr;  // libsndfile's handle
    bool committed_ = false;
};

}  // namespace quorvane
