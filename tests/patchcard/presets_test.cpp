#include "patchcard/presets.h"

#include "analysis/meter_sink.h"
#include "analysis/take_report.h"
#include "analysis/render_drone.h"
#include "take/wav_sink.h"
#include "controls/panel_params.h"
#include "engine/render_support.h"
#include "base/error.h"
#include "params/labels.h"
#include "patchcard/apply_card.h"
#include "patchcard/card_reader.h"
#include "patchcard/card_writer.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace quorvane;
namespace fs = std::filesystem;

using testing_support::read_file;

const fs::path shipped = SHIPPED_PRESETS_DIR;

std::vector<std::string> names_of(const std::vector<patchcard::Preset>& presets) {
    std::vector<std::string> names;
    for (const patchcard::Preset& p : presets) names.push_back(p.name);
    return names;
}

// Every shipped preset: an ordinary card exactly as the writer makes it, that loads without a
// complaint and renders its shortest take (one minute on the panel) below full scale. A render
// that is near silence or measures no loudness would be a broken preset, not a quiet one.
TEST(Presets, EveryShippedCardIsTheWritersOwnAndRendersBelowFullScale) {
    const std::vector<patchcard::Preset> presets = patchcard::list_presets(shipped);
    ASSERT_GE(presets.size(), 12u);
    test::ScratchFolder dir;
    for (const patchcard::Preset& preset : presets) {
        SCOPED_TRACE(preset.name);
        const patchcard::AppliedCard applied =
            patchcard::apply_card_file(controls::panel_start_params(), preset.path.string());
        EXPECT_FALSE(applied.seed);
        EXPECT_EQ(read_file(preset.path), patchcard::patch_card_text(applied.params));

        ParamSet shortest = applied.params;
        shortest.set(PatchKey::duration_minutes, 1);
        WavSink file(dir.file(preset.name + ".wav"), "");
        MeterSink meter;
        TakeSink* const sinks[] = {&file, &meter};
        const RenderSummary summary = run_take_flow({shortest, 20, {}}, {}, sinks);
        const TakeResult take{summary, meter.loudness()};
        const double tape = tape_speed_factor(shortest[PatchKey::tape_speed_switch]);
        EXPECT_EQ(take.summary.total_samples,
                  static_cast<std::int64_t>(take.summary.sample_rate * 60 / tape));
        EXPECT_LT(take.loudness.sample_peak_dbfs, 0.0);
        EXPECT_GT(take.loudness.sample_peak_dbfs, -20.0);
        EXPECT_TRUE(std::isfinite(take.loudness.integrated_lufs));
        EXPECT_GT(take.loudness.integrated_lufs, -30.0);
    }
}

// The names are the file names without their extension, lower-case words and hyphens, so that
// they can be typed on a command line as they are listed.
TEST(Presets, NamesAreWordsJoinedByHyphens) {
    for (const patchcard::Preset& preset : patchcard::list_presets(shipped)) {
        EXPECT_EQ(preset.path.filename().string(), preset.name + ".patchcard.json");
        EXPECT_FALSE(preset.name.empty() || preset.name.front() == '-' || preset.name.back() == '-')
            << preset.name;
        EXPECT_EQ(preset.name.find_first_not_of("abcdefghijklmnopqrstuvwxyz-"), std::string::npos)
            << preset.name;
    }
}

// A program in the build tree finds the presets the build copied, as an installed one finds the
// installed ones; the copy holds exactly the shipped cards.
TEST(Presets, TheBuildsProgramsFindTheBuildsCopy) {
#if defined(QUORVANE_PANEL)
    const fs::path programs[] = {QUORVANE_RENDER, QUORVANE_PANEL};
#else
    const fs::path programs[] = {QUORVANE_RENDER};
#endif
    for (const fs::path& program : programs)
        EXPECT_EQ(patchcard::presets_folder_of(program),
                  fs::path(BUILD_PRESETS_DIR).lexically_normal())
            << program;
    const std::vector<patchcard::Preset> copied = patchcard::list_presets(BUILD_PRESETS_DIR);
    const std::vector<patchcard::Preset> sources = patchcard::list_presets(shipped);
    ASSERT_EQ(names_of(copied), names_of(sources));
    for (std::size_t i = 0; i < sources.size(); ++i)
        EXPECT_EQ(read_file(copied[i].path), read_file(sources[i].path)) << sources[i].name;
}

// Only card files named *.patchcard.json in the folder itself count, sorted by name in byte
// order whatever order the folder gives them in: no take or other RIFF file under a card's name
// (it would bring its own seed and ends), no link to a file elsewhere; a link to a card of the
// folder is one. A folder that cannot be read is an error that names it.
TEST(Presets, ListingTakesOnlyCardsInNameOrder) {
    test::ScratchFolder dir;
    test::ScratchFolder elsewhere;
    for (const std::string name : {"zeta.patchcard.json", "alpha-beta.patchcard.json",
                                   "alpha.patchcard.json", "notes.json", ".patchcard.json",
                                   "drone.wav", "card.patchcard.json.bak"})
        std::ofstream(dir.file(name)) << "{}";
    fs::create_directory(dir.file("folder.patchcard.json"));
    render_drone({test::short_patch(), 3, TakeEnds{1, 1, 0}}, dir.file("take.patchcard.json"), {},
                 test::card_route(patchcard::patch_card_text(test::short_patch())));
    std::ofstream(dir.file("rf64.patchcard.json"))
        << std::string("RF64\xff\xff\xff\xffWAVEds64", 16);
    std::ofstream(elsewhere.file("card.patchcard.json")) << "{}";
    fs::create_symlink(elsewhere.file("card.patchcard.json"), dir.file("outside.patchcard.json"));
    fs::create_symlink("alpha.patchcard.json", dir.file("linked.patchcard.json"));
    fs::create_symlink("missing.json", dir.file("dangling.patchcard.json"));

    const std::vector<patchcard::Preset> presets = patchcard::list_presets(dir.path());
    EXPECT_EQ(names_of(presets),
              (std::vector<std::string>{"alpha", "alpha-beta", "linked", "zeta"}));
    EXPECT_EQ(presets[1].path, dir.path() / "alpha-beta.patchcard.json");

    // Loaded, a preset is read as a card only: a take under a preset's name is refused, not
    // loaded with its seed and ends.
    const patchcard::AppliedCard card = patchcard::apply_preset(
        controls::panel_start_params(), {"alpha", dir.path() / "alpha.patchcard.json"});
    EXPECT_FALSE(card.seed);
    EXPECT_FALSE(card.ends);
    try {
        patchcard::apply_preset(controls::panel_start_params(),
                                {"take", dir.path() / "take.patchcard.json"});
        ADD_FAILURE() << "a take was loaded as a preset";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("take.patchcard.json\": "),
                  std::string::npos)
            << e.what();
    }

    try {
        patchcard::list_presets(dir.path() / "missing");
        ADD_FAILURE() << "a missing folder was listed";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("missing"), std::string::npos) << e.what();
    }
}

TEST(Presets, AnUnknownNameIsAnErrorThatListsTheNames) {
    const std::vector<patchcard::Preset> presets = {{"crushed", "/p/crushed.patchcard.json"},
                                                    {"deep-and-still", "/p/d.patchcard.json"}};
    EXPECT_EQ(patchcard::find_preset(presets, "deep-and-still").path, "/p/d.patchcard.json");
    struct Case {
        std::vector<patchcard::Preset> presets;
        std::string name;
        std::string says;
    };
    const std::vector<Case> cases = {
        {presets, "Crushed", "unknown preset 'Crushed'; the presets are: crushed, deep-and-still"},
        {presets, "crushed.patchcard.json",
         "unknown preset 'crushed.patchcard.json'; the presets are: crushed, deep-and-still"},
        {presets, "", "unknown preset ''; the presets are: crushed, deep-and-still"},
        {{}, "crushed", "unknown preset 'crushed'; there are no presets"},
    };
    for (const Case& c : cases) {
        try {
            patchcard::find_preset(c.presets, c.name);
            ADD_FAILURE() << "found '" << c.name << "'";
        } catch (const patchcard::UnknownPreset& e) {
            EXPECT_EQ(e.what(), c.says);
        }
    }
}

TEST(Presets, TitlesForMenus) {
    EXPECT_EQ(patchcard::preset_title("deep-and-still"), "Deep and still");
    EXPECT_EQ(patchcard::preset_title("crushed"), "Crushed");
    EXPECT_EQ(patchcard::preset_title(""), "");
}

}  // namespace
