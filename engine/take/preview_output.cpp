#include "preview_output.h"

#include "buffered_file.h"
#include "sndfile_io.h"
#include "take_recipe.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

namespace quorvane {
namespace {

int sndfile_format(TakeContainer container) {
    switch (container) {
        case TakeContainer::ogg_opus:
            return SF_FORMAT_OGG | SF_FORMAT_OPUS;
        case TakeContainer::mp3:
            return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
        default:
            return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    }
}

}  // namespace

PreviewOutput::PreviewOutput(const std::string& path, TakeContainer container, std::int64_t rate,
                             int channels, double quality)
    : file_(path),
      out_(std::make_unique<BufferedFile>(file_.fd())),
      container_(container),
      channels_(channels) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = channels;
    info.format = sndfile_format(container);
    SF_VIRTUAL_IO io = buffered_file_io();
    sound_ = sf_open_virtual(&io, SFM_WRITE, &info, out_.get());
    if (sound_ == nullptr) file_.fail(sf_strerror(nullptr));
    // LAME's variable rate runs from -V 0 to -V 9.999, which libsndfile reaches as 1 - Q: the
    // smallest MP3 is held just inside it.
    if (container == TakeContainer::mp3) quality = std::max(quality, 0.0001);
    if (sf_command(sound_, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality) != SF_TRUE)
        file_.fail(sf_strerror(sound_));
    if (container == TakeContainer::mp3) {
        // LAME's own default is a constant 128 kbit/s; a variable rate spends its bits where the
        // sound needs them. Set after the quality, which libsndfile then reads as -V.
        int mode = SF_BITRATE_MODE_VARIABLE;
        if (sf_command(sound_, SFC_SET_BITRATE_MODE, &mode, sizeof mode) != SF_TRUE)
            file_.fail(sf_strerror(sound_));
    }
}

PreviewOutput::~PreviewOutput() {
    if (sound_ != nullptr) sf_close(sound_);  // the ReplacementFile then removes what was written
}

void PreviewOutput::record_recipe(std::string_view patch_card, std::uint64_t seed,
                                  const TakeEnds& ends, double stereo_width,
                                  std::int64_t take_rate, const RecordedPiece& piece) {
    if (patch_card.empty()) return;
    check_recordable(patch_card);
    // libsndfile writes a fixed set of tags in each of these containers, and none of a name of
    // our own: the recipe takes the place of the players' comment that a WAV or FLAC take
    // shortens it to for people (it reads well enough for them too). libsndfile 1.2.0 writes
    // no software tag in MP3, where LAME names itself instead.
    const std::string recipe = recipe_chunk_text(patch_card, seed, ends, stereo_width, piece);
    if (sf_set_string(sound_, SF_STR_SOFTWARE, take_software().c_str()) != 0 ||
        sf_set_string(sound_, SF_STR_COMMENT, recipe.c_str()) != 0)
        file_.fail(sf_strerror(sound_));
    int input_rate = static_cast<int>(take_rate);
    if (container_ == TakeContainer::ogg_opus &&
        sf_command(sound_, SFC_SET_ORIGINAL_SAMPLERATE, &input_rate, sizeof input_rate) != SF_TRUE)
        file_.fail(sf_strerror(sound_));
}

void PreviewOutput::write(std::span<const double> samples) {
    const auto frames =
        static_cast<sf_count_t>(samples.size() / static_cast<std::size_t>(channels_));
    check_written(frames, sf_writef_double(sound_, samples.data(), frames));
}

void PreviewOutput::check_written(std::int64_t wanted, std::int64_t written) {
    if (written != wanted || out_->error() != 0)
        file_.fail(out_->error() != 0 ? std::string(std::strerror(out_->error())) + "."
                                      : sf_strerror(sound_));
}

void PreviewOutput::commit() {
    const int closed = sf_close(sound_);  // flushes the encoder, completes the file's headers
    sound_ = nullptr;
    const bool flushed = out_->flush();
    if (closed != 0 || !flushed || out_->error() != 0)
        file_.fail(out_->error() != 0 ? std::string(std::strerror(out_->error())) + "."
                                      : sf_error_number(closed));
    file_.commit();
}

}  // namespace quorvane
