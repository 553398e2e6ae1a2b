#pragma once

#include "flow/take_sink.h"
#include "take_container.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// The take's file as a sink of the take flow, in the container its name chooses
// (take_container.h): a WavSink, a FlacSink, or a PreviewSink for a lossy preview. Every route
// that writes a file takes this one.
class TakeFileSink : public TakeSink {
public:
    // `patch_card`: the patch as its card is written, recorded with the seed, the ends and the
    // stereo width so that the take can be loaded and made again; empty: the file records no
    // patch. `later_cards`: for a piece, the card of each later part in order, recorded beside
    // the first; as many as the take's format tells (Error in begin otherwise). `quality`: a
    // preview's, from 0 to 1 (nothing: its container's default); a take's own containers have
    // none and pass it by.
    TakeFileSink(const std::string& path, const std::string& patch_card,
                 std::vector<std::string> later_cards = {},
                 std::optional<double> quality = std::nullopt);
    ~TakeFileSink() override;

    void begin(const TakeFormat& format) override;
    void prepared(const PreparedTake& take) override { file_->prepared(take); }
    std::size_t ahead_bytes(std::size_t samples) const override {
        return file_->ahead_bytes(samples);
    }
    void ahead(std::int64_t first, std::span<const double> block,
               std::span<std::byte> room) const override {
        file_->ahead(first, block, room);
    }
    void write(std::int64_t first, std::span<const double> block,
               std::span<const std::byte> ahead) override {
        file_->write(first, block, ahead);
    }
    void finish() override;
    void abandon() noexcept override { file_->abandon(); }

    TakeContainer container() const { return container_; }
    // The file is complete and in place.
    bool committed() const { return committed_; }

private:
    TakeContainer container_;
    std::unique_ptr<TakeSink> file_;
    bool committed_ = false;
    std::vector<std::string> later_cards_;
    bool records_ = false;
};

}  // namespace quorvane
