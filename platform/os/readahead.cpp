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

std::size_t ReadAheadPool::Running() {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

std::size_t ReadAheadPool::Sources() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sources_.size();
}

void ReadAheadPool::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        std::function<void()> job;
        // The source is held while its job runs, so that the job's state outlives a removal.
        std::shared_ptr<Source> owner;
        for (const std::shared_ptr<Source>& source : sources_) {
            job = source->TakeJob();
            if (job) {
                owner = source;
                break;
            }
        }
        if (!job) {
            if (stopping_) return;
            work_.wait(lock);
            continue;
        }
        ++running_;
        lock.unlock();
        job();
        job = nullptr;
        owner.reset();
        lock.lock();
        --running_;
    }
}

}  // namespace tavrel
