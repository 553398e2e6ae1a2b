// A stereo take's sides as a listener hears them: a layer at one edge of the field is heard on
// that side only, the side the seed gives it, by the angle sums and by the direct sines alike.

#include "engine/render_support.h"

#include "analysis/render_drone.h"
#include "take_value/take.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using namespace quorvane;
using quorvane::test::read_wav;
using quorvane::test::ScratchFolder;
using quorvane::test::short_patch;

enum class Side { left, right };

// The power of each side of a two-channel file's frames.
struct SidePowers {
    double left = 0;
    double right = 0;
};

SidePowers side_powers(const std::string& path) {
    const quorvane::test::WavContents wav = read_wav(path);
    EXPECT_EQ(wav.info.channels, 2) << path;
    SidePowers p;
    for (std::size_t i = 0; i + 1 < wav.samples.size(); i += 2) {
        p.left += wav.samples[i] * wav.samples[i];
        p.right += wav.samples[i + 1] * wav.samples[i + 1];
    }
    return p;
}

// One layer at full width stands at an edge: its side carries it and the main tone, the
// other side the main tone alone. Which edge is the seed's: these seeds give these sides in
// every build, whether the layer's sine comes from the angle sums or, for angles beyond them (a
// detune only a hand-made card can give), directly.
TEST(StereoSides, AnEdgeLayerIsHeardOnTheSideItsSeedGivesIt) {
    const struct {
        std::uint64_t seed;
        Side side;
    } seeds[] = {{1, Side::right}, {2, Side::left}, {3, Side::right}, {4, Side::left},
                 {7, Side::left}, {11, Side::left}};
    const struct {
        const char* name;
        double detune;
    } ways[] = {{"by angle sums", 3}, {"by direct sines", 1e30}};
    ScratchFolder folder;
    for (const auto& way : ways) {
        for (const auto& row : seeds) {
            SCOPED_TRACE(std::string(way.name) + ", seed " + std::to_string(row.seed));
            const std::string path = folder.file("take.wav");
            const ParamSet patch = short_patch({{PatchKey::num_layers, 1},
                                                {PatchKey::layer_amp, 10},
                                                {PatchKey::layer_detune, way.detune},
                                                {PatchKey::glitch_chance, 0}});
            render_drone(Take{patch, row.seed, {}, 100}, path);
            const SidePowers p = side_powers(path);
            const double near = row.side == Side::left ? p.left : p.right;
            const double far = row.side == Side::left ? p.right : p.left;
            // The layer's power, half the main tone's here, on its side alone.
            EXPECT_GT(near, 1.3 * far) << "left " << p.left << ", right " << p.right;
        }
    }
}

}  // namespace
