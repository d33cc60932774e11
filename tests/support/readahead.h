// Listings and walks with or without read-ahead, for tests that compare the two or that need the
// order of calls of a walk that reads each folder when it comes to it.
#pragma once

#include "platform/os/readahead.h"

namespace tavrel::testing {

// While it lives, listings and walks read ahead on the shared pool (true) or not at all (false).
class ReadAheadChoice {
public:
    explicit ReadAheadChoice(bool readAhead) {
        ReadAheadPool::SetDefault(readAhead ? &ReadAheadPool::Shared() : nullptr);
    }
    ~ReadAheadChoice() { ReadAheadPool::SetDefault(&ReadAheadPool::Shared()); }
    ReadAheadChoice(const ReadAheadChoice&) = delete;
    ReadAheadChoice& operator=(const ReadAheadChoice&) = delete;
};

}  // namespace tavrel::testing
