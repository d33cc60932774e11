// The pool's own contract, below the listing and the walk that use it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/os/readahead.h"

namespace tavrel {
namespace {

// Hands out `count` jobs; each stores its index under the pool's lock and keeps `token` alive
// while it lives. Half return holding the lock (as they are meant to), half having let it go.
struct CountingSource : ReadAheadPool::Source {
    std::size_t count = 0;
    std::size_t next = 0;
    std::vector<std::size_t> done;  // under the pool's lock
    std::shared_ptr<int> token = std::make_shared<int>(0);
    ReadAheadPool* pool = nullptr;

    ReadAheadPool::Job TakeJob() override {
        if (next >= count) return {};
        const std::size_t index = next++;
        return [this, index, held = token](std::unique_lock<std::mutex>& lock) {
            static_cast<void>(held);
            lock.lock();
            done.push_back(index);
            if (index % 2 == 1) lock.unlock();
        };
    }
};

bool WaitFor(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Every job runs once, whether it gives the lock back or not, and a job counts as running until
// what it holds is released, so "nothing running" means nothing of a source is left either.
TEST(ReadAheadPool, EachJobRunsOnceAndIsReleasedBeforeItStopsCounting) {
    for (const unsigned threads : {1u, 4u, 32u}) {
        SCOPED_TRACE(threads);
        ReadAheadPool pool(threads);
        auto source = std::make_shared<CountingSource>();
        source->count = 5000;
        source->pool = &pool;
        {
            std::lock_guard<std::mutex> lock(pool.Mutex());
            pool.AddLocked(source);
        }
        ASSERT_TRUE(WaitFor([&] {
            std::lock_guard<std::mutex> lock(pool.Mutex());
            return source->done.size() == source->count;
        }));
        ASSERT_TRUE(WaitFor([&] { return pool.Running() == 0; }));
        EXPECT_EQ(source->token.use_count(), 1) << "a finished job still holds its state";
        std::vector<bool> seen(source->count, false);
        {
            std::lock_guard<std::mutex> lock(pool.Mutex());
            for (const std::size_t index : source->done) {
                ASSERT_LT(index, source->count);
                EXPECT_FALSE(seen[index]) << "job " << index << " ran twice";
                seen[index] = true;
            }
            pool.RemoveLocked(source.get());
        }
        EXPECT_EQ(pool.Sources(), 0u);
    }
}

}  // namespace
}  // namespace tavrel
