#pragma once

// A WAV file as its list of chunks and back: for tests that edit a take as other programs
// re-save it (chunks moved, dropped, doubled, of odd length).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::test {

struct Chunk {
    std::string id;
    std::string body;  // without its pad byte
};

inline std::uint32_t le32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t k = 4; k-- > 0;) v = v << 8 | static_cast<unsigned char>(bytes[at + k]);
    return v;
}

inline std::string le32_bytes(std::uint64_t v) {
    std::string bytes(4, '\0');
    for (std::size_t k = 0; k < 4; ++k) bytes[k] = static_cast<char>((v >> (8 * k)) & 0xFF);
    return bytes;
}

// The chunks after the RIFF header, each read past its pad byte.
inline std::vector<Chunk> chunks_of(const std::string& wav) {
    std::vector<Chunk> chunks;
    for (std::size_t at = 12; at + 8 <= wav.size();) {
        const std::uint32_t size = le32(wav, at + 4);
        chunks.push_back({wav.substr(at, 4), wav.substr(at + 8, size)});
        at += 8 + size + (size & 1);
    }
    return chunks;
}

// The file again, each chunk of odd length followed by its pad byte, as RIFF asks.
inline std::string file_of(const std::vector<Chunk>& chunks) {
    std::string body = "WAVE";
    for (const Chunk& c : chunks) {
        body += c.id + le32_bytes(c.body.size()) + c.body;
        if (c.body.size() % 2 == 1) body += '\0';
    }
    return "RIFF" + le32_bytes(body.size()) + body;
}

}  // namespace quorvane::test
