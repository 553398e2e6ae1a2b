// The walk over a WAV take's chunks, as other programs lay them out when they save a take again:
// chunks of odd length with their pad bytes, samples of odd length, the INFO list after the
// samples. The recipe and the comment are found wherever they stand, from a file and a pipe.

#include "engine/render_support.h"

#include "analysis/render_drone.h"
#include "take/take_recipe.h"
#include "take_value/take.h"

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

struct Chunk {
    std::string id;
    std::string body;  // without its pad byte
};

std::uint32_t le32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t k = 4; k-- > 0;) v = v << 8 | static_cast<unsigned char>(bytes[at + k]);
    return v;
}

std::string le32_bytes(std::uint64_t v) {
    std::string bytes(4, '\0');
    for (std::size_t k = 0; k < 4; ++k) bytes[k] = static_cast<char>((v >> (8 * k)) & 0xFF);
    return bytes;
}

std::vector<Chunk> chunks_of(const std::string& wav) {
    std::vector<Chunk> chunks;
    for (std::size_t at = 12; at + 8 <= wav.size();) {
        const std::uint32_t size = le32(wav, at + 4);
        chunks.push_back({wav.substr(at, 4), wav.substr(at + 8, size)});
        at += 8 + size + (size & 1);
    }
    return chunks;
}

// The file again, each chunk of odd length followed by its pad byte, as RIFF asks.
std::string file_of(const std::vector<Chunk>& chunks) {
    std::string body = "WAVE";
    for (const Chunk& c : chunks) {
        body += c.id + le32_bytes(c.body.size()) + c.body;
        if (c.body.size() % 2 == 1) body += '\0';
    }
    return "RIFF" + le32_bytes(body.size()) + body;
}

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

}  // namespace
