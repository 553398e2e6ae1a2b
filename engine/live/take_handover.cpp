#include "take_handover.h"

#include <utility>

namespace quorvane {

TakeHandover::~TakeHandover() {
    delete offered_.load(std::memory_order_acquire);
    release();
}

std::uint64_t TakeHandover::offer(std::shared_ptr<const PreparedTake> take, Take value) {
    const std::uint64_t serial = offers_.fetch_add(1, std::memory_order_relaxed) + 1;
    auto offered = std::make_unique<HandedTake>(std::move(take), std::move(value), serial);
    // Whatever the exchange gives back was never taken: no other thread can see it any more.
    delete offered_.exchange(offered.release(), std::memory_order_acq_rel);
    return serial;
}

void TakeHandover::release() {
    HandedTake* held = given_back_.exchange(nullptr, std::memory_order_acquire);
    while (held) delete std::exchange(held, held->next_given_back_);
}

std::unique_ptr<HandedTake> TakeHandover::take() {
    // Mostly nothing waits: a load spares the cache line the offering side writes.
    if (!offered_.load(std::memory_order_relaxed)) return nullptr;
    return std::unique_ptr<HandedTake>(offered_.exchange(nullptr, std::memory_order_acquire));
}

void TakeHandover::give_back(std::unique_ptr<HandedTake> held) {
    if (!held) return;
    HandedTake* node = held.release();
    node->next_given_back_ = given_back_.load(std::memory_order_relaxed);
    // Only the playing side pushes and release() takes the whole list: no node is ever seen
    // twice, so a failed exchange only means the list was emptied meanwhile.
    while (!given_back_.compare_exchange_weak(node->next_given_back_, node,
                                              std::memory_order_release,
                                              std::memory_order_relaxed)) {
    }
    given_back_count_.fetch_add(1, std::memory_order_release);
}

}  // namespace quorvane
