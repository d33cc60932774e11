// A few threads that make file-system calls ahead of the thread that needs their answers (the
// folder listing, the tree's refill), so that storage where every call costs a round trip (a
// network share) answers many calls at once, and storage that hangs never stops the caller.
//
// The pool runs jobs that sources hand it, each in the source's own order. Sources keep their
// state under the pool's lock, which is also what their consumers take.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace tavrel {

class ReadAheadPool {
public:
    // A job is called with `lock` (on the pool's mutex) released and runs without it; it takes
    // the lock again to store what it fetched and returns holding it, so that its thread takes
    // the next job in the same hold (one round trip on the lock per job, not two).
    using Job = std::function<void(std::unique_lock<std::mutex>& lock)>;

    // One listing or one walk: the jobs it wants run, in its order.
    class Source {
    public:
        virtual ~Source() = default;
        // Called under the pool's lock: the next job due now, or an empty function.
        virtual Job TakeJob() = 0;
    };

    // Threads for latency, not for cores: each waits on one call, so the pool's size is how many
    // round trips are under way at once (32 keeps a 1 ms share near what 64 reach, and costs
    // little memory while they wait).
    static constexpr unsigned kThreads = 32;

    // The program's pool, made at first use; its threads start when it is first given a source
    // (a run that never reads ahead starts none). They live as long as the process: one that
    // hangs in a call on dead storage must not hold up the program's end.
    static ReadAheadPool& Shared();

    // The pool listings and walks read ahead with unless they are given one: the shared pool, or
    // none (nullptr: each call is made when its answer is taken), which tests set to compare.
    static ReadAheadPool* Default();
    static void SetDefault(ReadAheadPool* pool);

    // Its threads start with the first source.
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
    void StartLocked();

    std::mutex mutex_;
    std::condition_variable work_;
    std::vector<std::shared_ptr<Source>> sources_;
    // Jobs taken and not yet released; a job is released outside the lock (its source's state
    // may go with it), so this is counted without it.
    std::atomic<std::size_t> running_{0};
    bool stopping_ = false;
    unsigned threadCount_;
    bool started_ = false;
    bool detached_ = false;  // the shared pool's threads are never joined
    std::vector<std::thread> threads_;
};

// One call made by the pool for a thread that must never wait in a file-system call itself (the
// window's: whether a typed folder exists, the sub-folders of a node being opened). The caller asks
// for the answer, waiting at most a short patience, and handles its own events between asks; once
// the answer is there, the waker is called. Without a pool, the call is made when its answer is
// first asked for.
template <typename T>
class PooledCall {
public:
    // Long enough for a local disk, short against what a person notices.
    static constexpr std::chrono::microseconds kPatience{2000};

    explicit PooledCall(std::function<T()> call, ReadAheadPool* pool = ReadAheadPool::Default())
        : state_(std::make_shared<State>()), pool_(pool) {
        state_->call = std::move(call);
        state_->pool = pool;
        if (pool_ == nullptr) return;
        std::lock_guard<std::mutex> lock(pool_->Mutex());
        pool_->AddLocked(state_);
    }
    // Nobody takes the answer any more: a call not started never starts, and the answer of one
    // under way is dropped when it comes (its thread may still sit in storage that hangs).
    ~PooledCall() {
        if (pool_ == nullptr) return;
        std::lock_guard<std::mutex> lock(pool_->Mutex());
        state_->ended = true;
        state_->waker = nullptr;
        pool_->RemoveLocked(state_.get());
    }
    PooledCall(const PooledCall&) = delete;
    PooledCall& operator=(const PooledCall&) = delete;

    void SetWaker(std::function<void()> waker) {
        if (pool_ == nullptr) return;
        std::lock_guard<std::mutex> lock(pool_->Mutex());
        state_->waker = std::move(waker);
    }

    // The answer, once it is there, waiting for it at most `patience`; false while it is not: the
    // waker is called once it is.
    bool TryTake(T& answer, std::chrono::microseconds patience = std::chrono::microseconds(0)) {
        if (pool_ == nullptr) {
            answer = state_->call();
            return true;
        }
        std::unique_lock<std::mutex> lock(pool_->Mutex());
        if (!state_->answer && patience.count() > 0)
            state_->answered.wait_for(lock, patience, [this] { return state_->answer.has_value(); });
        if (!state_->answer) {
            state_->waiting = true;
            return false;
        }
        answer = std::move(*state_->answer);
        state_->answer.reset();
        return true;
    }
    // The same, waiting as long as it takes.
    T Take() {
        T answer{};
        if (pool_ == nullptr) return state_->call();
        std::unique_lock<std::mutex> lock(pool_->Mutex());
        state_->answered.wait(lock, [this] { return state_->answer.has_value(); });
        answer = std::move(*state_->answer);
        state_->answer.reset();
        return answer;
    }

private:
    // Shared with the job that makes the call; guarded by the pool's lock.
    struct State : ReadAheadPool::Source, std::enable_shared_from_this<State> {
        std::function<T()> call;
        ReadAheadPool* pool = nullptr;
        std::function<void()> waker;
        bool started = false;
        bool ended = false;
        bool waiting = false;
        std::optional<T> answer;
        std::condition_variable answered;

        ReadAheadPool::Job TakeJob() override {
            if (started || ended) return {};
            started = true;
            return [self = this->shared_from_this()](std::unique_lock<std::mutex>& lock) {
                T made = self->call();
                lock.lock();
                if (self->ended) return;
                self->answer = std::move(made);
                self->answered.notify_all();
                // Under the lock: once the caller has ended the call (which takes it), no waker
                // runs for it any more.
                if (std::exchange(self->waiting, false) && self->waker) self->waker();
            };
        }
    };
    std::shared_ptr<State> state_;
    ReadAheadPool* pool_;
};

}  // namespace tavrel
