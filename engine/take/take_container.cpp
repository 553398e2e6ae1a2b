#include "take_container.h"

namespace quorvane {

TakeContainer take_container_for(std::string_view path) {
    return path.ends_with(".flac") ? TakeContainer::flac : TakeContainer::wav;
}

SampleFormat file_sample_format(TakeContainer container, SampleFormat take_format) {
    if (container == TakeContainer::flac && take_format == SampleFormat::float32)
        return SampleFormat::pcm24;
    return take_format;
}

}  // namespace quorvane
