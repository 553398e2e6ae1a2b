#include "take_file_sink.h"

#include "flac_sink.h"
#include "preview_sink.h"
#include "wav_sink.h"

namespace quorvane {
namespace {

std::unique_ptr<TakeSink> file_sink(TakeContainer container, const std::string& path,
                                    const std::string& patch_card,
                                    std::optional<double> quality) {
    if (container == TakeContainer::flac) return std::make_unique<FlacSink>(path, patch_card);
    if (is_preview(container))
        return std::make_unique<PreviewSink>(path, patch_card, container, quality);
    return std::make_unique<WavSink>(path, patch_card);
}

}  // namespace

TakeFileSink::TakeFileSink(const std::string& path, const std::string& patch_card,
                           std::optional<double> quality)
    : container_(take_container_for(path)),
      file_(file_sink(container_, path, patch_card, quality)) {}

TakeFileSink::~TakeFileSink() = default;

void TakeFileSink::finish() {
    file_->finish();
    committed_ = true;
}

}  // namespace quorvane
