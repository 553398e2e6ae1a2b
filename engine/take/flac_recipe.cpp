#include "flac_recipe.h"

#include "base/error.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace quorvane {
namespace {

const char* const no_recipe = "a FLAC file without a Quorvane patch and seed";

// One read of a stream's metadata (the samples are never decoded): the bytes it reads when they
// are in memory, and the comments found.
struct Reading {
    std::string_view bytes;
    std::size_t at = 0;
    std::optional<std::string> software;
    std::vector<std::string> recipes;
    int channels = 0;  // STREAMINFO's, which every stream has first
    bool error = false;  // libFLAC found the stream damaged on the way
};

struct DecoderDeleter {
    void operator()(FLAC__StreamDecoder* d) const { FLAC__stream_decoder_delete(d); }
};
using Decoder = std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter>;

// The value of a comment "NAME=value" when its name is `name` (names are case-insensitive).
std::optional<std::string> value_of(const FLAC__StreamMetadata_VorbisComment_Entry& entry,
                                    const char* name) {
    const auto length = static_cast<std::uint32_t>(std::strlen(name));
    if (!FLAC__metadata_object_vorbiscomment_entry_matches(entry, name, length))
        return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(entry.entry);
    return std::string(text + length + 1, entry.length - length - 1);
}

void on_metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* user) {
    Reading& found = *static_cast<Reading*>(user);
    if (block->type == FLAC__METADATA_TYPE_STREAMINFO)
        found.channels = static_cast<int>(block->data.stream_info.channels);
    if (block->type != FLAC__METADATA_TYPE_VORBIS_COMMENT) return;
    const FLAC__StreamMetadata_VorbisComment& tags = block->data.vorbis_comment;
    for (std::uint32_t i = 0; i < tags.num_comments; ++i) {
        const FLAC__StreamMetadata_VorbisComment_Entry& entry = tags.comments[i];
        if (auto software = value_of(entry, flac_software_tag); software && !found.software)
            found.software = std::move(software);
        if (auto recipe = value_of(entry, flac_recipe_tag))
            found.recipes.push_back(std::move(*recipe));
    }
}

void on_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* user) {
    Reading& found = *static_cast<Reading*>(user);
    static_cast<void>(status);  // all the same to a reader of the header: damaged
    found.error = true;
}

FLAC__StreamDecoderWriteStatus on_frame(const FLAC__StreamDecoder*, const FLAC__Frame*,
                                        const FLAC__int32* const[], void*) {
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;  // never reached: metadata only
}

FLAC__StreamDecoderReadStatus on_read(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                      size_t* bytes, void* user) {
    Reading& m = *static_cast<Reading*>(user);
    const std::size_t n = std::min(*bytes, m.bytes.size() - m.at);
    std::memcpy(buffer, m.bytes.data() + m.at, n);
    m.at += n;
    *bytes = n;
    return n == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                  : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

Decoder new_decoder() {
    Decoder decoder(FLAC__stream_decoder_new());
    if (!decoder) throw std::bad_alloc();
    FLAC__stream_decoder_set_metadata_respond(decoder.get(), FLAC__METADATA_TYPE_VORBIS_COMMENT);
    return decoder;
}

[[noreturn]] void unreadable(const std::string& why) {
    throw Error("cannot be read as a FLAC file: " + why);
}

// Reads the stream's metadata, then hands its recipe to the checks every take's recipe passes.
TakeRecipe recipe_of(FLAC__StreamDecoder* decoder, FLAC__StreamDecoderInitStatus init,
                     const Reading& found) {
    if (init == FLAC__STREAM_DECODER_INIT_STATUS_ERROR_OPENING_FILE)
        unreadable(std::string(std::strerror(errno)) + ".");
    if (init != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        unreadable(std::string("libFLAC: ") + FLAC__StreamDecoderInitStatusString[init] + ".");
    const bool read = FLAC__stream_decoder_process_until_end_of_metadata(decoder);
    if (found.error) unreadable("its header is damaged.");
    if (FLAC__stream_decoder_get_state(decoder) == FLAC__STREAM_DECODER_END_OF_STREAM)
        unreadable("it ends within its header.");
    if (!read)
        unreadable(std::string("libFLAC: ") +
                   FLAC__stream_decoder_get_resolved_state_string(decoder) + ".");
    if (found.recipes.empty()) throw Error(no_recipe);
    if (found.recipes.size() > 1)
        throw Error("its recorded patch or seed was altered (it holds two recipes)");
    TakeRecipe recipe = take_recipe_of_text(found.recipes.front());
    recipe.software = found.software.value_or(std::string());
    check_take_channels(recipe, found.channels);
    return recipe;
}

}  // namespace

bool looks_like_flac(std::string_view first_bytes) { return first_bytes.starts_with("fLaC"); }

TakeRecipe read_flac_take_recipe(const std::string& path) {
    const Decoder decoder = new_decoder();
    Reading found;
    const FLAC__StreamDecoderInitStatus init = FLAC__stream_decoder_init_file(
        decoder.get(), path.c_str(), on_frame, on_metadata, on_error, &found);
    return recipe_of(decoder.get(), init, found);
}

TakeRecipe flac_take_recipe_of_bytes(std::string_view bytes) {
    const Decoder decoder = new_decoder();
    Reading found;
    found.bytes = bytes;
    const FLAC__StreamDecoderInitStatus init = FLAC__stream_decoder_init_stream(
        decoder.get(), on_read, nullptr, nullptr, nullptr, nullptr, on_frame, on_metadata,
        on_error, &found);
    return recipe_of(decoder.get(), init, found);
}

}  // namespace quorvane
