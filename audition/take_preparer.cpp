/*
 * One worker thread sleeps until a tidy flag or the single waiting request is set under the mutex,
 * then works with the mutex released. Callers only fill or clear that slot and raise flags; a
 * running preparation is stopped through the atomic cancel_.
 */
#include "take_preparer.h"

#include "base/error.h"

#include <exception>
#include <new>

namespace quorvane::audition {

TakePreparer::TakePreparer(std::function<void(Prepared)> done, std::function<void()> tidy)
    : done_(std::move(done)),
      tidy_(std::move(tidy)),
      thread_([this](std::stop_token quit) { run(quit); }) {}

TakePreparer::~TakePreparer() {
    // Ends a running preparation early, so that the join need not wait for all of it.
    cancel();
    thread_.request_stop();
    thread_.join();
}

void TakePreparer::request(Take take, std::uint64_t tag, bool restart) {
    {
        std::lock_guard lock(mutex_);
        waiting_ = Request{std::move(take), tag};
        if (restart) cancel_ = true;
    }
    wake_.notify_all();
}

void TakePreparer::cancel() {
    std::lock_guard lock(mutex_);
    waiting_.reset();
    cancel_ = true;
}

void TakePreparer::tidy_soon() {
    {
        std::lock_guard lock(mutex_);
        if (tidy_wanted_) return;
        tidy_wanted_ = true;
    }
    wake_.notify_all();
}

void TakePreparer::run(std::stop_token quit) {
    std::unique_lock lock(mutex_);
    // A stop request ends the wait too, but a tidy already wanted still runs before the loop ends.
    while (wake_.wait(lock, quit, [this] { return waiting_.has_value() || tidy_wanted_; })) {
        if (tidy_wanted_) {
            // Cleared before the call, so a tidy_soon() arriving meanwhile brings another run.
            tidy_wanted_ = false;
            lock.unlock();
            tidy_();
            lock.lock();
            continue;
        }
        Request request = std::move(*waiting_);
        waiting_.reset();
        // Cleared under the lock that takes the request: an older cancel doesn't touch it, a later
        // one does.
        cancel_ = false;
        lock.unlock();

        Prepared prepared{request.tag, {}, {}, {}};
        try {
            RenderControl control;
            control.cancel = &cancel_;
            prepared.take =
                std::make_shared<const PreparedTake>(prepare_take(request.take, control));
            prepared.value = std::move(request.take);
        } catch (const RenderCancelled&) {
        } catch (const std::bad_alloc&) {
            prepared.error = not_enough_memory_text("for this take");
        } catch (const std::exception& e) {
            prepared.error = e.what();
        }
        // A cancelled request has neither take nor error, so it goes unreported.
        if ((prepared.take || !prepared.error.empty()) && !quit.stop_requested())
            done_(std::move(prepared));
        lock.lock();
    }
}

}  // namespace quorvane::audition
