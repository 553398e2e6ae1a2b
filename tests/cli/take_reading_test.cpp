// quorvane-render's --patch with takes as users hand them over: through any path a shell gives
// (a pipe, a FIFO, a process substitution), saved again by other tools, cut short, tagged; and
// takes that are refused, read to their end so that their writer finishes; targets that are
// write-protected; names that end in a take's extension in other letters.

#include "support/riff_chunks.h"
#include "support/program_command.h"
#include "support/program_run.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using quorvane::testing_support::read_file;
using Outcome = quorvane::testing_support::ProgramOutcome;

class TakeReading : public quorvane::testing_support::ScratchFolder {
protected:
    Outcome run(std::vector<std::string> args, const fs::path& input = "/dev/null") const {
        return quorvane::testing_support::run_built(QUORVANE_RENDER, std::move(args), folder_,
                                                    input);
    }
    // A shell line run in the folder, "$@" standing for the program.
    Outcome shell(const std::string& line) const {
        std::vector<std::string> words = {"/bin/bash", "-c", "set -o pipefail; " + line, "bash"};
        for (std::string& w : quorvane::testing_support::program_command(QUORVANE_RENDER))
            words.push_back(std::move(w));
        return quorvane::testing_support::run_program(std::move(words), folder_);
    }
    // A minute at 1000 Hz with seed 5, quietly, into `name`.
    void render(const std::string& name, std::vector<std::string> more = {}) const {
        std::vector<std::string> args = {"--set", "duration_minutes=1", "--set",
                                         "sample_rate_switch=1000", "--seed", "5", "--quiet"};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back(name);
        const Outcome o = run(args);
        ASSERT_EQ(o.status, 0) << o.err;
    }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(folder_ / name, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string card() const { return read_file(folder_ / "card.json"); }
};

constexpr const char* failed = "quorvane-render: Could not load patch card. ";

using quorvane::test::Chunk;
using quorvane::test::chunks_of;
using quorvane::test::file_of;
using quorvane::test::le32;
using quorvane::test::le32_bytes;

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// A take named by any path a shell gives loads as the same take from standard input does: the
// same card, WAV or FLAC, and the writer ends of itself, its take read to the end (here past
// 64 MiB, far more than a card may be).
TEST_F(TakeReading, EveryPathToAPipeReadsAsStandardInput) {
    render("take.wav");
    render("take.flac");
    ASSERT_EQ(run({"--patch", "take.wav", "--save-patch", "card.json"}).status, 0);
    const std::string expected = card();
    ASSERT_EQ(::mkfifo((folder_ / "fifo").c_str(), 0600), 0);
    for (const std::string take : {"take.wav", "take.flac"}) {
        // Past the WAV take's samples, anything may follow; a FLAC stream ends where its
        // frames end.
        const std::string padded = take == "take.wav"
                                       ? "{ cat " + take + "; head -c 67200000 /dev/zero; }"
                                       : "cat " + take;
        const std::vector<std::string> lines = {
            "cat " + take + " | \"$@\" --patch - --save-patch card.json",
            "cat " + take + " | \"$@\" --patch /dev/stdin --save-patch card.json",
            "\"$@\" --patch <(cat " + take + ") --save-patch card.json",
            padded + " >fifo & \"$@\" --patch fifo --save-patch card.json; wait $!",
        };
        for (const std::string& line : lines) {
            fs::remove(folder_ / "card.json");
            const Outcome o = shell(line);
            EXPECT_EQ(o.status, 0) << line << "\n" << o.err;
            EXPECT_EQ(o.err, "") << line;
            EXPECT_EQ(card(), expected) << line;
        }
    }
}

// A take that is refused from a pipe is read to its end all the same: its writer is not
// stopped by a broken pipe, and the message is the file's.
TEST_F(TakeReading, ARefusedTakeOnAPipeIsReadToItsEnd) {
    render("take.wav");
    render("take.flac");
    std::string flac = read_file(folder_ / "take.flac");
    write("altered.flac", replaced(flac, "seed 5\n", "seed 6\n"));
    std::vector<Chunk> chunks = chunks_of(read_file(folder_ / "take.wav"));
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i].id != "qrcp") continue;
        chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(i), chunks[i]);
        break;
    }
    write("two.wav", file_of(chunks));
    write("tagged.mp3", std::string("ID3\x03\0\0\0\0\0\0", 10) + std::string(70000, '\xff'));
    const struct {
        const char* file;
        std::string says;
    } rows[] = {
        {"altered.flac", "its recorded patch or seed was altered (its check does not match)"},
        {"two.wav", "its recorded patch or seed was altered (it holds two recipes)"},
        {"tagged.mp3", "is not a patch card or a Quorvane take: no FLAC stream follows its ID3v2 "
                       "tag (a take is a RIFF WAVE or FLAC file)"},
    };
    for (const auto& row : rows) {
        for (const std::string path : {"-", "fifo"}) {
            fs::remove(folder_ / "fifo");
            ASSERT_EQ(::mkfifo((folder_ / "fifo").c_str(), 0600), 0);
            const std::string feed = "{ cat " + std::string(row.file) + "; head -c 3000000 /dev/zero; }";
            const std::string line =
                path == "-" ? feed + " | \"$@\" --patch - --save-patch card.json"
                            : feed + " >fifo & \"$@\" --patch fifo --save-patch card.json; "
                                     "s=$?; wait $! || exit 99; exit $s";
            const Outcome o = shell(line);
            // 1 is the program's; a writer stopped by SIGPIPE would make it 141 or 99.
            EXPECT_EQ(o.status, 1) << line << "\n" << o.err;
            const std::string name = path == "-" ? "standard input" : "\"fifo\"";
            const std::string says = row.says.starts_with("is ") ? name + " " + row.says
                                                                 : name + ": " + row.says;
            EXPECT_EQ(o.err, failed + says + "\n") << line;
            EXPECT_FALSE(fs::exists(folder_ / "card.json"));
        }
    }
}

// One rule for both containers: a take's checked recipe loads whatever another tool made of its
// software tag or its players' comment; a comment that disagrees is told in one line; a take
// without its recipe is refused in words that say what is missing.
TEST_F(TakeReading, BothContainersFollowOneRuleForTheirTagsAndComment) {
    if (!fs::exists("/usr/bin/metaflac")) GTEST_SKIP() << "no metaflac (scripts/install-deps test)";
    render("take.wav");
    render("take.flac");
    ASSERT_EQ(run({"--patch", "take.wav", "--save-patch", "card.json"}).status, 0);
    const std::string expected = card();
    const std::string wav = read_file(folder_ / "take.wav");
    const std::vector<Chunk> chunks = chunks_of(wav);
    const auto without = [&](const std::string& id) {
        std::vector<Chunk> kept;
        for (const Chunk& c : chunks)
            if (c.id != id) kept.push_back(c);
        return file_of(kept);
    };
    const auto flac_with = [&](const std::string& name, const std::vector<std::string>& edits) {
        fs::copy_file(folder_ / "take.flac", folder_ / name, fs::copy_options::overwrite_existing);
        std::vector<std::string> args = {"/usr/bin/metaflac"};
        args.insert(args.end(), edits.begin(), edits.end());
        args.push_back(name);
        const Outcome o = quorvane::testing_support::run_program(args, folder_);
        EXPECT_EQ(o.status, 0) << o.err;
    };
    write("no-list.wav", without("LIST"));
    write("other-isft.wav", replaced(wav, "Quorvane 0.", "Lavf60.16.1"));
    write("comment-9.wav", replaced(wav, "seed: 5\n", "seed: 9\n"));
    write("no-recipe.wav", without("qrcp"));
    write("nothing.wav", replaced(without("qrcp"), "Quorvane 0.", "Lavf60.16.1").substr(0));
    flac_with("no-encoder.flac", {"--remove-tag=ENCODER"});
    flac_with("other-encoder.flac", {"--remove-tag=ENCODER", "--set-tag=ENCODER=Lavf60.16.100"});
    flac_with("comment-9.flac", {"--remove-tag=COMMENT", "--set-tag=COMMENT=seed: 9"});
    flac_with("no-comment.flac", {"--remove-tag=COMMENT"});
    flac_with("no-recipe.flac", {"--remove-tag=QUORVANE_RECIPE"});
    flac_with("nothing.flac", {"--remove-tag=QUORVANE_RECIPE", "--remove-tag=COMMENT",
                               "--remove-tag=ENCODER"});
    const std::string disagrees = " gives seed 9 where the recipe has seed 5";
    const std::string loads = "; the checked recipe is what loads\n";
    const std::string missing = "its recorded patch or seed was altered (";
    const std::string every = " is missing, which every take of Quorvane 0.3.0 and later has)\n";
    const struct {
        const char* file;
        std::string err;  // empty: loads silently
    } rows[] = {
        {"no-list.wav", ""},
        {"other-isft.wav", ""},
        {"no-encoder.flac", ""},
        {"other-encoder.flac", ""},
        {"no-comment.flac", ""},
        {"comment-9.wav", "quorvane-render: warning: \"comment-9.wav\": its LIST/INFO comment, "
                          "which players show," + disagrees + loads},
        {"comment-9.flac", "quorvane-render: warning: \"comment-9.flac\": its COMMENT, which "
                           "players show," + disagrees + ", and no card" + loads},
        {"no-recipe.wav", failed + std::string("\"no-recipe.wav\": ") + missing +
                              "its recipe chunk" + every},
        {"no-recipe.flac", failed + std::string("\"no-recipe.flac\": ") + missing +
                               "its QUORVANE_RECIPE comment" + every},
        {"nothing.flac", failed + std::string("\"nothing.flac\": a FLAC file without a "
                                              "Quorvane patch and seed\n")},
    };
    for (const auto& row : rows) {
        fs::remove(folder_ / "card.json");
        const Outcome o = run({"--patch", row.file, "--save-patch", "card.json"});
        EXPECT_EQ(o.err, row.err) << row.file;
        EXPECT_EQ(o.status, row.err.starts_with(failed) ? 1 : 0) << row.file;
        if (o.status == 0) {
            EXPECT_EQ(card(), expected) << row.file;
        }
    }
}

// A take in RF64, as one past 4 GiB is written, loads as its WAV file does, from a file and from
// standard input, and renders that WAV file again: seed, ends and width with the card.
TEST_F(TakeReading, AnRf64TakeLoadsAsItsWavFileDoes) {
    // 24-bit: a float file's PEAK chunk holds the time it was written.
    render("take.wav", {"--set", "bit_depth=24", "--stereo", "30", "--fade-in", "2"});
    ASSERT_EQ(run({"--patch", "take.wav", "--save-patch", "card.json"}).status, 0);
    const std::string expected = card();
    const std::string wav = read_file(folder_ / "take.wav");
    write("long.wav", quorvane::test::rf64_file_of(chunks_of(wav)));
    for (const bool piped : {false, true}) {
        fs::remove(folder_ / "card.json");
        const Outcome o = piped ? run({"--patch", "-", "--save-patch", "card.json"},
                                      folder_ / "long.wav")
                                : run({"--patch", "long.wav", "--save-patch", "card.json"});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(card(), expected);
    }
    const Outcome again = run({"--patch", "long.wav", "--quiet", "again.wav"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(read_file(folder_ / "again.wav"), wav);
}

// Files that are not what their name says get a message that says what they are: two recipes,
// a FLAC take behind an ID3v2 tag (which players pass over), a take cut to a few bytes, bytes
// that are no text; a take cut short within its samples loads by its recipe, with a warning.
TEST_F(TakeReading, MessagesNameWhatTheFileIs) {
    render("take.wav");
    render("take.flac");
    ASSERT_EQ(run({"--patch", "take.wav", "--save-patch", "card.json"}).status, 0);
    const std::string expected = card();
    const std::string wav = read_file(folder_ / "take.wav");
    const std::string flac = read_file(folder_ / "take.flac");
    std::vector<Chunk> twice = chunks_of(wav);
    for (std::size_t i = 0; i < twice.size(); ++i) {
        if (twice[i].id != "qrcp") continue;
        twice.insert(twice.begin() + static_cast<std::ptrdiff_t>(i), twice[i]);
        break;
    }
    write("two.wav", file_of(twice));
    // ID3v2.3 with one title frame, as tagging tools put ahead of a stream.
    const std::string frame = std::string("TIT2\0\0\0\6\0\0\0drone", 16);
    write("tagged.flac", std::string("ID3\3\0\0\0\0\0", 9) + static_cast<char>(frame.size()) +
                             frame + flac);
    write("seven.wav", wav.substr(0, 7));
    std::string noise;
    for (int i = 0; i < 2000; ++i) noise += static_cast<char>((i * 7919 + 13) % 251);
    write("noise.wav", noise);
    write("half.wav", wav.substr(0, wav.size() / 2));
    write("half.flac", flac.substr(0, flac.size() / 2));
    const std::string cut = "its sound is cut short: the file ends after 0:";
    const std::string of_it = " of its 1:00; the recipe, which makes the whole take, is what loads";
    const struct {
        const char* file;
        std::string err;  // what standard error begins with
        int status;
    } rows[] = {
        {"two.wav", failed + std::string("\"two.wav\": its recorded patch or seed was altered (it "
                                         "holds two recipes)\n"), 1},
        {"tagged.flac", "", 0},
        {"seven.wav", failed + std::string("\"seven.wav\" is not a patch card or a Quorvane "
                                           "take: it ends after 7 bytes, within the 12 that begin "
                                           "a RIFF file\n"), 1},
        {"noise.wav", failed + std::string("\"noise.wav\" is not a patch card or a Quorvane "
                                           "take: it is no text (invalid UTF-8 at line 1, "), 1},
        {"half.wav", "quorvane-render: warning: \"half.wav\": " + cut, 0},
        {"half.flac", "quorvane-render: warning: \"half.flac\": " + cut, 0},
    };
    for (const auto& row : rows) {
        fs::remove(folder_ / "card.json");
        const Outcome o = run({"--patch", row.file, "--save-patch", "card.json"});
        EXPECT_TRUE(o.err.starts_with(row.err)) << row.file << ": " << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), row.err.empty() ? 0 : 1) << o.err;
        EXPECT_EQ(o.status, row.status) << row.file;
        if (row.status == 0) {
            EXPECT_EQ(card(), expected) << row.file;
        }
        if (!row.err.starts_with(failed) && !row.err.empty()) {
            EXPECT_TRUE(o.err.ends_with(of_it + "\n")) << o.err;
            // The same from standard input.
            const Outcome piped = run({"--patch", "-", "--save-patch", "card.json"},
                                      folder_ / row.file);
            EXPECT_EQ(piped.err, replaced(o.err, "\"" + std::string(row.file) + "\"",
                                          "standard input"));
        }
    }
}

// A file whose mode gives nobody write permission is kept as it is, by the render and by a
// saved card alike, and through a link to it too (the mode bits decide, so that root, who could
// write it, is refused as well). A file that may be written is replaced as before.
TEST_F(TakeReading, AWriteProtectedTargetIsKept) {
    write("keep.wav", "old take");
    write("keep.json", "old card");
    write("open.wav", "old take");
    fs::permissions(folder_ / "keep.wav", fs::perms::owner_read | fs::perms::group_read |
                                              fs::perms::others_read);
    fs::permissions(folder_ / "keep.json", fs::perms::owner_read);
    fs::create_symlink("keep.wav", folder_ / "link.wav");
    const struct {
        std::vector<std::string> args;
        std::string err;
    } rows[] = {
        {{"--quiet", "keep.wav"}, "quorvane-render: Could not write \"keep.wav\": the file is "
                                  "write-protected (mode 0444); make it writable to replace it.\n"},
        {{"--quiet", "link.wav"}, "quorvane-render: Could not write \"link.wav\": the file is "
                                  "write-protected (mode 0444); make it writable to replace it.\n"},
        {{"--quiet", "--save-patch", "keep.json"},
         "quorvane-render: Could not save patch card. Could not write \"keep.json\": the file is "
         "write-protected (mode 0400); make it writable to replace it.\n"},
        {{"--quiet", "open.wav"}, ""},
    };
    for (const auto& row : rows) {
        std::vector<std::string> args = {"--seed", "1", "--set", "duration_minutes=1", "--set",
                                         "sample_rate_switch=1000"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const Outcome o = run(args);
        EXPECT_EQ(o.err, row.err) << row.args.back();
        EXPECT_EQ(o.status, row.err.empty() ? 0 : 1) << row.args.back();
    }
    EXPECT_EQ(read_file(folder_ / "keep.wav"), "old take");
    EXPECT_EQ(read_file(folder_ / "keep.json"), "old card");
    EXPECT_TRUE(read_file(folder_ / "open.wav").starts_with("RIFF"));
}

// A name that ends in a take's extension in other letters still gets ".wav" or ".flac" as every
// other name does; a note line says which name and container it got. --quiet leaves it out.
TEST_F(TakeReading, AnExtensionInOtherLettersIsToldAbout) {
    const struct {
        const char* typed;
        std::string note;
    } rows[] = {
        {"x.FLAC", "quorvane-render: note: \"x.FLAC\" is written as \"x.FLAC.wav\", a WAV file: a "
                   "name keeps its extension only when it is \".wav\", \".flac\", \".ogg\", "
                   "\".opus\" or \".mp3\" in small letters\n"},
        {"y.Wav", "quorvane-render: note: \"y.Wav\" is written as \"y.Wav.wav\", a WAV file: a name "
                  "keeps its extension only when it is \".wav\", \".flac\", \".ogg\", \".opus\" "
                  "or \".mp3\" in small letters\n"},
        {"v.MP3", "quorvane-render: note: \"v.MP3\" is written as \"v.MP3.wav\", a WAV file: a name "
                  "keeps its extension only when it is \".wav\", \".flac\", \".ogg\", \".opus\" "
                  "or \".mp3\" in small letters\n"},
        {"z.flac", ""},
        {"u.ogg", ""},
        {"w", ""},
    };
    for (const auto& row : rows) {
        const std::vector<std::string> args = {"--seed", "1", "--set", "duration_minutes=1",
                                               "--set", "sample_rate_switch=1000"};
        std::vector<std::string> told = args;
        told.push_back(row.typed);
        const Outcome o = run(told);
        ASSERT_EQ(o.status, 0) << o.err;
        // After the take's report line.
        const std::size_t report_end = o.err.find('\n', o.err.find(": 1:00, 1000 Hz, ")) + 1;
        EXPECT_EQ(o.err.substr(report_end), row.note) << row.typed;
        std::vector<std::string> quiet = args;
        quiet.push_back("--quiet");
        quiet.push_back(row.typed);
        EXPECT_EQ(run(quiet).err, "") << row.typed;
    }
}

}  // namespace
