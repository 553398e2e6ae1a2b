/*
 * Passes a take on to one inner sink, chosen by the path's extension at construction. On begin it
 * adds the later parts' patch cards to the format, and on finish it marks the file committed only
 * once the inner sink's finish has returned, so a throw there leaves the mark unset.
 */
#include "take_file_sink.h"

#include "base/error.h"
#include "flac_sink.h"
#include "preview_sink.h"
#include "wav_sink.h"

namespace quorvane {
namespace {

// The quality reaches a preview only; WAV and FLAC ignore it.
std::unique_ptr<TakeSink> file_sink(TakeContainer container, const std::string& path,
                                    const std::string& patch_card,
                                    std::optional<double> quality) {
    if (container == TakeContainer::flac) return std::make_unique<FlacSink>(path, patch_card);
    if (is_preview(container))
        return std::make_unique<PreviewSink>(path, patch_card, container, quality);
    return std::make_unique<WavSink>(path, patch_card);
}

}  // namespace

// file_ is built from container_, so the class must declare container_ first.
TakeFileSink::TakeFileSink(const std::string& path, const std::string& patch_card,
                           std::vector<std::string> later_cards, std::optional<double> quality)
    : container_(take_container_for(path)),
      file_(file_sink(container_, path, patch_card, quality)),
      later_cards_(std::move(later_cards)),
      records_(!patch_card.empty()) {}

void TakeFileSink::begin(const TakeFormat& format) {
    if (!records_) {  // a file that records no patch records no piece either
        file_->begin(format);
        return;
    }
    // Cards and later parts are paired by index, so a mismatch throws before the inner sink
    // begins.
    if (format.piece.then.size() != later_cards_.size())
        throw Error("the piece has " + std::to_string(format.piece.then.size()) +
                    " later parts, but its file was given " + std::to_string(later_cards_.size()) +
                    " cards for them");
    // The copy lives only for this call, so the inner sink must not keep a reference to it.
    TakeFormat recorded = format;
    for (std::size_t p = 0; p < later_cards_.size(); ++p)
        recorded.piece.then[p].patch_card = later_cards_[p];
    file_->begin(recorded);
}

TakeFileSink::~TakeFileSink() = default;

void TakeFileSink::finish() {
    file_->finish();
    committed_ = true;
}

}  // namespace quorvane
