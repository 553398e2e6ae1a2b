#pragma once

#include "prepare/prepared_take.h"
#include "take_value/take.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace quorvane::audition {

// Prepares takes (their whole-signal passes) one at a time on a thread of its own, which sleeps
// until there is something to do. A take being prepared goes on while newer requests wait, and
// only the latest waits: under a dragged knob a fresh start for every step would never finish.
class TakePreparer {
public:
    // What a request came to: the prepared take, or why there is none.
    struct Prepared {
        std::uint64_t tag = 0;  // the request's
        std::shared_ptr<const PreparedTake> take;
        Take value;
        std::string error;
    };
    // `done` is called on the preparer's thread for every request prepared or failed (not for one
    // cancelled); `tidy` there too, soon after tidy_soon(). Neither is called under a lock of
    // the preparer's, so both may call it back.
    TakePreparer(std::function<void(Prepared)> done, std::function<void()> tidy);
    ~TakePreparer();
    TakePreparer(const TakePreparer&) = delete;
    TakePreparer& operator=(const TakePreparer&) = delete;

    // Prepares `take` next, in place of a request still waiting; with `restart` the one being
    // prepared is of no use any more and stops soon.
    void request(Take take, std::uint64_t tag, bool restart);
    // Forgets the waiting request and stops the one being prepared.
    void cancel();
    // Runs `tidy` soon on the preparer's thread, once a take being prepared is done.
    void tidy_soon();

private:
    struct Request {
        Take take;
        std::uint64_t tag = 0;
    };
    void run(std::stop_token quit);

    std::function<void(Prepared)> done_;
    std::function<void()> tidy_;
    std::atomic<bool> cancel_{false};
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::optional<Request> waiting_;
    bool tidy_wanted_ = false;
    std::jthread thread_;
};

}  // namespace quorvane::audition
