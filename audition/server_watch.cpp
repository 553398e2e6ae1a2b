#include "server_watch.h"

#include <pulse/context.h>
#include <pulse/mainloop-api.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <optional>
#include <stdexcept>

namespace quorvane::audition {
namespace {

// While the server is away, how often a connection is tried: its return is noticed well within
// the time a user takes to press Play again.
constexpr pa_usec_t retry_usec = 250 * PA_USEC_PER_MSEC;

}  // namespace

// Everything here runs on the main loop's thread, except construction and destruction.
struct ServerWatch::Loop {
    std::function<void(bool)> on_change;
    pa_threaded_mainloop* mainloop = nullptr;
    pa_context* context = nullptr;
    pa_time_event* retry = nullptr;
    std::optional<bool> told;

    void tell(bool there) {
        if (told == there) return;
        told = there;
        on_change(there);
    }

    void drop_context() {
        if (context == nullptr) return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }

    void connect() {
        drop_context();
        context = pa_context_new(pa_threaded_mainloop_get_api(mainloop), "Quorvane watch");
        if (context == nullptr) return try_later();
        pa_context_set_state_callback(context, &Loop::on_state, this);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            drop_context();
            tell(false);
            try_later();
        }
    }

    void try_later() {
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop);
        timeval when{};
        pa_timeval_add(pa_gettimeofday(&when), retry_usec);
        if (retry == nullptr)
            retry = api->time_new(api, &when, &Loop::on_retry, this);
        else
            api->time_restart(retry, &when);
    }

    static void on_state(pa_context* context, void* self) {
        auto& loop = *static_cast<Loop*>(self);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            loop.tell(true);
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            // Not dropped here, inside its own callback: on the next turn of the loop.
            loop.tell(false);
            loop.try_later();
            break;
        default:
            break;
        }
    }

    static void on_retry(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
        static_cast<Loop*>(self)->connect();
    }
};

ServerWatch::ServerWatch(std::function<void(bool there)> on_change)
    : loop_(std::make_unique<Loop>()) {
    loop_->on_change = std::move(on_change);
    loop_->mainloop = pa_threaded_mainloop_new();
    if (loop_->mainloop == nullptr) throw std::runtime_error("cannot watch the sound server");
    pa_threaded_mainloop_lock(loop_->mainloop);
    loop_->connect();
    const bool started = pa_threaded_mainloop_start(loop_->mainloop) == 0;
    pa_threaded_mainloop_unlock(loop_->mainloop);
    if (!started) {
        pa_threaded_mainloop_free(loop_->mainloop);
        throw std::runtime_error("cannot watch the sound server");
    }
}

ServerWatch::~ServerWatch() {
    pa_threaded_mainloop_stop(loop_->mainloop);
    // The loop's thread is gone: what it used is ours to free.
    if (loop_->retry != nullptr) {
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_->mainloop);
        api->time_free(loop_->retry);
    }
    loop_->drop_context();
    pa_threaded_mainloop_free(loop_->mainloop);
}

}  // namespace quorvane::audition
