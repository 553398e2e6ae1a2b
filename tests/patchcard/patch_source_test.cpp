#include "patchcard/patch_source.h"

#include "controls/panel_params.h"
#include "engine/render_support.h"
#include "support/scratch_folder.h"
#include "params/error.h"
#include "patchcard/apply_card.h"
#include "patchcard/card_reader.h"
#include "patchcard/card_writer.h"
#include "take/render_drone.h"
#include "take/take_recipe.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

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
                             std::optional<std::uint64_t> seed = std::nullopt,
                             const TakeEnds& ends = {}) {
    RenderControl control;
    control.seed = seed;
    control.ends = ends;
    return render_drone(params, path, control, patchcard::patch_card_text(params));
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
    render_drone(moved_patch(), dir.file("odd.wav"), control, "{ not json");

    struct Case {
        std::string path;
        std::string says;
    };
    const std::string bare = dir.file("bare.wav"), odd = dir.file("odd.wav"),
                      none = dir.file("none.json");
    const std::vector<Case> cases = {
        {bare, "\"" + bare + "\": a WAV file without a Quorvane patch and seed"},
        {odd, "\"" + odd + "\": the patch it records: not valid JSON"},
        {none, "cannot open \"" + none + "\""},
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

// A WAV file of a few samples with what a take records written as given: the software, an INFO
// comment, and the recipe chunk (each left out when empty).
void write_take(const std::string& path, const std::string& comment, const std::string& chunk,
                const std::string& software = take_software()) {
    SF_INFO info{};
    info.samplerate = 1000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    sf_set_string(f, SF_STR_SOFTWARE, software.c_str());
    if (!comment.empty()) sf_set_string(f, SF_STR_COMMENT, comment.c_str());
    std::string data = chunk;
    SF_CHUNK_INFO c{};
    std::memcpy(c.id, "qrcp", 4);
    c.id_size = 4;
    c.datalen = static_cast<unsigned>(data.size());
    c.data = data.data();
    if (!chunk.empty()) {
        ASSERT_EQ(sf_set_chunk(f, &c), SF_ERR_NO_ERROR);
    }
    const double samples[10] = {};
    sf_write_double(f, samples, 10);
    sf_close(f);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// What a take records, from the panel's values to switch texts of any length, either loads back
// as the very card and seed that made it or is refused: by the render, before any work, when it
// could not be recorded; by the load, when what it records was altered. Takes made before the
// recipe chunk (an INFO comment only) still load when their card is the writer's own.
TEST(PatchSource, RecipesWithinTheirLimitsLoadBackAndAlteredOnesAreRefused) {
    ScratchFolder dir;
    const auto with_switch_text = [](std::size_t card_bytes) {
        ParamSet p = moved_patch();
        const std::size_t base = patchcard::patch_card_text(p).size() - 5;  // "MED" less quotes
        p.set(PatchKey::osc_rate_switch, std::string(card_bytes - base - 2, 'x'));
        EXPECT_EQ(patchcard::patch_card_text(p).size(), card_bytes);
        return p;
    };
    const ParamSet patch = moved_patch();
    const std::string card = patchcard::patch_card_text(patch);
    const std::string chunk = recipe_chunk_text(card, 77);
    // A card with a value the writer would never write so: a valid check over a foreign card.
    const std::string spaced = replaced(card, "\"num_layers\": 2", "\"num_layers\":  2");
    const std::string reordered = replaced(replaced(card, "\"base_frequency\": 55,\n", ""),
                                           "\"duration_minutes\"",
                                           "\"base_frequency\": 55,\n  \"duration_minutes\"");

    struct Case {
        std::string name;
        std::function<void(const std::string& path)> make;
        std::string says;  // empty: loads back `patch` (or `renders`) with seed 77
        std::optional<ParamSet> renders = std::nullopt;
        TakeEnds ends = {};  // what a take that loads back repeats
    };
    const auto rendered = [](const ParamSet& p, TakeEnds ends = {}) {
        return [p, ends](const std::string& path) { render_take_of(p, path, 77, ends); };
    };
    const TakeEnds all_ends{2.5, 0.125, 4};
    const std::string with_ends = recipe_chunk_text(card, 77, all_ends);
    const std::size_t comment_limit = 2045 - std::string("seed: 77\n").size();
    const std::vector<Case> cases = {
        {"the panel's own values", rendered(patch), ""},
        {"an INFO comment at its limit", rendered(with_switch_text(comment_limit)), "",
         with_switch_text(comment_limit)},
        {"just past it: the chunk alone", rendered(with_switch_text(comment_limit + 1)), "",
         with_switch_text(comment_limit + 1)},
        {"the largest card a take records", rendered(with_switch_text(max_recorded_card_bytes)),
         "", with_switch_text(max_recorded_card_bytes)},
        {"one byte more", rendered(with_switch_text(max_recorded_card_bytes + 1)),
         "This patch cannot be recorded in its take: its card is 32001 bytes long, and a take "
         "records at most 32000"},
        {"a made-before take", [&](const std::string& p) { write_take(p, "seed: 77\n" + card, ""); },
         ""},
        {"a made-before take, card altered",
         [&](const std::string& p) { write_take(p, "seed: 77\n" + reordered, ""); },
         "its recorded patch was altered: it is not the card Quorvane wrote"},
        {"seed altered",
         [&](const std::string& p) { write_take(p, "", replaced(chunk, "seed 77", "seed 78")); },
         "its recorded patch or seed was altered (its check does not match)"},
        {"card altered",
         [&](const std::string& p) {
             write_take(p, "", replaced(chunk, "\"dropouts\": 0", "\"dropouts\": 9"));
         },
         "its recorded patch or seed was altered (its check does not match)"},
        {"check altered",
         [&](const std::string& p) { write_take(p, "", replaced(chunk, "check ", "check 0")); },
         "its recorded patch or seed was altered (a malformed check)"},
        {"card cut short",
         [&](const std::string& p) { write_take(p, "", chunk.substr(0, chunk.size() - 9)); },
         "its recorded patch or seed was altered (the card is cut short)"},
        {"a foreign card with its own check",
         [&](const std::string& p) { write_take(p, "", recipe_chunk_text(spaced, 77)); },
         "its recorded patch was altered: it is not the card Quorvane wrote"},
        {"the chunk wins over the comment",
         [&](const std::string& p) {
             write_take(p, "seed: 1\n" + card, replaced(chunk, "seed 77", "seed 70"));
         },
         "its recorded patch or seed was altered (its check does not match)"},
        {"a later program's line",
         [&](const std::string& p) { write_take(p, "", replaced(chunk, "check", "reverb 2.5\ncheck")); },
         "its recipe records 'reverb', which this version of Quorvane does not know"},
        {"a take with ends", rendered(patch, all_ends), "", std::nullopt, all_ends},
        {"a take with one end", rendered(patch, TakeEnds{0, 0, 0.001}), "", std::nullopt,
         TakeEnds{0, 0, 0.001}},
        {"an end altered",
         [&](const std::string& p) {
             write_take(p, "", replaced(with_ends, "loop 4", "loop 5"));
         },
         "its recorded patch or seed was altered (its check does not match)"},
        {"an end taken out",
         [&](const std::string& p) {
             write_take(p, "", replaced(with_ends, "fade_out 0.125\n", ""));
         },
         "its recorded patch or seed was altered (its check does not match)"},
        {"an end added to a take without",
         [&](const std::string& p) {
             write_take(p, "", replaced(chunk, "card ", "fade_in 1\ncard "));
         },
         "its recorded patch or seed was altered (its check does not match)"},
        {"a negative end",
         [&](const std::string& p) {
             write_take(p, "", replaced(with_ends, "fade_in 2.5", "fade_in -2.5"));
         },
         "its recorded patch or seed was altered (an end that is no time in seconds)"},
        {"an end that is no number",
         [&](const std::string& p) {
             write_take(p, "", replaced(with_ends, "loop 4", "loop nan"));
         },
         "its recorded patch or seed was altered (an end that is no time in seconds)"},
        {"an end twice",
         [&](const std::string& p) {
             write_take(p, "", replaced(with_ends, "loop 4", "loop 4\nloop 4"));
         },
         "its recorded patch or seed was altered (an end given twice)"},
        {"a later layout",
         [&](const std::string& p) {
             write_take(p, "", replaced(chunk, "quorvane-recipe 1", "quorvane-recipe 2"));
         },
         "its recipe is of a later version of Quorvane"},
        {"another program's file",
         [&](const std::string& p) { write_take(p, "seed: 77\n" + card, chunk, "Elsewise 1.0"); },
         "a WAV file without a Quorvane patch and seed"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file("take.wav");
        std::filesystem::remove(path);
        try {
            c.make(path);
            const patchcard::PatchSource source = patchcard::read_patch_source(path);
            EXPECT_EQ(c.says, "") << c.name;
            EXPECT_EQ(source.seed, 77u) << c.name;
            EXPECT_EQ(source.ends.value_or(TakeEnds{}), c.ends) << c.name;
            const patchcard::AppliedCard applied = patchcard::apply_patch_source(
                controls::panel_start_params(), source, "take");
            EXPECT_EQ(patchcard::patch_card_text(applied.params),
                      patchcard::patch_card_text(c.renders.value_or(patch)))
                << c.name;
            // The samples start after the header, within what the 4 GiB limit leaves for it.
            const std::string bytes = quorvane::testing_support::read_file(path);
            EXPECT_LE(bytes.find("data"), max_take_header_bytes) << c.name;
        } catch (const Error& e) {
            const std::string text = e.what();
            EXPECT_NE(c.says, "") << c.name << ": " << text;
            EXPECT_NE(text.find(c.says), std::string::npos) << c.name << ": " << text;
            EXPECT_EQ(text.find('\n'), std::string::npos) << c.name;
        }
        if (c.name == "one byte more") {
            EXPECT_EQ(dir.names(), std::vector<std::string>{}) << c.name;
        }
    }
}

}  // namespace
