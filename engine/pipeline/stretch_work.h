#pragma once

#include "large_array.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace quorvane {

// How a take of `total` frames is cut for work that must see its frames in order (a filter, an
// encoder) yet should run on many cores: stretch s owns frames [first(s), end(s)), and its work
// also reads the `lead` frames before them (fewer at the take's start), which the stretch before
// it owns: enough for a filter to settle before the stretch begins.
struct StretchCut {
    std::int64_t total = 0;
    std::int64_t length = 1;  // frames each stretch owns, but the last
    std::int64_t lead = 0;    // below length

    std::int64_t count() const { return (total + length - 1) / length; }
    std::int64_t first(std::int64_t s) const { return s * length; }
    std::int64_t end(std::int64_t s) const { return std::min(total, first(s) + length); }
    std::int64_t from(std::int64_t s) const { return std::max<std::int64_t>(0, first(s) - lead); }
};

// Why the work of a take that stopped short of its end cannot finish: its last stretches wait for
// frames that never come.
inline std::string short_take_text(std::int64_t frames, std::int64_t total) {
    return "the take ended after " + std::to_string(frames) + " of its " + std::to_string(total) +
           " frames";
}

// Work on the stretches of a take whose blocks come from many threads, in any order: each block
// is put into the stretches that hold its frames (its own, and the next one's lead), and once a
// stretch holds all of its frames, `work` runs on it on one of `threads` threads of this object's
// own, many stretches at once; then `in_order`, when given, runs on the stretches one after
// another in take order (a file's bytes, a running checksum), on whichever of those threads is
// free. Stretches wait in `slots` rooms, allocated once and touched only as used: rooms are
// handed to the stretches in take order as their first frames come, the one freed last first,
// so that a take touches only as many as it has in use at once; a block whose stretch finds no
// free room waits in put until the work of an earlier stretch is done. The first failure of any
// work is rethrown by the next put and by finish. Destroyed before finish, it drops the
// stretches not yet begun and waits only for those being worked on.
template <class T>
class StretchWork {
public:
    // samples: frames [cut.from(s), cut.end(s)) of stretch s, `channels` samples each.
    using Work = std::function<void(std::int64_t s, std::span<const T> samples)>;
    // Writes frames [at, at + to.size() / channels) into `to`.
    using Fill = std::function<void(std::int64_t at, std::span<T> to)>;

    StretchWork(const StretchCut& cut, int channels, unsigned threads, std::size_t slots, Work work,
                Work in_order = {})
        : cut_(cut),
          channels_(static_cast<std::size_t>(channels)),
          slot_size_(static_cast<std::size_t>(cut.length + cut.lead) * channels_),
          slots_(std::max<std::size_t>(
              2, std::min(slots,
                          static_cast<std::size_t>(std::max<std::int64_t>(cut.count(), 1))))),
          work_(std::move(work)),
          in_order_(std::move(in_order)),
          data_(large_array<T>(slots_ * slot_size_)),
          rooms_(slots_),
          room_of_stretch_(static_cast<std::size_t>(std::max<std::int64_t>(cut.count(), 0)), none) {
        for (std::size_t k = slots_; k-- > 0;) free_rooms_.push_back(k);
        const unsigned n = std::max(1u, std::min<unsigned>(
                                            threads, static_cast<unsigned>(std::max<std::int64_t>(
                                                         cut.count(), 1))));
        threads_.reserve(n);
        for (unsigned i = 0; i < n; ++i) threads_.emplace_back([this] { run(); });
    }
    ~StretchWork() { stop(); }
    StretchWork(const StretchWork&) = delete;
    StretchWork& operator=(const StretchWork&) = delete;

    // Frames [first, first + frames) into every stretch that holds any of them, as `fill` writes
    // them. Safe to call from many threads at once, for different frames, as an ordered pipeline
    // makes its blocks: a block may wait here only for stretches before its own (for the first
    // frames of one, or for the work on one), whose frames all lie in blocks taken before it,
    // which never wait for it.
    void put(std::int64_t first, std::int64_t frames, const Fill& fill) {
        const std::int64_t last = std::min(cut_.count() - 1,
                                           (first + frames + cut_.lead - 1) / cut_.length);
        for (std::int64_t s = first / cut_.length; s <= last; ++s) {
            const std::int64_t lo = std::max(first, cut_.from(s));
            const std::int64_t hi = std::min(first + frames, cut_.end(s));
            if (lo >= hi) continue;
            {
                std::unique_lock lock(mutex_);
                room_free_.wait(lock, [&] { return failure_ || has_room(s); });
                if (failure_) std::rethrow_exception(failure_);
            }
            Room& room = room_of(s);
            fill(lo, std::span(slot(s).data() + static_cast<std::size_t>(lo - cut_.from(s)) *
                                                    channels_,
                               static_cast<std::size_t>(hi - lo) * channels_));
            std::lock_guard lock(mutex_);
            room.filled += hi - lo;
            if (room.filled == cut_.end(s) - cut_.from(s)) {
                ready_.push_back(s);
                work_waiting_.notify_one();
            }
        }
    }

    // Waits until every stretch is done; rethrows the first failure.
    void finish() {
        {
            std::unique_lock lock(mutex_);
            room_free_.wait(lock, [&] { return failure_ || done_ == cut_.count(); });
        }
        stop();
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    struct Room {
        std::int64_t filled = 0;  // of its stretch's frames
        bool worked = false;      // its stretch's work is done; in order next
    };
    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    // With the lock held: whether stretch s has its room, which it gets once every stretch before
    // it has had one (so that the earliest stretch never waits for a later one) and one is free.
    bool has_room(std::int64_t s) {
        const auto k = static_cast<std::size_t>(s);
        if (room_of_stretch_[k] != none) return true;
        if (s != next_room_ || free_rooms_.empty()) return false;
        room_of_stretch_[k] = free_rooms_.back();
        free_rooms_.pop_back();
        ++next_room_;
        room_free_.notify_all();  // the stretch after it may take one now
        return true;
    }
    Room& room_of(std::int64_t s) { return rooms_[room_of_stretch_[static_cast<std::size_t>(s)]]; }
    std::span<T> slot(std::int64_t s) const {
        const std::size_t size = static_cast<std::size_t>(cut_.end(s) - cut_.from(s)) * channels_;
        return {data_.get() + room_of_stretch_[static_cast<std::size_t>(s)] * slot_size_, size};
    }

    void run() {
        // Below the render's threads: on a busy machine the work on stretches takes the cores
        // the render leaves, and never the one that writes the take's blocks. (Only advice: the
        // work is the same without it.)
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 5);
        for (;;) {
            std::int64_t s = 0;
            {
                std::unique_lock lock(mutex_);
                work_waiting_.wait(lock, [&] { return stop_ || failure_ || !ready_.empty(); });
                if (stop_ || failure_) return;
                s = ready_.front();
                ready_.pop_front();
            }
            try {
                work_(s, slot(s));
            } catch (...) {
                fail(std::current_exception());
                return;
            }
            worked(s);
        }
    }

    // After the work on stretch s: its room is free, or, for work in order, every stretch whose
    // turn has come runs it, on this thread unless another is at it already.
    void worked(std::int64_t s) {
        std::unique_lock lock(mutex_);
        room_of(s).worked = true;
        if (!in_order_) {
            release(s);
            return;
        }
        if (ordering_) return;  // that thread finds this stretch done when its turn comes
        ordering_ = true;
        while (!stop_ && !failure_ && next_ < cut_.count() &&
               room_of_stretch_[static_cast<std::size_t>(next_)] != none && room_of(next_).worked) {
            const std::int64_t t = next_;
            lock.unlock();
            try {
                in_order_(t, slot(t));
            } catch (...) {
                lock.lock();
                ordering_ = false;
                lock.unlock();
                fail(std::current_exception());
                return;
            }
            lock.lock();
            release(t);
            ++next_;
        }
        ordering_ = false;
    }

    // With the lock held.
    void release(std::int64_t s) {
        room_of(s) = Room{};
        free_rooms_.push_back(room_of_stretch_[static_cast<std::size_t>(s)]);
        ++done_;
        room_free_.notify_all();
    }

    void fail(std::exception_ptr e) {
        std::lock_guard lock(mutex_);
        if (!failure_) failure_ = std::move(e);
        room_free_.notify_all();
        work_waiting_.notify_all();
    }

    void stop() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            work_waiting_.notify_all();
        }
        for (std::jthread& t : threads_)
            if (t.joinable()) t.join();
    }

    const StretchCut cut_;
    const std::size_t channels_;
    const std::size_t slot_size_;  // samples
    const std::size_t slots_;
    const Work work_;
    const Work in_order_;
    const std::shared_ptr<T[]> data_;

    std::mutex mutex_;
    std::condition_variable room_free_;     // puts and finish wait here
    std::condition_variable work_waiting_;  // the threads wait here for whole stretches
    std::vector<Room> rooms_;
    std::vector<std::size_t> room_of_stretch_;  // none before its first frame
    std::vector<std::size_t> free_rooms_;       // the one freed last at the back
    std::int64_t next_room_ = 0;                // the first stretch without a room
    std::deque<std::int64_t> ready_;
    std::int64_t next_ = 0;  // the stretch whose turn in order is next
    std::int64_t done_ = 0;
    bool ordering_ = false;
    bool stop_ = false;
    std::exception_ptr failure_;
    std::vector<std::jthread> threads_;  // last: they start once the rest is there
};

}  // namespace quorvane
