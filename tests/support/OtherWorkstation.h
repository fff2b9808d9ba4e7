#pragma once
// A second workstation on a thread of its own: a connection of its own to
// the scratch database and one piece of work, started at once. The test
// holds a transaction open (through a store's hook), waits until the work
// is blocked on that transaction's locks, then lets it commit.

#include "support/TestDatabases.h"

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace soramiru::test {

class OtherWorkstation {
public:
    OtherWorkstation(const ScratchDatabase &scratch, std::function<void(Database &)> work);
    ~OtherWorkstation();
    OtherWorkstation(const OtherWorkstation &) = delete;
    OtherWorkstation &operator=(const OtherWorkstation &) = delete;

    // Whether the work is now waiting for a lock another connection holds:
    // on a server a backend of ours with a lock not granted (asked through
    // observer), on SQLite the engine calling the busy handler. Polls until
    // then, until the work has ended, or for at most 30 seconds.
    bool waitUntilBlocked(Database &observer);
    bool ended() const { return done_; }
    // Waits for the work to end; the text of the error it ended with, empty
    // when it ended well.
    QString finish();

private:
    std::thread thread_;
    std::atomic<qint64> pid_{0};
    std::atomic<bool> connected_{false}, done_{false}, busy_{false};
    std::mutex mutex_;
    QString error_;
};

}  // namespace soramiru::test
