#include "patchcard/patch_source.h"

#include "controls/panel_params.h"
#include "engine/render_support.h"
#include "support/scratch_folder.h"
#include "base/error.h"
#include "patchcard/apply_card.h"
#include "patchcard/card_reader.h"
#include "patchcard/card_writer.h"
#include "analysis/render_drone.h"
#include "take/take_recipe.h"

#include <sndfile.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>
#include <sys/socket.h>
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

// Renders `take` recording its patch's card, as the panel does.
RenderSummary render_take_of(const Take& take, const std::string& path) {
    return render_drone(take, path, {}, test::card_route(patchcard::patch_card_text(take.params)))
        .summary;
}

// Render, load the take as the panel and the command line do, render again: the same samples.
TEST(PatchSource, TakeRoundTripGivesTheSameSamples) {
    ScratchFolder dir;
    const ParamSet patch = moved_patch();
    const RenderSummary first = render_take_of({patch, std::nullopt, {}}, dir.file("first.wav"));

    const patchcard::AppliedCard applied =
        patchcard::apply_card_file(controls::panel_start_params(), dir.file("first.wav"));
    ASSERT_EQ(applied.seed, first.seed);
    const ParamSet& loaded = applied.params;
    EXPECT_TRUE(loaded == patch);
    EXPECT_EQ(patchcard::patch_card_text(loaded), patchcard::patch_card_text(patch));

    render_take_of({loaded, applied.seed, {}}, dir.file("again.wav"));
    const test::WavContents a = read_wav(dir.file("first.wav"));
    const test::WavContents b = read_wav(dir.file("again.wav"));
    ASSERT_EQ(a.samples.size(), 60000u);
    EXPECT_EQ(a.samples, b.samples);
}

TEST(PatchSource, RecognisedByContentWhateverTheName) {
    ScratchFolder dir;
    render_take_of({moved_patch(), 11, {}}, dir.file("take.patchcard.json"));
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
    render_take_of({moved_patch(), 12, {}}, dir.file("take.wav"));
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
    const Take take{moved_patch(), 1, {}};
    render_drone(take, dir.file("bare.wav"));
    // A take whose recorded card is no JSON.
    render_drone(take, dir.file("odd.wav"), {}, test::card_route("{ not json"));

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
    // The strings and the chunk are set ahead of the samples, because libsndfile requires a custom
    // chunk to be set before any audio is written.
    sf_set_string(f, SF_STR_SOFTWARE, software.c_str());
    if (!comment.empty()) sf_set_string(f, SF_STR_COMMENT, comment.c_str());
    // The chunk structure takes a pointer to non-const data, so the text is copied into a string
    // that outlives the write.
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

// Changes the first match only. A missing `from` is reported as a failure, because otherwise a
// case meant for an altered take would quietly test an unaltered one.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// A recipe changed on purpose and given the check that fits it again, as a program that knows the
// layout would write it: what only the parser behind the check can refuse.
std::string resealed(const std::string& recipe) {
    const std::size_t at = recipe.find("check ");
    const std::size_t end = recipe.find('\n', at) + 1;
    const std::string without = recipe.substr(0, at) + recipe.substr(end);
    const auto crc = ::crc32(::crc32(0L, Z_NULL, 0),
                             reinterpret_cast<const Bytef*>(without.data()),
                             static_cast<uInt>(without.size()));
    char check[9];
    std::snprintf(check, sizeof check, "%08lx", static_cast<unsigned long>(crc));
    return recipe.substr(0, at) + "check " + check + "\n" + recipe.substr(end);
}

// A WAV file's chunks after its 12-byte RIFF head, each as its id and contents (no pad byte), and
// the file they make again, its sizes set: for takes whose chunks were moved, renamed or doubled.
struct RiffChunk {
    std::string id;
    std::string body;
};

std::uint32_t little_endian_32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t k = 4; k-- > 0;) v = v << 8 | static_cast<unsigned char>(bytes[at + k]);
    return v;
}

std::string little_endian_32_bytes(std::uint64_t v) {
    std::string bytes(4, '\0');
    for (std::size_t k = 0; k < 4; ++k) bytes[k] = static_cast<char>((v >> (8 * k)) & 0xFF);
    return bytes;
}

std::vector<RiffChunk> riff_chunks(const std::string& wav) {
    std::vector<RiffChunk> chunks;
    for (std::size_t at = 12; at + 8 <= wav.size();) {
        const std::uint32_t size = little_endian_32(wav, at + 4);
        chunks.push_back({wav.substr(at, 4), wav.substr(at + 8, size)});
        at += 8 + size + (size & 1);
    }
    return chunks;
}

std::string riff_file(const std::vector<RiffChunk>& chunks) {
    std::string body = "WAVE";
    for (const RiffChunk& c : chunks) {
        body += c.id + little_endian_32_bytes(c.body.size()) + c.body;
        if (c.body.size() % 2 == 1) body += '\0';
    }
    return "RIFF" + little_endian_32_bytes(body.size()) + body;
}

std::size_t index_of(const std::vector<RiffChunk>& chunks, const std::string& id) {
    const auto at = std::find_if(chunks.begin(), chunks.end(),
                                 [&](const RiffChunk& c) { return c.id == id; });
    EXPECT_NE(at, chunks.end()) << id;
    return static_cast<std::size_t>(at - chunks.begin());
}

void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// What a take records, from the panel's values to switch texts of any length, either loads back
// as the very card and seed that made it or is refused: by the render, before any work, when it
// could not be recorded; by the load, when what it records was altered. The check comes first, so
// damage anywhere in the recipe is told as damage; a recipe whose check fits but that this version
// does not read as written is refused for what it says. A take of a version that writes the
// recipe chunk loads by it alone; takes of older versions (an INFO comment only) still load when
// their card is the writer's own. A comment that disagrees with the recipe is told, and the recipe
// loads.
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
    const std::string card_line = "card " + std::to_string(card.size());
    // A card with a value the writer would never write so: a valid check over a foreign card.
    const std::string spaced = replaced(card, "\"num_layers\": 2", "\"num_layers\":  2");
    const std::string reordered = replaced(replaced(card, "\"base_frequency\": 55,\n", ""),
                                           "\"duration_minutes\"",
                                           "\"base_frequency\": 55,\n  \"duration_minutes\"");
    const std::string older = "Quorvane 0.2.0";  // a version not sure to write the chunk

    struct Case {
        std::string name;
        std::function<void(const std::string& path)> make;
        std::string says;  // empty: loads back `patch` (or `renders`) with seed 77
        std::optional<ParamSet> renders = std::nullopt;
        TakeEnds ends = {};  // what a take that loads back repeats
        std::string warns = {};  // what the load tells besides, when it loads
    };
    const auto rendered = [](const ParamSet& p, TakeEnds ends = {}) {
        return [p, ends](const std::string& path) { render_take_of({p, 77, ends}, path); };
    };
    // A take of the panel's values, its chunks rearranged by `change`.
    const auto rearranged = [&](std::function<void(std::vector<RiffChunk>&)> change) {
        return [&, change](const std::string& path) {
            render_take_of({patch, 77, {}}, path);
            std::vector<RiffChunk> chunks = riff_chunks(quorvane::testing_support::read_file(path));
            change(chunks);
            write_bytes(path, riff_file(chunks));
        };
    };
    const auto renamed = [&](const std::string& id) {
        return rearranged([id](std::vector<RiffChunk>& c) { c[index_of(c, "qrcp")].id = id; });
    };
    const TakeEnds all_ends{2.5, 0.125, 4};
    const std::string with_ends = recipe_chunk_text(card, 77, all_ends);
    const std::size_t comment_limit = 2045 - std::string("seed: 77\n").size();
    const std::string missing =
        "its recorded patch or seed was altered (its recipe chunk is missing, which every take of "
        "Quorvane 0.3.0 and later has)";
    const std::string unchecked =
        "its recorded patch or seed was altered (its check does not match)";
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
        {"an older version's take",
         [&](const std::string& p) { write_take(p, "seed: 77\n" + card, "", older); }, ""},
        {"an older version's take, card altered",
         [&](const std::string& p) { write_take(p, "seed: 77\n" + reordered, "", older); },
         "its recorded patch was altered: it is not the card Quorvane wrote"},
        // A take of this version whose recipe chunk is gone or no longer found by its id: its
        // INFO comment would load it without its ends.
        {"the recipe chunk removed",
         rearranged([](std::vector<RiffChunk>& c) {
             c.erase(c.begin() + static_cast<std::ptrdiff_t>(index_of(c, "qrcp")));
         }),
         missing},
        {"the chunk id with one letter changed", renamed("qrcq"), missing},
        {"the chunk id in capitals", renamed("QRCP"), missing},
        {"the chunk id's last letter a space", renamed("qrc "), missing},
        {"this version's take with a comment only",
         [&](const std::string& p) { write_take(p, "seed: 77\n" + card, ""); }, missing},
        {"seed altered",
         [&](const std::string& p) { write_take(p, "", replaced(chunk, "seed 77", "seed 78")); },
         unchecked},
        {"card altered",
         [&](const std::string& p) {
             write_take(p, "", replaced(chunk, "\"dropouts\": 0", "\"dropouts\": 9"));
         },
         unchecked},
        {"check altered",
         [&](const std::string& p) { write_take(p, "", replaced(chunk, "check ", "check 0")); },
         "its recorded patch or seed was altered (a malformed check)"},
        {"card cut short",
         [&](const std::string& p) { write_take(p, "", chunk.substr(0, chunk.size() - 9)); },
         unchecked},
        // Damage that once read as something else: checked first, it is damage.
        {"a letter of a name flipped",
         [&](const std::string& p) { write_take(p, "", replaced(chunk, "seed 77", "segd 77")); },
         unchecked},
        {"the version line damaged",
         [&](const std::string& p) {
             write_take(p, "", replaced(chunk, "quorvane-recipe 1", "quorvane-recipe 7"));
         },
         unchecked},
        {"a NUL in a name",
         [&](const std::string& p) {
             write_take(p, "", replaced(chunk, "seed 77", std::string("se\0d 77", 7)));
         },
         unchecked},
        {"a foreign card with its own check",
         [&](const std::string& p) { write_take(p, "", recipe_chunk_text(spaced, 77)); },
         "its recorded patch was altered: it is not the card Quorvane wrote"},
        {"the chunk wins over the comment",
         [&](const std::string& p) {
             write_take(p, "seed: 1\n" + card, replaced(chunk, "seed 77", "seed 70"));
         },
         unchecked},
        // Recipes whose check fits: refused for what they say.
        {"a later program's line",
         [&](const std::string& p) {
             write_take(p, "", resealed(replaced(chunk, "check", "reverb 2.5\ncheck")));
         },
         "its recipe records 'reverb', which this version of Quorvane does not know"},
        {"a name with control characters, shown escaped",
         [&](const std::string& p) {
             const std::string line("re\0v\x1b[31m\tb 1\ncheck", 19);
             write_take(p, "", resealed(replaced(chunk, "check", line)));
         },
         "its recipe records 're\\x00v\\x1b[31m\\tb', which this version of Quorvane does not "
         "know"},
        {"a later layout",
         [&](const std::string& p) {
             write_take(p, "", resealed(replaced(chunk, "quorvane-recipe 1", "quorvane-recipe 2")));
         },
         "its recipe is of a later version of Quorvane"},
        {"a card length that says more",
         [&](const std::string& p) {
             const std::string longer = "card " + std::to_string(card.size() + 4);
             write_take(p, "", resealed(replaced(chunk, card_line, longer)));
         },
         "its recorded patch or seed was altered (the card is cut short)"},
        {"a take with ends", rendered(patch, all_ends), "", std::nullopt, all_ends},
        {"a take with one end", rendered(patch, TakeEnds{0, 0, 0.001}), "", std::nullopt,
         TakeEnds{0, 0, 0.001}},
        {"an end altered",
         [&](const std::string& p) {
             write_take(p, "", replaced(with_ends, "loop 4", "loop 5"));
         },
         unchecked},
        {"an end taken out",
         [&](const std::string& p) {
             write_take(p, "", replaced(with_ends, "fade_out 0.125\n", ""));
         },
         unchecked},
        {"an end added to a take without",
         [&](const std::string& p) {
             write_take(p, "", replaced(chunk, "card ", "fade_in 1\ncard "));
         },
         unchecked},
        {"a negative end",
         [&](const std::string& p) {
             write_take(p, "", resealed(replaced(with_ends, "fade_in 2.5", "fade_in -2.5")));
         },
         "its recorded patch or seed was altered (an end that is no time in seconds)"},
        {"an end that is no number",
         [&](const std::string& p) {
             write_take(p, "", resealed(replaced(with_ends, "loop 4", "loop nan")));
         },
         "its recorded patch or seed was altered (an end that is no time in seconds)"},
        {"an end twice",
         [&](const std::string& p) {
             write_take(p, "", resealed(replaced(with_ends, "loop 4", "loop 4\nloop 4")));
         },
         "its recorded patch or seed was altered (an end given twice)"},
        // Saved again by another program, which put its own name in the tag: the checked recipe
        // is the take all the same.
        {"another program's file",
         [&](const std::string& p) { write_take(p, "seed: 77\n" + card, chunk, "Elsewise 1.0"); },
         ""},
        // What players show disagrees with the recipe: the recipe loads, and the load says so.
        {"a comment with another seed",
         [&](const std::string& p) { write_take(p, "seed: 1\n" + card, chunk); }, "",
         std::nullopt, {},
         "its LIST/INFO comment, which players show, gives seed 1 where the recipe has seed 77; "
         "the checked recipe is what loads"},
        {"a comment with another card",
         [&](const std::string& p) { write_take(p, "seed: 77\n" + reordered, chunk); }, "",
         std::nullopt, {},
         "its LIST/INFO comment, which players show, holds another card than the recipe; the "
         "checked recipe is what loads"},
        {"a comment that is no seed and card",
         [&](const std::string& p) { write_take(p, "made with love", chunk); }, "", std::nullopt,
         {},
         "its LIST/INFO comment, which players show, holds no seed and card as a take writes "
         "them; the checked recipe is what loads"},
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
            EXPECT_EQ(source.warning.value_or(""), c.warns) << c.name;
            const patchcard::AppliedCard applied = patchcard::apply_patch_source(
                controls::panel_start_params(), source, "take");
            EXPECT_EQ(patchcard::patch_card_text(applied.params),
                      patchcard::patch_card_text(c.renders.value_or(patch)))
                << c.name;
            EXPECT_EQ(applied.warning.value_or(""), c.warns.empty() ? "" : "take: " + c.warns)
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

// What a take gives is the same whether it is named as a file or comes on standard input (a
// pipe): one reader walks its chunks either way, wherever they stand, up to the same limits.
TEST(PatchSource, AFileAndStandardInputGiveOneAnswer) {
    ScratchFolder dir;
    const TakeEnds ends{1.5, 0, 2};
    render_take_of({moved_patch(), 31, ends}, dir.file("take.wav"));
    const std::string take = quorvane::testing_support::read_file(dir.file("take.wav"));
    const std::vector<RiffChunk> chunks = riff_chunks(take);
    const std::size_t recipe = index_of(chunks, "qrcp");

    std::vector<RiffChunk> after = chunks;  // the recipe moved after the samples
    after.erase(after.begin() + static_cast<std::ptrdiff_t>(recipe));
    after.push_back(chunks[recipe]);
    std::vector<RiffChunk> twice = chunks;  // a second one after the samples
    twice.push_back(chunks[recipe]);
    const std::string& own = chunks[recipe].body;
    twice.back().body = recipe_chunk_text(own.substr(own.find("\n\n") + 2), 32);
    // A recipe chunk ahead of the samples claiming 1.5 GB, the file sparse: refused at the
    // header's limit, before anything of it is read.
    std::vector<RiffChunk> huge = chunks;
    huge[recipe].body.clear();
    std::string huge_bytes = riff_file(huge);
    const std::size_t huge_head = huge_bytes.find("qrcp") + 4;
    huge_bytes.replace(huge_head, 4, little_endian_32_bytes(1'500'000'000));

    struct Case {
        std::string name;
        std::string bytes;
        std::string says;  // empty: loads with seed 31 and the ends
        std::uint64_t sparse_size = 0;  // the file's length, when longer than the bytes
    };
    const std::vector<Case> cases = {
        {"as rendered", take, ""},
        {"the recipe after the samples", riff_file(after), ""},
        {"a second recipe after the samples", riff_file(twice),
         "its recorded patch or seed was altered (it holds two recipes)"},
        {"a recipe chunk of 1.5 GB", huge_bytes, "a WAV file whose header is too long for a take's",
         1'500'100'000},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file("case.wav");
        write_bytes(path, c.bytes);
        if (c.sparse_size != 0) std::filesystem::resize_file(path, c.sparse_size);
        const auto outcome = [&](const std::function<patchcard::PatchSource()>& load) {
            try {
                const patchcard::PatchSource source = load();
                EXPECT_EQ(source.seed, 31u) << c.name;
                EXPECT_EQ(source.ends, ends) << c.name;
                return std::string();
            } catch (const Error& e) {
                const std::string text = e.what();
                const std::size_t colon = text.find(": ");
                return colon == std::string::npos ? text : text.substr(colon + 2);
            }
        };
        const std::string from_file =
            outcome([&] { return patchcard::read_patch_source(path); });
        // Standard input as a stream socket: a pipe's reads, and no SIGPIPE when the reader
        // stops early.
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        std::thread writer([&] {
            for (std::size_t at = 0; at < c.bytes.size();) {
                const ssize_t n = ::send(pair[1], c.bytes.data() + at, c.bytes.size() - at,
                                         MSG_NOSIGNAL);
                if (n <= 0) break;
                at += static_cast<std::size_t>(n);
            }
            ::close(pair[1]);
        });
        const std::string from_input =
            outcome([&] { return patchcard::read_patch_source_fd(pair[0], "standard input"); });
        ::close(pair[0]);
        writer.join();
        EXPECT_EQ(from_file, c.says) << c.name;
        EXPECT_EQ(from_input, c.says) << c.name;
    }
}

}  // namespace

namespace {

// The file at `path` read by every way in: by its name, from standard input, as bytes read.
std::vector<patchcard::PatchSource> every_way_in(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0) << path;
    std::vector<patchcard::PatchSource> sources{
        patchcard::read_patch_source(path), patchcard::read_patch_source_fd(fd, "standard input")};
    ::close(fd);
    sources.push_back(
        patchcard::patch_source_of_bytes(quorvane::testing_support::read_file(path), "bytes"));
    return sources;
}

// The stereo width a take records reaches what a load applies, by every way in: a WAV or FLAC
// file, standard input, bytes already read. A mono take gives 0, which a load repeats as it does
// a width; a card gives none, so a load of one leaves the width as it was.
TEST(PatchSource, ATakesStereoWidthComesWithItByEveryWayIn) {
    ScratchFolder dir;
    for (const double width : {0.0, 37.5, 100.0}) {
        for (const char* name : {"take.wav", "take.flac"}) {
            SCOPED_TRACE(std::string(name) + " of width " + std::to_string(width));
            render_take_of({moved_patch(), 5, {}, width}, dir.file(name));
            for (const patchcard::PatchSource& source : every_way_in(dir.file(name))) {
                EXPECT_EQ(source.stereo_width, width);
                const patchcard::AppliedCard applied =
                    patchcard::apply_patch_source(controls::panel_start_params(), source, "take");
                EXPECT_EQ(applied.stereo_width, width);
                EXPECT_EQ(applied.seed, 5u);
            }
        }
    }
    patchcard::save_patch_card(moved_patch(), dir.file("card.json"));
    EXPECT_EQ(patchcard::apply_card_file(controls::panel_start_params(), dir.file("card.json"))
                  .stereo_width,
              std::nullopt);
}

// A preview of a take gives the take's card, seed, ends and width by every way in, as the take
// does, and says in one line that it is a lossy preview.
TEST(PatchSource, APreviewGivesItsTakeByEveryWayIn) {
    ScratchFolder dir;
    ParamSet patch = moved_patch();
    patch.set(PatchKey::tape_speed_switch, "DOUBLE");  // half a minute
    const TakeEnds ends{0, 1.5, 2};
    for (const char* name : {"take.ogg", "take.opus", "take.mp3"}) {
        SCOPED_TRACE(name);
        render_take_of({patch, 6, ends, 37.5}, dir.file(name));
        for (const patchcard::PatchSource& source : every_way_in(dir.file(name))) {
            EXPECT_EQ(source.seed, 6u);
            EXPECT_EQ(source.ends, ends);
            EXPECT_EQ(source.stereo_width, 37.5);
            EXPECT_EQ(patchcard::card_json_text(Value(source.card)),
                      patchcard::patch_card_text(patch));
            ASSERT_TRUE(source.warning.has_value());
            EXPECT_TRUE(source.warning->starts_with("it is a lossy ")) << *source.warning;
            EXPECT_EQ(source.warning->find('\n'), std::string::npos);
        }
    }
}

}  // namespace
