#pragma once
// A test's hold on the word index's background builds.

#include "search/WordIndex.h"

#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace soramiru::test {

// Holds the first background build at its first batch until it is asked
// to stop or the test lets it go; later builds run freely.
class HeldBuild {
public:
    HeldBuild()
    {
        search::WordIndex::setBackgroundBatchHook([this](std::stop_token stop) {
            std::unique_lock lock(mutex_);
            if (reached_)
                return;
            reached_ = true;
            wake_.notify_all();
            wake_.wait(lock, stop, [this] { return !holding_; });
            askedToStop_ = stop.stop_requested();
        });
    }
    ~HeldBuild()
    {
        letGo();
        search::WordIndex::setBackgroundBatchHook({});
    }
    void waitUntilReading()
    {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return reached_; });
    }
    void letGo()
    {
        {
            const std::lock_guard lock(mutex_);
            holding_ = false;
        }
        wake_.notify_all();
    }
    bool askedToStop()
    {
        const std::lock_guard lock(mutex_);
        return askedToStop_;
    }

private:
    std::mutex mutex_;
    std::condition_variable_any wake_;
    bool reached_ = false;
    bool holding_ = true;
    bool askedToStop_ = false;
};

}  // namespace soramiru::test
