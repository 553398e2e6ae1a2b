#include "flac_frames.h"

#include "base/error.h"

#include <array>

namespace quorvane {
namespace {

template <class Word, Word polynomial>
constexpr std::array<Word, 256> crc_table() {
    constexpr int top = 8 * sizeof(Word) - 8;
    std::array<Word, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        auto r = static_cast<Word>(byte << top);
        for (int bit = 0; bit < 8; ++bit)
            r = static_cast<Word>((r & (Word{1} << (top + 7))) != 0 ? (r << 1) ^ polynomial
                                                                     : r << 1);
        table[byte] = r;
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> crc8_table = crc_table<std::uint8_t, 0x07>();
constexpr std::array<std::uint16_t, 256> crc16_table = crc_table<std::uint16_t, 0x8005>();

// The frame number as the header codes it: UTF-8's scheme, stretched to 31 bits.
void append_number(std::uint64_t v, std::vector<std::byte>& out) {
    const auto put = [&](unsigned b) { out.push_back(static_cast<std::byte>(b)); };
    if (v < 0x80) {
        put(static_cast<unsigned>(v));
        return;
    }
    int tail = v < 0x800 ? 1 : v < 0x10000 ? 2 : v < 0x200000 ? 3 : v < 0x4000000 ? 4 : 5;
    if (v >= 0x80000000) throw Error("a FLAC stream of fixed blocks numbers fewer frames");
    const unsigned lead = (0xFF00u >> (tail + 1)) & 0xFFu;  // 110xxxxx, 1110xxxx, ...
    put(lead | static_cast<unsigned>(v >> (6 * tail)));
    while (tail-- > 0) put(0x80u | static_cast<unsigned>((v >> (6 * tail)) & 0x3F));
}

// Bytes of the coded frame number that starts with `lead`.
std::size_t number_bytes(unsigned lead) {
    std::size_t n = 1;
    if (lead >= 0xC0)
        for (unsigned bit = 0x40; (lead & bit) != 0 && n < 7; bit >>= 1) ++n;
    return n;
}

// a * b modulo the CRC-16's polynomial, both of degree below 16: the product of two remainders.
std::uint16_t times(std::uint16_t a, std::uint16_t b) {
    std::uint16_t r = 0;
    for (int bit = 15; bit >= 0; --bit) {
        r = static_cast<std::uint16_t>((r & 0x8000) != 0 ? (r << 1) ^ 0x8005 : r << 1);
        if (((a >> bit) & 1) != 0) r ^= b;
    }
    return r;
}

// x^(8 bytes) modulo the polynomial: what `bytes` more bytes do to a CRC-16 from zero.
std::uint16_t past(std::size_t bytes) {
    std::uint16_t result = 1, power = 0x0100;  // x^0, x^8
    for (; bytes > 0; bytes >>= 1, power = times(power, power))
        if ((bytes & 1) != 0) result = times(result, power);
    return result;
}

}  // namespace

std::uint8_t flac_crc8(std::span<const std::byte> bytes) {
    std::uint8_t crc = 0;
    for (std::byte b : bytes) crc = crc8_table[crc ^ static_cast<std::uint8_t>(b)];
    return crc;
}

std::uint16_t flac_crc16(std::span<const std::byte> bytes) {
    std::uint16_t crc = 0;
    for (std::byte b : bytes)
        crc = static_cast<std::uint16_t>((crc << 8) ^
                                         crc16_table[(crc >> 8) ^ static_cast<std::uint8_t>(b)]);
    return crc;
}

void append_renumbered_frame(std::span<const std::byte> frame, std::uint64_t number,
                             std::vector<std::byte>& out) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned>(frame[i]); };
    if (frame.size() < 8 || at(0) != 0xFF || (at(1) & 0xFE) != 0xF8 || (at(1) & 1) != 0)
        throw Error("libFLAC wrote no whole frame of fixed blocks");
    // After the number: the block size and the rate, where their codes say they follow.
    const unsigned size_code = at(2) >> 4;
    const unsigned rate_code = at(2) & 0x0F;
    const std::size_t number_at = 4;
    const std::size_t number_end = number_at + number_bytes(at(number_at));
    const std::size_t size_bytes = size_code == 6 ? 1 : size_code == 7 ? 2 : 0;
    const std::size_t rate_bytes = rate_code == 12 ? 1 : rate_code == 13 || rate_code == 14 ? 2 : 0;
    const std::size_t header_end = number_end + size_bytes + rate_bytes;
    if (header_end + 3 > frame.size() ||
        flac_crc8(frame.first(header_end)) != static_cast<std::uint8_t>(frame[header_end]))
        throw Error("libFLAC wrote no whole frame of fixed blocks");

    const std::size_t start = out.size();
    out.insert(out.end(), frame.begin(), frame.begin() + number_at);
    append_number(number, out);
    out.insert(out.end(), frame.begin() + static_cast<std::ptrdiff_t>(number_end),
               frame.begin() + static_cast<std::ptrdiff_t>(header_end));
    out.push_back(static_cast<std::byte>(flac_crc8(std::span(out).subspan(start))));
    const std::span<const std::byte> header = std::span(out).subspan(start);
    // The frame's CRC-16 without reading it all again: from zero, a CRC is linear in the bytes,
    // and the subframes after the header only carry its part on (crc(h + b) = crc(h) x^8|b| +
    // crc(b)), so a new header changes the old CRC by the difference of the headers' CRCs,
    // carried past the subframes.
    const std::size_t body = frame.size() - 2 - (header_end + 1);
    const auto old_crc =
        static_cast<std::uint16_t>((at(frame.size() - 2) << 8) | at(frame.size() - 1));
    const auto crc = static_cast<std::uint16_t>(
        old_crc ^ times(flac_crc16(frame.first(header_end + 1)) ^ flac_crc16(header), past(body)));
    out.insert(out.end(), frame.begin() + static_cast<std::ptrdiff_t>(header_end + 1),
               frame.end() - 2);
    out.push_back(static_cast<std::byte>(crc >> 8));
    out.push_back(static_cast<std::byte>(crc & 0xFF));
}

}  // namespace quorvane
