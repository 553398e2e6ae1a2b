#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quorvane {

// FLAC frames moved to another place in a stream. A stream of fixed-size blocks numbers its frames
// in their headers, and libFLAC numbers each encoder's from 0: frames that encoders made of
// different stretches of a take join into one stream once each carries its own number, with the
// header's CRC-8 and the frame's CRC-16 that cover it. libFLAC keeps its CRCs to itself, so they
// are written here, as the format defines them (x^8 + x^2 + x + 1 and x^16 + x^15 + x^2 + 1, most
// significant bit first, from zero).
std::uint8_t flac_crc8(std::span<const std::byte> bytes);
std::uint16_t flac_crc16(std::span<const std::byte> bytes);

// Appends `frame` (one whole frame of a fixed-blocksize stream, as libFLAC wrote it) to `out`
// with the frame number `number`, its CRCs made to cover it. Throws Error when `frame` is no such
// frame (its header's CRC does not hold).
void append_renumbered_frame(std::span<const std::byte> frame, std::uint64_t number,
                             std::vector<std::byte>& out);

}  // namespace quorvane
