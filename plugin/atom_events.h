#pragma once

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace quorvane::lv2 {

// Room for one event of an atom sequence, aligned as an event must be. Some hosts (jalv) hand
// over sequences at addresses that are not 8-byte aligned: every event is copied here before it
// is read, so that nothing reads a 64-bit field where it does not lie aligned.
struct alignas(8) EventRoom {
    std::array<std::uint8_t, 8192> bytes;
};

// Calls f(event) for each event of the sequence at `sequence`, in order, each copied into `room`;
// an event larger than the room is passed over.
template <class F>
void for_each_event(const void* sequence, EventRoom& room, F&& f) {
    const auto* at = static_cast<const std::uint8_t*>(sequence);
    LV2_Atom_Sequence head;
    std::memcpy(&head, at, sizeof head);
    const std::uint64_t end = sizeof(LV2_Atom) + std::uint64_t{head.atom.size};
    for (std::uint64_t offset = sizeof(LV2_Atom_Sequence);
         offset + sizeof(LV2_Atom_Event) <= end;) {
        LV2_Atom_Event event;
        std::memcpy(&event, at + offset, sizeof event);
        const std::uint64_t size = sizeof(LV2_Atom_Event) + std::uint64_t{event.body.size};
        if (offset + size > end) return;
        if (size <= room.bytes.size()) {
            std::memcpy(room.bytes.data(), at + offset, size);
            f(*reinterpret_cast<const LV2_Atom_Event*>(room.bytes.data()));
        }
        offset += lv2_atom_pad_size(static_cast<std::uint32_t>(size));
    }
}

}  // namespace quorvane::lv2
