#pragma once

#include "render_plan.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

struct sf_private_tag;

namespace quorvane {

// A mono WAV file that appears at its path only when committed. It is written to a fresh temporary
// file beside the target (so the final rename stays within one file system) with the permissions a
// newly created file would get, and renamed over the target by commit(). Destroyed without commit,
// it removes the temporary file and leaves whatever was at the path untouched. Samples go to
// libsndfile as 64-bit reals with +-1.0 as full scale; libsndfile converts them to the format.
class WavOutput {
public:
    WavOutput(const std::string& path, std::int64_t sr, SampleFormat format);
    ~WavOutput();
    WavOutput(const WavOutput&) = delete;
    WavOutput& operator=(const WavOutput&) = delete;

    void write(std::span<const double> samples);
    void commit();

    struct BufferedFile;  // libsndfile's output, gathered into large writes

private:
    [[noreturn]] void fail(const std::string& reason) const;

    std::string path_;
    std::string temp_path_;
    std::unique_ptr<BufferedFile> out_;
    sf_private_tag* file_ = nullptr;
    bool committed_ = false;
};

}  // namespace quorvane
