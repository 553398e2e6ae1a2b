#pragma once

#include "params/error.h"
#include "params/param_set.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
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
    // When set and raised, the render stops soon with RenderCancelled and leaves no file.
    const std::atomic<bool>* cancel = nullptr;
    unsigned threads = 0;            // 0: one per hardware thread
    std::size_t block_samples = 0;   // 0: the engine's own choice
};

// Thrown by render_drone when RenderControl::cancel was raised.
class RenderCancelled : public Error {
public:
    RenderCancelled() : Error("render cancelled") {}
};

// Renders the drone that `params` describes into a mono WAV file at `output_path` (relative paths
// against the working directory). Reads params, never writes it. The file appears only once the
// whole render has succeeded: a failed or cancelled render leaves no partial file and an existing
// file at the path untouched. Throws Error with a readable text on any failure.
void render_drone(const ParamSet& params, const std::string& output_path,
                  const RenderControl& control = {});

}  // namespace quorvane
