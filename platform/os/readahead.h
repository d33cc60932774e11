// A few threads that make file-system calls ahead of the thread that needs their answers (the
// folder listing, the tree's refill), so that storage where every call costs a round trip (a
// network share) answers many calls at once, and storage that hangs never stops the caller.
//
// The pool runs jobs that sources hand it, each in the source's own order. Sources keep their
// state under the pool's lock, which is also what their consumers take.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrel {

class ReadAheadPool {
public:
    // One listing or one walk: the jobs it wants run, in its order.
    class Source {
    public:
        virtual ~Source() = default;
        // Called under the pool's lock: the next job due now, or an empty function. A job runs
        // without the lock; it takes the lock again to store what it fetched.
        virtual std::function<void()> TakeJob() = 0;
    };

    // Threads for latency, not for cores: each waits on one call, so the pool's size is how many
    // round trips are under way at once (32 keeps a 1 ms share near what 64 reach, and costs
    // little memory while they wait).
    static constexpr unsigned kThreads = 32;

    // The program's pool, made at first use. Its threads live as long as the process: one that
    // hangs in a call on dead storage must not hold up the program's end.
    static ReadAheadPool& Shared();

    // The pool listings and walks read ahead with unless they are given one: the shared pool, or
    // none (nullptr: each call is made when its answer is taken), which tests set to compare.
    static ReadAheadPool* Default();
    static void SetDefault(ReadAheadPool* pool);

    explicit ReadAheadPool(unsigned threads);
    // Lets running jobs end and joins the threads (pools made by tests).
    ~ReadAheadPool();
    ReadAheadPool(const ReadAheadPool&) = delete;
    ReadAheadPool& operator=(const ReadAheadPool&) = delete;

    std::mutex& Mutex() { return mutex_; }
    // Under the lock: starts asking `source` for jobs, before the sources added earlier (the
    // newest listing is the one the user waits for).
    void AddLocked(std::shared_ptr<Source> source);
    // Under the lock: no job of `source` starts after this; those running end on their own.
    void RemoveLocked(const Source* source);
    // Under the lock: a source has `jobs` new jobs due (a thread that ends a job looks for the
    // next one itself, so a job that makes one more due need not wake another).
    void NotifyLocked(std::size_t jobs = kThreads) {
        // One thread for each job, not all of them: those woken for nothing would only queue up
        // for the lock that the caller takes for each answer.
        if (jobs >= kThreads) work_.notify_all();
        else for (std::size_t i = 0; i < jobs; ++i) work_.notify_one();
    }

    // Jobs running now and sources attached: for tests that check nothing is left behind.
    std::size_t Running();
    std::size_t Sources();

private:
    void Work();

    std::mutex mutex_;
    std::condition_variable work_;
    std::vector<std::shared_ptr<Source>> sources_;
    std::size_t running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace tavrel
