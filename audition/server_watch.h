#pragma once

#include <functional>
#include <memory>

namespace quorvane::audition {

// Watches whether the sound server is there, without playing anything: a connection of its own
// that the server's loss breaks at once (its state changes, nothing is polled), and while the
// server is away a new try now and then, so that its return is noticed within a fraction of a
// second. It never starts a server. Works on a thread of its own; `on_change` is called from it,
// with whether the server takes connections, whenever that changes (and once at the start), and
// must be quick and thread-safe.
class ServerWatch {
public:
    explicit ServerWatch(std::function<void(bool there)> on_change);
    ~ServerWatch();
    ServerWatch(const ServerWatch&) = delete;
    ServerWatch& operator=(const ServerWatch&) = delete;

private:
    struct Loop;
    std::unique_ptr<Loop> loop_;
};

}  // namespace quorvane::audition
