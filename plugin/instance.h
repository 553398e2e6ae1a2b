#pragma once

#include "atom_events.h"
#include "ports.h"
#include "request_ring.h"
#include "take_maker.h"
#include "take_player.h"
#include "uris.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/log/logger.h>
#include <lv2/worker/worker.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace quorvane::lv2 {

// What the worker carries: a wake-up for the maker, takes to free, and (back) that it is done.
struct WorkMessage {
    enum class Kind : std::uint32_t { serve, release, done } kind;
};

// One plugin instance. The audio thread owns everything but the maker (which locks for itself)
// and the ring's reading side.
struct Instance {
    Instance(std::int64_t rate, LV2_URID_Map& map, LV2_Worker_Schedule* schedule,
             LV2_Log_Log* log);

    LV2_URID_Map& map;
    LV2_Worker_Schedule* schedule;  // none in an offline host: takes are made in the cycle
    LV2_Log_Logger logger{};
    Uris uris;
    std::int64_t rate;

    std::array<void*, port_count> ports{};

    RequestRing requests;
    std::atomic<bool> cancel{false};
    TakeMaker maker;
    TakePlayer player;
    Transport transport;

    // The ports as last asked for, and whether the next cycle must ask again (a restored
    // session, a full ring).
    std::array<float, port_count> asked_ports{};
    std::atomic<bool> ask_ports{true};
    std::uint64_t last_serial = 0;  // of the newest request
    std::uint64_t released = 0;     // the player's count of takes let go, when last freed
    Request scratch;                  // built here, copied into the ring
    std::array<char, Request::path_capacity> loaded_path{};
    std::uint32_t loaded_path_length = 0;
    LV2_Atom_Forge forge{};
    EventRoom event_room;
};

// The cycle's work, the worker's and the state's, in lv2_plugin.cpp and plugin_state.cpp.
void run_instance(Instance& instance, std::uint32_t frames);

}  // namespace quorvane::lv2
