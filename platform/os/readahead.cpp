#include "platform/os/readahead.h"

#include <algorithm>
#include <atomic>

namespace tavrel {

ReadAheadPool& ReadAheadPool::Shared() {
    // Never destroyed: its threads may sit in a call on storage that no longer answers.
    static ReadAheadPool* const pool = [] {
        auto* made = new ReadAheadPool(kThreads);
        made->detached_ = true;
        return made;
    }();
    return *pool;
}

namespace {
std::atomic<bool> g_defaultSet{false};
std::atomic<ReadAheadPool*> g_default{nullptr};
}  // namespace

ReadAheadPool* ReadAheadPool::Default() { return g_defaultSet ? g_default.load() : &Shared(); }

void ReadAheadPool::SetDefault(ReadAheadPool* pool) {
    g_default = pool;
    g_defaultSet = true;
}

ReadAheadPool::ReadAheadPool(unsigned threads) : threadCount_(threads) {}

void ReadAheadPool::StartLocked() {
    started_ = true;
    threads_.reserve(threadCount_);
    for (unsigned i = 0; i < threadCount_; ++i) threads_.emplace_back([this] { Work(); });
    if (!detached_) return;
    for (std::thread& thread : threads_) thread.detach();
    threads_.clear();
}

ReadAheadPool::~ReadAheadPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        sources_.clear();
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void ReadAheadPool::AddLocked(std::shared_ptr<Source> source) {
    if (!started_) StartLocked();
    sources_.insert(sources_.begin(), std::move(source));
    work_.notify_all();
}

void ReadAheadPool::RemoveLocked(const Source* source) {
    sources_.erase(std::remove_if(sources_.begin(), sources_.end(),
                                  [source](const std::shared_ptr<Source>& s) { return s.get() == source; }),
                   sources_.end());
}

std::size_t ReadAheadPool::Running() { return running_.load(); }

std::size_t ReadAheadPool::Sources() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sources_.size();
}

void ReadAheadPool::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The job that ended and its source: held while the job ran, so that its state outlived a
    // removal, and released outside the lock.
    Job done;
    std::shared_ptr<Source> doneOwner;
    const auto release = [&] {
        if (!done) return;
        done = nullptr;
        doneOwner.reset();
        running_.fetch_sub(1);
    };
    for (;;) {
        // Under the lock, in the same hold in which the last job stored its answer.
        Job job;
        std::shared_ptr<Source> owner;
        for (const std::shared_ptr<Source>& source : sources_) {
            job = source->TakeJob();
            if (job) {
                owner = source;
                break;
            }
        }
        if (!job) {
            if (done) {
                lock.unlock();
                release();
                lock.lock();
                continue;
            }
            if (stopping_) return;
            work_.wait(lock);
            continue;
        }
        running_.fetch_add(1);
        lock.unlock();
        release();
        job(lock);
        if (!lock.owns_lock()) lock.lock();
        done = std::move(job);
        doneOwner = std::move(owner);
    }
}

}  // namespace tavrel
