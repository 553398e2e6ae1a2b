#pragma once

#include "files/replacement_file.h"
#include "take_container.h"
#include "take_value/take_ends.h"
#include "take_value/take_piece.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

struct sf_private_tag;

namespace quorvane {

class BufferedFile;

// A lossy preview file (Ogg Vorbis, Ogg Opus or MP3), encoded by libsndfile as its frames come
// and put at its path only when committed (a ReplacementFile), as a take's file is. `rate` is the
// file's own (preview_format.h); `quality` from 0 to 1 as SFC_SET_VBR_ENCODING_QUALITY takes it.
// Frames come interleaved, left first, 64-bit reals with +-1.0 as full scale. Throws Error naming
// the path on any failure: the rate or channels the codec cannot hold, a full disk.
class PreviewOutput {
public:
    PreviewOutput(const std::string& path, TakeContainer container, std::int64_t rate,
                  int channels, double quality);
    ~PreviewOutput();
    PreviewOutput(const PreviewOutput&) = delete;
    PreviewOutput& operator=(const PreviewOutput&) = delete;

    // Records the take's recipe in the preview's tags, the software and the recipe text
    // (take_recipe.h) as libsndfile writes them ahead of the sound: Vorbis comments (SOFTWARE or
    // ENCODER, and COMMENT) in Ogg, an ID3v2 comment in MP3. `take_rate`, the rate the take was
    // made at, goes in an Opus stream's header as its input rate. Before the first write.
    void record_recipe(std::string_view patch_card, std::uint64_t seed, const TakeEnds& ends,
                       double stereo_width, std::int64_t take_rate,
                       const RecordedPiece& piece = {});
    void write(std::span<const double> samples);
    void commit();

private:
    void check_written(std::int64_t wanted, std::int64_t written);

    ReplacementFile file_;
    std::unique_ptr<BufferedFile> out_;  // libsndfile's output, gathered into large writes
    sf_private_tag* sound_ = nullptr;    // libsndfile's handle
    TakeContainer container_;
    int channels_;
};

}  // namespace quorvane
