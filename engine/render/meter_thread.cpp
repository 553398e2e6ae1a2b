/*
 * Passes copied blocks from the caller to one measuring thread, under a single mutex. One
 * condition variable serves both sides: the worker waits on it for blocks or closing, add() for
 * room. Call result() once, after the last add(), since it joins the thread.
 */
#include "meter_thread.h"

namespace quorvane {
namespace {

constexpr std::size_t max_queued_samples = std::size_t{1} << 20;

}  // namespace

// thread_ is declared last, so run() starts only once the members it uses exist.
MeterThread::MeterThread(std::int64_t sample_rate)
    : meter_(sample_rate), thread_([this] { run(); }) {}

MeterThread::~MeterThread() {
    {
        const std::lock_guard lock(mutex_);
        closing_ = abandon_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void MeterThread::add(std::span<const double> samples) {
    std::unique_lock lock(mutex_);
    // The test comes before the new block is counted, so even a block larger than the limit gets
    // in.
    changed_.wait(lock, [&] { return queued_samples_ < max_queued_samples; });
    std::vector<double> block;
    if (!spare_.empty()) {
        block = std::move(spare_.back());
        spare_.pop_back();
    }
    block.assign(samples.begin(), samples.end());
    queued_samples_ += block.size();
    queue_.push_back(std::move(block));
    lock.unlock();
    changed_.notify_all();
}

TakeLoudness MeterThread::result() {
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
    return meter_.result();
}

void MeterThread::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return !queue_.empty() || closing_; });
        if (abandon_ || (queue_.empty() && closing_)) return;
        std::vector<double> block = std::move(queue_.front());
        queue_.pop_front();
        // Measuring without the lock lets add() queue meanwhile; the block still counts as queued
        // until it is done.
        lock.unlock();
        meter_.add(block);
        lock.lock();
        queued_samples_ -= block.size();
        spare_.push_back(std::move(block));
        changed_.notify_all();
    }
}

}  // namespace quorvane
