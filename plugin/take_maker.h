#pragma once

#include "ports.h"
#include "request_ring.h"
#include "take_player.h"

#include "take_value/take.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace quorvane::lv2 {

// Makes takes off the audio thread: holds the take asked for (the loaded card, take or saved
// session, with each control port that has moved since), reads the requests in order and
// prepares the take they come to at the host's rate, which it offers to the player. Every call
// may block; none may come from a live audio thread.
class TakeMaker {
public:
    // `log` receives one line for each problem a user should hear of (a refused file, a take
    // that cannot be made); called on the serving thread.
    TakeMaker(std::int64_t host_rate, std::function<void(const std::string&)> log);

    // Reads every request waiting, then prepares the take they ask for, if it differs from the
    // last one made, and offers it to `player`: offers come in the order of the requests they
    // answer. Raising `cancel` (a newer request) stops a preparation, which then starts again
    // with the newer requests read.
    void serve(RequestRing& requests, std::atomic<bool>& cancel, TakePlayer& player);
    // The serial of the newest request whose take has been offered (or found unchanged, or could
    // not be made): once it is the newest asked for, every take asked for is with the player.
    std::uint64_t served_serial() const { return served_.load(std::memory_order_acquire); }

    // The take asked for now, as the session saves it.
    Take asked() const;
    // A saved session's take: asked for from now on. The control ports as the next request shows
    // them are taken as its own (a host restores them beside it), not as moves.
    void restore(const Take& take);

    // The take played for `asked` at `host_rate`: the patch's sample rate is the host's.
    static Take at_rate(Take asked, std::int64_t host_rate);

private:
    void read(const Request& request);

    const std::int64_t host_rate_;
    const std::function<void(const std::string&)> log_;
    mutable std::mutex mutex_;
    Take asked_;
    std::array<float, port_count> applied_;  // each port's value when it last moved
    bool adopt_ports_ = false;
    std::optional<Take> made_;  // the take asked for when a take was last made or tried
    std::atomic<std::uint64_t> served_{0};
};

}  // namespace quorvane::lv2
