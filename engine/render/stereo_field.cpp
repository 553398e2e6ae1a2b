#include "stereo_field.h"

#include "kernels/vector_math.h"
#include "render_draws.h"

#include <numbers>

namespace quorvane {

std::vector<LayerGains> layer_gains(std::uint64_t seed, std::int64_t layers,
                                    double width_percent) {
    if (!(width_percent > 0)) return {};
    const double width = width_percent / 100.0;
    const bool first_right = (draw_words(seed, DrawStream::stereo_field, 0)[0] & 1u) != 0;
    std::vector<LayerGains> gains(static_cast<std::size_t>(layers > 0 ? layers : 0));
    for (std::int64_t l = 0; l < layers; ++l) {
        const double along =
            layers > 1 ? static_cast<double>(l) / static_cast<double>(layers - 1) : 0.0;
        double p = -width + 2.0 * width * along;
        if (first_right) p = -p;
        if (p == 0) continue;  // the centre: the mono take's level, exactly
        // The vector maths' sine and cosine, which give the same bits on every processor.
        const SineCosine sc = sine_cosine(std::numbers::pi / 4.0 * (1.0 + p));
        gains[static_cast<std::size_t>(l)] =
            LayerGains{std::numbers::sqrt2 * sc.cos, std::numbers::sqrt2 * sc.sin};
    }
    return gains;
}

}  // namespace quorvane
