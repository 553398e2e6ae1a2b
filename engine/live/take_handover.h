#pragma once

#include "prepare/prepared_take.h"
#include "take_value/take.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace quorvane {

// A prepared take handed to the playing thread, with what it was made from. The playing side holds
// it from TakeHandover::take until it gives it back; neither side copies it.
class HandedTake {
public:
    HandedTake(std::shared_ptr<const PreparedTake> take, Take value, std::uint64_t serial)
        : take(std::move(take)), value(std::move(value)), serial(serial) {}

    const std::shared_ptr<const PreparedTake> take;
    const Take value;
    const std::uint64_t serial;  // the handover's count of offers, from 1

private:
    friend class TakeHandover;
    HandedTake* next_given_back_ = nullptr;
};

// Hands prepared takes from the threads that prepare them to the one that plays them, and the ones
// it is done with back, with no lock that either side could wait on: one pointer exchanged for an
// offer, one list pushed for what is given back. The last reference to a prepared take may free
// megabytes; it is dropped only by release(), off the playing thread.
class TakeHandover {
public:
    TakeHandover() = default;
    ~TakeHandover();
    TakeHandover(const TakeHandover&) = delete;
    TakeHandover& operator=(const TakeHandover&) = delete;

    // Any thread but the playing one. Offers `take`, in place of an offer not taken yet (freed
    // here): the newest is the one that counts. Returns its serial.
    std::uint64_t offer(std::shared_ptr<const PreparedTake> take, Take value);
    // Any thread but the playing one: frees what was given back.
    void release();
    // Any thread: how many takes have been given back so far; a new count asks for release().
    std::uint64_t given_back_count() const {
        return given_back_count_.load(std::memory_order_acquire);
    }

    // The playing thread: the newest offer, or none.
    std::unique_ptr<HandedTake> take();
    // The playing thread: a take it is done with, to be freed by release().
    void give_back(std::unique_ptr<HandedTake> held);

private:
    static_assert(std::atomic<HandedTake*>::is_always_lock_free);
    std::atomic<HandedTake*> offered_{nullptr};
    std::atomic<HandedTake*> given_back_{nullptr};
    std::atomic<std::uint64_t> offers_{0};
    std::atomic<std::uint64_t> given_back_count_{0};
};

}  // namespace quorvane
