#include "audition/take_preparer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvane::audition {
namespace {

using namespace std::chrono_literals;

Take take_of(int minutes, const char* rate = "8000", const char* tape = "NORMAL") {
    ParamSet p;
    p.set(PatchKey::duration_minutes, minutes);
    p.set(PatchKey::sample_rate_switch, rate);
    p.set(PatchKey::tape_speed_switch, tape);
    return Take{p, 1, {}, 0};
}

// The longest take the panel allows: its preparation lasts long enough for requests to pile up.
Take long_take() { return take_of(20, "96000", "HALF"); }

// The tags of the requests a preparer came to, in order, and a way to wait for the last one.
class Outcomes {
public:
    void add(const TakePreparer::Prepared& prepared) {
        {
            std::lock_guard lock(mutex_);
            tags_.push_back(prepared.tag);
            EXPECT_TRUE(prepared.take) << prepared.error;
        }
        changed_.notify_all();
    }
    std::vector<std::uint64_t> until(std::uint64_t last) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 60s, [&] { return !tags_.empty() && tags_.back() == last; });
        return tags_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::uint64_t> tags_;
};

// Requests made while a take is prepared wait, and each newer one takes the place of the one
// waiting: after the take being prepared (if it had begun) only the latest is prepared.
TEST(TakePreparer, OnlyTheLatestWaitingRequestIsPrepared) {
    Outcomes outcomes;
    TakePreparer preparer([&](TakePreparer::Prepared p) { outcomes.add(p); }, [] {});
    preparer.request(long_take(), 1, false);
    // Time to begin it, which takes far longer; had it not begun, the next request replaces it.
    std::this_thread::sleep_for(50ms);
    for (std::uint64_t tag = 2; tag <= 5; ++tag) preparer.request(take_of(1), tag, false);
    const std::vector<std::uint64_t> got = outcomes.until(5);
    EXPECT_TRUE(got == (std::vector<std::uint64_t>{1, 5}) || got == std::vector<std::uint64_t>{5})
        << testing::PrintToString(got);
}

// A restart gives up the take being prepared: it never comes.
TEST(TakePreparer, ARestartGivesUpTheTakeBeingPrepared) {
    Outcomes outcomes;
    TakePreparer preparer([&](TakePreparer::Prepared p) { outcomes.add(p); }, [] {});
    preparer.request(long_take(), 1, false);
    std::this_thread::sleep_for(50ms);
    preparer.request(take_of(1), 2, true);
    EXPECT_EQ(outcomes.until(2), std::vector<std::uint64_t>{2});
}

}  // namespace
}  // namespace quorvane::audition
