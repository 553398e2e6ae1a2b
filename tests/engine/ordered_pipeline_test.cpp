#include "pipeline/ordered_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quorvane {
namespace {

// Tasks write into ring slots i % window: one produced more than the window ahead of the consumer
// would overwrite a slot not yet consumed. The calling thread produces as well as consumes.
TEST(OrderedPipeline, ConsumesEveryTaskOnceInOrderWithinTheWindow) {
    struct Case {
        unsigned workers;
        std::int64_t count, window;
    };
    const Case cases[] = {{0, 50, 1}, {1, 50, 3}, {2, 200, 1}, {2, 200, 4}, {4, 200, 2}, {3, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.workers) + " workers, window " + std::to_string(c.window));
        std::vector<std::atomic<int>> produced(static_cast<std::size_t>(c.count));
        std::atomic<std::int64_t> consumed{0}, farthest_ahead{0};
        std::vector<std::int64_t> order;
        const std::thread::id caller = std::this_thread::get_id();
        const auto produce = [&](std::int64_t i) {
            // At most the true distance: the consumer only moves on meanwhile.
            const std::int64_t ahead = i - consumed.load();
            // Slow on the pipeline's own threads: the calling thread runs ahead to the edge of
            // the window while it waits for their tasks.
            if (std::this_thread::get_id() != caller)
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            for (std::int64_t f = farthest_ahead.load(); ahead > f;)
                if (farthest_ahead.compare_exchange_weak(f, ahead)) break;
            ++produced[static_cast<std::size_t>(i)];
        };
        const auto consume = [&](std::int64_t i) {
            EXPECT_EQ(produced[static_cast<std::size_t>(i)].load(), 1);
            order.push_back(i);
            consumed = i + 1;
        };
        EXPECT_TRUE(ordered_pipeline(c.workers, c.count, c.window, produce, consume, nullptr));
        ASSERT_EQ(order.size(), static_cast<std::size_t>(c.count));
        for (std::size_t i = 0; i < order.size(); ++i) ASSERT_EQ(order[i], std::int64_t(i));
        EXPECT_LT(farthest_ahead.load(), c.window);
    }
}

// A failing task, a failing consumer and a cancel each stop the pipeline, whichever thread meets
// them: with one worker every task runs on the calling thread.
TEST(OrderedPipeline, AFailureOrACancelStopsEverything) {
    for (unsigned workers : {1u, 2u}) {
        SCOPED_TRACE(workers);
        std::vector<std::int64_t> consumed;
        const auto record = [&](std::int64_t i) { consumed.push_back(i); };

        const auto failing_task = [](std::int64_t i) {
            if (i == 7) throw std::runtime_error("task 7 failed");
        };
        try {
            ordered_pipeline(workers, 100, 3, failing_task, record, nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "task 7 failed");
        }
        EXPECT_LE(consumed.size(), 7u);

        consumed.clear();
        const auto failing_consumer = [&](std::int64_t i) {
            if (i == 4) throw std::runtime_error("write failed");
            record(i);
        };
        EXPECT_THROW(ordered_pipeline(workers, 100, 3, [](std::int64_t) {}, failing_consumer,
                                      nullptr),
                     std::runtime_error);
        EXPECT_EQ(consumed.size(), 4u);

        consumed.clear();
        std::atomic<bool> cancel{false};
        std::atomic<int> produced{0};
        const auto cancelling_consumer = [&](std::int64_t i) {
            record(i);
            if (i == 5) cancel = true;
        };
        EXPECT_FALSE(ordered_pipeline(workers, 100, 3, [&](std::int64_t) { ++produced; },
                                      cancelling_consumer, &cancel));
        EXPECT_EQ(consumed.size(), 6u);
        EXPECT_LE(produced.load(), 6 + 3);
    }
}

}  // namespace
}  // namespace quorvane
