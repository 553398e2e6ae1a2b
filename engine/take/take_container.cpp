#include "take_container.h"

#include "base/excerpt.h"

#include <cctype>

namespace quorvane {

TakeContainer take_container_for(std::string_view path) {
    return path.ends_with(".flac") ? TakeContainer::flac : TakeContainer::wav;
}

std::optional<std::string> extension_case_note(std::string_view typed, std::string_view path) {
    if (typed == path) return std::nullopt;
    const std::size_t dot = typed.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    std::string extension(typed.substr(dot));
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".wav" && extension != ".flac") return std::nullopt;
    const bool flac = take_container_for(path) == TakeContainer::flac;
    return quoted_name(typed) + " is written as " + quoted_name(path) + ", a " +
           (flac ? "FLAC" : "WAV") +
           " file: a name keeps its extension only when it is \".wav\" or \".flac\" in small "
           "letters";
}

SampleFormat file_sample_format(TakeContainer container, SampleFormat take_format) {
    if (container == TakeContainer::flac && take_format == SampleFormat::float32)
        return SampleFormat::pcm24;
    return take_format;
}

}  // namespace quorvane
