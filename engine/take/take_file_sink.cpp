#include "take_file_sink.h"

#include "flac_sink.h"
#include "wav_sink.h"

namespace quorvane {
namespace {

std::unique_ptr<TakeSink> file_sink(TakeContainer container, const std::string& path,
                                    const std::string& patch_card) {
    if (container == TakeContainer::flac) return std::make_unique<FlacSink>(path, patch_card);
    return std::make_unique<WavSink>(path, patch_card);
}

}  // namespace

TakeFileSink::TakeFileSink(const std::string& path, const std::string& patch_card)
    : container_(take_container_for(path)), file_(file_sink(container_, path, patch_card)) {}

TakeFileSink::~TakeFileSink() = default;

void TakeFileSink::finish() {
    file_->finish();
    committed_ = true;
}

}  // namespace quorvane
