#include "take_maker.h"

#include "port_values.h"

#include "base/error.h"
#include "patchcard/apply_card.h"

#include <cmath>
#include <new>
#include <string>

namespace quorvane::lv2 {

TakeMaker::TakeMaker(std::int64_t host_rate, std::function<void(const std::string&)> log)
    : host_rate_(host_rate), log_(std::move(log)) {
    asked_.seed = static_cast<std::uint64_t>(default_port_seed);
    // No port has moved yet: the first request's values all count.
    applied_.fill(NAN);
}

Take TakeMaker::at_rate(Take asked, std::int64_t host_rate) {
    asked.params.set(PatchKey::sample_rate_switch, Value(std::to_string(host_rate)));
    return asked;
}

Take TakeMaker::asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
}

void TakeMaker::restore(const Take& take) {
    std::lock_guard lock(mutex_);
    asked_ = take;
    adopt_ports_ = true;
}

void TakeMaker::read(const Request& request) {
    if (request.kind == Request::Kind::load) {
        const std::string path(request.path_text());
        try {
            const patchcard::AppliedCard applied = patchcard::apply_card_file(asked_.params, path);
            asked_.params = applied.params;
            if (applied.seed) asked_.seed = applied.seed;
            if (applied.ends) asked_.ends = *applied.ends;
            if (applied.stereo_width) asked_.stereo_width = *applied.stereo_width;
            if (applied.warning) log_(*applied.warning);
            // A piece's later takes are made as a render reaches them, which an audio thread must
            // never wait for: the plugin plays the piece's first patch.
            if (applied.piece && !applied.piece->single())
                log_(path + ": a piece of " + std::to_string(applied.piece->takes()) +
                     " takes; the plugin plays its first patch as one take");
        } catch (const Error& e) {
            log_(e.what());
        }
        return;
    }
    for (std::size_t port = 0; port < port_count; ++port) {
        if (!port_is_take_value(port)) continue;
        const float value = request.ports[port];
        // The same bits, or a port never moved from a restored session's values.
        if (value == applied_[port] || adopt_ports_) {
            applied_[port] = value;
            continue;
        }
        applied_[port] = value;
        apply_port(asked_, port, value);
    }
    adopt_ports_ = false;
}

void TakeMaker::serve(RequestRing& requests, std::atomic<bool>& cancel, TakePlayer& player) {
    std::lock_guard lock(mutex_);
    std::uint64_t serial = served_.load(std::memory_order_relaxed);
    for (;;) {
        cancel.store(false, std::memory_order_relaxed);
        Request request;
        while (requests.pop(request)) {
            read(request);
            serial = request.serial;
        }
        if (made_ && *made_ == asked_) break;
        try {
            const Take take = at_rate(asked_, host_rate_);
            RenderControl control;
            control.cancel = &cancel;
            auto prepared = std::make_shared<const PreparedTake>(prepare_take(take, control));
            made_ = asked_;
            player.offer(std::move(prepared), take);
            break;
        } catch (const RenderCancelled&) {
            continue;  // a newer request waits
        } catch (const std::bad_alloc&) {
            log_(not_enough_memory_text("for this take"));
        } catch (const Error& e) {
            log_(e.what());
        }
        // Not made: the take asked for stays what it is, and the take playing plays on.
        made_ = asked_;
        break;
    }
    served_.store(serial, std::memory_order_release);
}

}  // namespace quorvane::lv2
