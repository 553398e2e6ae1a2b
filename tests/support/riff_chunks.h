#pragma once

// A WAV or RF64 file as its list of chunks and back: for tests that edit a take as other programs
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

inline std::uint64_t le64(const std::string& bytes, std::size_t at) {
    return le32(bytes, at) | std::uint64_t{le32(bytes, at + 4)} << 32;
}

inline std::string le64_bytes(std::uint64_t v) {
    return le32_bytes(v & 0xFFFFFFFF) + le32_bytes(v >> 32);
}

// The chunks of an RF64 file after its header, as chunks_of gives a WAV file's: the ds64 chunk
// left out, the samples as long as it says.
inline std::vector<Chunk> rf64_chunks_of(const std::string& rf64) {
    std::vector<Chunk> chunks;
    std::uint64_t data_bytes = 0;
    for (std::size_t at = 12; at + 8 <= rf64.size();) {
        const std::string id = rf64.substr(at, 4);
        std::uint64_t size = le32(rf64, at + 4);
        if (id == "ds64") data_bytes = le64(rf64, at + 16);
        if (id == "data" && size == 0xFFFFFFFF) size = data_bytes;
        if (id != "ds64") chunks.push_back({id, rf64.substr(at + 8, size)});
        at += 8 + size + (size & 1);
    }
    return chunks;
}

// An RF64 file of the chunks, laid out as libsndfile writes one: a ds64 chunk first with the
// file's sizes (no table), the data chunk's own size all ones.
inline std::string rf64_file_of(const std::vector<Chunk>& chunks) {
    std::string rest;
    std::uint64_t data_bytes = 0;
    std::uint64_t frame_bytes = 1;
    for (const Chunk& c : chunks) {
        const bool data = c.id == "data";
        if (data) data_bytes = c.body.size();
        if (c.id == "fmt ") frame_bytes = le32(c.body, 12) & 0xFFFF;
        rest += c.id + (data ? le32_bytes(0xFFFFFFFF) : le32_bytes(c.body.size())) + c.body;
        if (c.body.size() % 2 == 1) rest += '\0';
    }
    const std::string ds64_body = std::string(8, '\0') + le64_bytes(data_bytes) +
                                  le64_bytes(data_bytes / frame_bytes) + le32_bytes(0);
    const std::string body = "WAVE" + ("ds64" + le32_bytes(ds64_body.size())) + ds64_body + rest;
    std::string file = "RF64" + le32_bytes(0xFFFFFFFF) + body;
    file.replace(20, 8, le64_bytes(file.size() - 8));
    return file;
}

}  // namespace quorvane::test
