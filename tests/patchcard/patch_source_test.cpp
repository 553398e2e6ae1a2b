#include "patchcard/patch_source.h"

#include "controls/panel_params.h"
#include "engine/render_support.h"
#include "support/scratch_folder.h"
#include "params/error.h"
#include "patchcard/apply_card.h"
#include "patchcard/card_reader.h"
#include "patchcard/card_writer.h"
#include "render/render_drone.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

using namespace quorvane;
using test::read_wav;
using test::ScratchFolder;

// A patch the way the panel holds it after the user turned a few knobs: 1 minute at 1000 samples
// per second, so that a render is quick.
ParamSet moved_patch() {
    ParamSet p = controls::panel_start_params();
    p.set(PatchKey::duration_minutes, 1);
    p.set(PatchKey::sample_rate_switch, "1000");
    p.set(PatchKey::glitch_chance, 7);
    p.set(PatchKey::bit_depth, "12");
    return p;
}

RenderSummary render_take_of(const ParamSet& params, const std::string& path,
                             std::optional<std::uint64_t> seed = std::nullopt) {
    RenderControl control;
    control.seed = seed;
    control.patch_card = patchcard::patch_card_text(params);
    return render_drone(params, path, control);
}

// Render, load the take as the panel and the command line do, render again: the same samples.
TEST(PatchSource, TakeRoundTripGivesTheSameSamples) {
    ScratchFolder dir;
    const ParamSet patch = moved_patch();
    const RenderSummary first = render_take_of(patch, dir.file("first.wav"));

    const patchcard::AppliedCard applied =
        patchcard::apply_card_file(controls::panel_start_params(), dir.file("first.wav"));
    ASSERT_EQ(applied.seed, first.seed);
    const ParamSet& loaded = applied.params;
    EXPECT_TRUE(loaded == patch);
    EXPECT_EQ(patchcard::patch_card_text(loaded), patchcard::patch_card_text(patch));

    render_take_of(loaded, dir.file("again.wav"), applied.seed);
    const test::WavContents a = read_wav(dir.file("first.wav"));
    const test::WavContents b = read_wav(dir.file("again.wav"));
    ASSERT_EQ(a.samples.size(), 60000u);
    EXPECT_EQ(a.samples, b.samples);
}

TEST(PatchSource, RecognisedByContentWhateverTheName) {
    ScratchFolder dir;
    render_take_of(moved_patch(), dir.file("take.patchcard.json"), 11);
    patchcard::save_patch_card(moved_patch(), dir.file("card.wav"));

    const patchcard::PatchSource take =
        patchcard::read_patch_source(dir.file("take.patchcard.json"));
    EXPECT_EQ(take.seed, 11u);
    const patchcard::PatchSource card = patchcard::read_patch_source(dir.file("card.wav"));
    EXPECT_EQ(card.seed, std::nullopt);
    EXPECT_EQ(card.card, take.card);
    EXPECT_EQ(card.card, patchcard::read_patch_card(dir.file("card.wav")));
}

TEST(PatchSource, FromStandardInput) {
    ScratchFolder dir;
    render_take_of(moved_patch(), dir.file("take.wav"), 12);
    patchcard::save_patch_card(moved_patch(), dir.file("card.json"));
    for (const char* name : {"take.wav", "card.json"}) {
        const int fd = ::open(dir.file(name).c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        const patchcard::PatchSource source = patchcard::read_patch_source_fd(fd, "standard input");
        ::close(fd);
        EXPECT_EQ(source.seed, std::string(name) == "take.wav" ? std::optional<std::uint64_t>(12)
                                                               : std::nullopt);
        EXPECT_EQ(source.card, patchcard::read_patch_card(dir.file("card.json")));
    }
    // A take cut short after its header still gives its recipe.
    const std::string bytes = quorvane::testing_support::read_file(dir.file("take.wav"));
    const patchcard::PatchSource cut =
        patchcard::patch_source_of_bytes(bytes.substr(0, bytes.find("data") + 100), "cut");
    EXPECT_EQ(cut.seed, 12u);
}

TEST(PatchSource, FailuresSayWhy) {
    ScratchFolder dir;
    // A WAV file without a recipe: rendered without a card.
    RenderControl control;
    control.seed = 1;
    render_drone(moved_patch(), dir.file("bare.wav"), control);
    // A take whose recorded card is no JSON.
    control.patch_card = "{ not json";
    render_drone(moved_patch(), dir.file("odd.wav"), control);

    struct Case {
        std::string path;
        std::string says;
    };
    const std::vector<Case> cases = {
        {dir.file("bare.wav"),
         "\"" + dir.file("bare.wav") + "\": a WAV file without a Quorvane patch and seed"},
        {dir.file("odd.wav"),
         "\"" + dir.file("odd.wav") + "\": the patch it records: not valid JSON"},
        {dir.file("none.json"), "cannot open \"" + dir.file("none.json") + "\""},
    };
    for (const Case& c : cases) {
        try {
            patchcard::read_patch_source(c.path);
            ADD_FAILURE() << c.path;
        } catch (const Error& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with(c.says)) << e.what();
        }
    }
}

}  // namespace
