// The walk over a WAV take's chunks, as other programs lay them out when they save a take again:
// chunks of odd length with their pad bytes, samples of odd length, the INFO list after the
// samples. The recipe and the comment are found wherever they stand, from a file and a pipe, in
// a WAV file and in the RF64 file of a take past 4 GiB alike.

#include "engine/render_support.h"

#include "analysis/render_drone.h"
#include "flow/take_flow.h"
#include "take/take_recipe.h"
#include "take/wav_sink.h"
#include "take_value/take.h"

#include "support/riff_chunks.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace quorvane;
using quorvane::test::ScratchFolder;
using quorvane::test::short_patch;

using test::Chunk;
using test::chunks_of;
using test::file_of;
using test::le32;
using test::le32_bytes;
using test::le64_bytes;
using test::rf64_chunks_of;
using test::rf64_file_of;

std::size_t index_of(const std::vector<Chunk>& chunks, const std::string& id) {
    return static_cast<std::size_t>(
        std::find_if(chunks.begin(), chunks.end(), [&](const Chunk& c) { return c.id == id; }) -
        chunks.begin());
}

void move_after_samples(std::vector<Chunk>& chunks, const std::string& id) {
    const std::size_t at = index_of(chunks, id);
    const Chunk moved = chunks[at];
    chunks.erase(chunks.begin() + static_cast<std::ptrdiff_t>(at));
    chunks.push_back(moved);
}

// An INFO list of the given software and comment, each entry's text ended by a NUL and padded
// when odd, as libsndfile and most tools write one.
std::string info_list(const std::string& software, const std::string& comment) {
    std::string list = "INFO";
    for (const auto& [id, text] : {std::pair{"ISFT", software}, std::pair{"ICMT", comment}}) {
        const std::string value = text + '\0';
        list += std::string(id) + le32_bytes(value.size()) + value;
        if (value.size() % 2 == 1) list += '\0';
    }
    return list;
}

// The recipe read from a file and from a pipe: the seed and the warnings, or the refusal.
std::string reading(const std::function<TakeRecipe()>& read) {
    try {
        const TakeRecipe recipe = read();
        std::string text = "seed " + std::to_string(recipe.seed);
        for (const std::string& w : recipe.warnings) text += "; " + w;
        return text;
    } catch (const Error& e) {
        return e.what();
    }
}

// From a stream socket, which a pipe's reads are, and whose writer gets no SIGPIPE when the
// reader stops early.
std::string reading_from_pipe(const std::string& bytes) {
    int ends[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    std::thread writer([&] {
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t n = ::send(ends[1], bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        ::close(ends[1]);
    });
    const std::string read = reading([&] { return read_take_recipe(ends[0], {}); });
    ::shutdown(ends[0], SHUT_RDWR);
    writer.join();
    ::close(ends[0]);
    return read;
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(TakeChunkWalk, TakesSavedAgainByOtherProgramsKeepTheirRecipe) {
    ScratchFolder folder;
    const std::string card = "{\n  \"base_frequency\": 55\n}";
    const auto rendered = [&](const char* bit_depth) {
        const std::string path = folder.file("take.wav");
        render_drone(Take{short_patch({{PatchKey::bit_depth, bit_depth}}), 21, {}, 0}, path, {},
                     FileRoute{card, false, {}});
        return chunks_of(file_bytes(path));
    };
    const std::vector<Chunk> plain = rendered("16");
    const std::vector<Chunk> deep = rendered("24");  // 3 bytes a frame

    std::vector<Chunk> odd_ahead = plain;  // a chunk of 5 bytes and its pad before the rest
    odd_ahead.insert(odd_ahead.begin() + 1, Chunk{"note", "hello"});
    std::vector<Chunk> odd_samples = deep;  // a frame less: samples of odd length, padded
    odd_samples[index_of(odd_samples, "data")].body.resize(
        odd_samples[index_of(odd_samples, "data")].body.size() - 3);
    move_after_samples(odd_samples, "qrcp");
    std::vector<Chunk> odd_list_after = plain;  // an INFO list of 15 bytes after the samples
    odd_list_after[index_of(odd_list_after, "LIST")].body =
        std::string("INFO") + "INAM" + le32_bytes(3) + std::string("ab\0", 3);
    move_after_samples(odd_list_after, "LIST");
    move_after_samples(odd_list_after, "qrcp");
    std::vector<Chunk> info_after = plain;  // the list last, as some tools write it
    info_after[index_of(info_after, "LIST")].body =
        info_list("Lavf60.16.100", "seed: 9\n" + card);
    move_after_samples(info_after, "LIST");

    const struct {
        const char* name;
        std::vector<Chunk> chunks;
        std::string gives;
    } cases[] = {
        {"as rendered", plain, "seed 21"},
        {"a chunk of odd length ahead of the samples", odd_ahead, "seed 21"},
        {"samples of odd length, the recipe after them", odd_samples, "seed 21"},
        {"a list of odd length after the samples, the recipe after it", odd_list_after,
         "seed 21"},
        {"the INFO list after the samples, its comment another seed's", info_after,
         "seed 21; its LIST/INFO comment, which players show, gives seed 9 where the recipe has "
         "seed 21; the checked recipe is what loads"},
    };
    for (const auto& c : cases) {
        const std::string bytes = file_of(c.chunks);
        const std::string path = folder.file("saved.wav");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        EXPECT_EQ(reading([&] { return read_take_recipe(path); }), c.gives) << c.name;
        EXPECT_EQ(reading_from_pipe(bytes), c.gives) << c.name;
    }
}

// An RF64 take, as the writer makes one past its limit (here, any take), is walked by the sizes of
// its ds64 chunk: the samples passed over by their 64-bit length, whatever the data chunk's own
// all-ones size says, so that chunks after them are found, a file cut short is told as one, and
// a stream whose writer left the sizes 0 reads to its end.
TEST(TakeChunkWalk, Rf64TakesAreWalkedByTheirDs64Sizes) {
    ScratchFolder folder;
    const std::string card = "{\n  \"base_frequency\": 55\n}";
    const std::string path = folder.file("long.wav");
    WavSink sink(path, card, 0);
    TakeSink* const sinks[] = {&sink};
    run_take_flow(Take{short_patch({{PatchKey::bit_depth, "24"}}), 21, {}, 0}, {}, sinks);
    const std::string written = file_bytes(path);
    ASSERT_EQ(written.substr(0, 4), "RF64");
    const std::vector<Chunk> chunks = rf64_chunks_of(written);
    const std::size_t data_at = written.find("data\xff\xff\xff\xff") + 8;
    ASSERT_EQ(written.size() - data_at, 60000 * 3);

    std::vector<Chunk> odd_after = chunks;  // a frame less, the list and the recipe after it
    odd_after[index_of(odd_after, "data")].body.resize(60000 * 3 - 3);
    move_after_samples(odd_after, "LIST");
    move_after_samples(odd_after, "qrcp");
    std::string altered = written;
    altered[written.find("\"base_frequency\"", written.find("qrcp"))] = '\'';
    std::string unsized = written;  // as a writer to a pipe leaves its sizes
    unsized.replace(20, 24, std::string(24, '\0'));

    const struct {
        const char* name;
        std::string bytes;
        std::string gives;
    } cases[] = {
        {"as written", written, "seed 21"},
        {"samples of odd length, the list and the recipe after them", rf64_file_of(odd_after),
         "seed 21"},
        {"cut short within its samples", written.substr(0, data_at + 30000 * 3),
         "seed 21; its sound is cut short: the file ends after 0:30 of its 1:00; the recipe, "
         "which makes the whole take, is what loads"},
        {"its ds64 sizes left 0", unsized, "seed 21"},
        {"its card altered", altered,
         "its recorded patch or seed was altered (its check does not match)"},
    };
    for (const auto& c : cases) {
        const std::string saved = folder.file("saved.wav");
        std::ofstream(saved, std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_EQ(reading([&] { return read_take_recipe(saved); }), c.gives) << c.name;
        EXPECT_EQ(reading_from_pipe(c.bytes), c.gives) << c.name;
    }
    // The header alone, as a player's reader has it.
    EXPECT_EQ(take_recipe_of_bytes(written.substr(0, data_at)).patch_card, card);
}

}  // namespace
