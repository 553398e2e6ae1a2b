/*
 * Chooses a take's container from its file name and answers what follows from that choice: its
 * name, whether it is a preview, its sample format. One extension table serves the choice, the
 * check for an extension typed in other letters and the list in that note, so a new row reaches
 * all three.
 */
#include "take_container.h"

#include "base/excerpt.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace quorvane {
namespace {

constexpr std::array<std::pair<std::string_view, TakeContainer>, 5> extensions{{
    {".wav", TakeContainer::wav},
    {".flac", TakeContainer::flac},
    {".ogg", TakeContainer::ogg_vorbis},
    {".opus", TakeContainer::ogg_opus},
    {".mp3", TakeContainer::mp3},
}};

}  // namespace

TakeContainer take_container_for(std::string_view path) {
    for (const auto& [extension, container] : extensions)
        if (path.ends_with(extension)) return container;
    return TakeContainer::wav;
}

bool is_preview(TakeContainer container) {
    // Defined by exclusion: a container added to the enumeration counts as a preview until it is
    // named here.
    return container != TakeContainer::wav && container != TakeContainer::flac;
}

std::string_view container_name(TakeContainer container) {
    switch (container) {
        case TakeContainer::wav:
            return "WAV";
        case TakeContainer::flac:
            return "FLAC";
        case TakeContainer::ogg_vorbis:
            return "Ogg Vorbis";
        case TakeContainer::ogg_opus:
            return "Ogg Opus";
        case TakeContainer::mp3:
            return "MP3";
    }
    // The switch has no default, so a compiler can warn of a missing enumerator; only a value
    // outside the enumeration gets here.
    return "WAV";
}

// Any difference between the two names counts, so both must come in the same form. "a.FLAC"
// written as "a.FLAC.wav" gives the note; "a.txt" written as "a.txt.wav" gives none, its extension
// not being in the table.
std::optional<std::string> extension_case_note(std::string_view typed, std::string_view path) {
    if (typed == path) return std::nullopt;
    const std::size_t dot = typed.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    std::string extension(typed.substr(dot));
    // tolower is undefined for negative values other than EOF, hence the cast first.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool known = std::any_of(extensions.begin(), extensions.end(),
                                   [&](const auto& e) { return e.first == extension; });
    if (!known) return std::nullopt;
    std::string listed;
    for (std::size_t i = 0; i < extensions.size(); ++i) {
        if (i > 0) listed += i + 1 == extensions.size() ? " or " : ", ";
        listed.append("\"").append(extensions[i].first).append("\"");
    }
    return quoted_name(typed) + " is written as " + quoted_name(path) + ", a " +
           std::string(container_name(take_container_for(path))) +
           " file: a name keeps its extension only when it is " + listed + " in small letters";
}

SampleFormat file_sample_format(TakeContainer container, SampleFormat take_format) {
    if (container == TakeContainer::flac && take_format == SampleFormat::float32)
        return SampleFormat::pcm24;
    return take_format;
}

}  // namespace quorvane
