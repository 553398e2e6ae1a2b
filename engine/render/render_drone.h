#pragma once

#include "params/error.h"
#include "params/param_set.h"
#include "render_plan.h"
#include "take/take_ends.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace quorvane {

// How a render is run; none of it changes a sample except the seed.
struct RenderControl {
    // Without a seed each render draws a fresh one from the operating system's entropy source.
    // The same seed and parameter set give the same samples, whatever the threads or block size.
    std::optional<std::uint64_t> seed;
    // Called now and then with the fraction done (0 to 1), from the thread that called
    // render_drone. Keep it cheap.
    std::function<void(double)> on_progress;
    // Called with every block of final samples (after the peak limit, before the file's own
    // conversion) as it is written, in order, from the thread that called render_drone: `first` is
    // the index of the block's first sample. For measurements made while the file is written.
    std::function<void(std::int64_t first, std::span<const double> samples)> on_samples;
    // When set and raised, the render stops soon with RenderCancelled and leaves no file.
    const std::atomic<bool>* cancel = nullptr;
    // The patch as its card is written: the file records it, with the program's version and the
    // seed, so that the take can be loaded and made again. Empty: the file records no patch.
    std::string patch_card;
    // How the take begins and ends (fades, a seamless loop); recorded with the card. None: the
    // drone's samples as they are. Ends that do not fit the take fail the render before any work.
    TakeEnds ends;
    unsigned threads = 0;            // 0: one per hardware thread
    std::size_t block_samples = 0;   // 0: the engine's own choice
};

// A fresh seed from the operating system's entropy source, as a render without a seed draws one.
std::uint64_t entropy_seed();

// Thrown by render_drone when RenderControl::cancel was raised.
class RenderCancelled : public Cancelled {
public:
    RenderCancelled() : Cancelled("render cancelled") {}
};

// What a finished render was: enough to make it again (with the same parameter set) and to
// describe the file.
struct RenderSummary {
    std::uint64_t seed = 0;
    std::int64_t sample_rate = 0;
    std::int64_t total_samples = 0;
    SampleFormat format = SampleFormat::float32;
};

// Renders the drone that `params` describes into a mono WAV file at `output_path` (relative paths
// against the working directory), with control's ends. The take always has the plan's length. Reads params, never writes it. The file appears only once the
// whole render has succeeded: a failed or cancelled render leaves no partial file and an existing
// file at the path untouched. Throws Error with a readable text on any failure.
RenderSummary render_drone(const ParamSet& params, const std::string& output_path,
                           const RenderControl& control = {});

}  // namespace quorvane
