#pragma once
// The exclusive use of the desk's selection: one desk at a time may serve
// patrons for lending among the programs started from one working folder.
// A lock file beside the settings database; a desk that ended without
// releasing it (a crash, a kill) leaves a lock whose process is gone, which
// the next desk takes over.

#include <QLockFile>
#include <QString>

#include <memory>

namespace soramiru::circulation {

class DeskLock {
public:
    explicit DeskLock(const QString &workingFolder);
    ~DeskLock();
    DeskLock(const DeskLock &) = delete;
    DeskLock &operator=(const DeskLock &) = delete;

    // Takes the lock unless another desk holds it; true when held now.
    bool acquire();
    bool held() const { return held_; }
    void release();

    static QString fileName() { return QStringLiteral("WK01.lock"); }

private:
    std::unique_ptr<QLockFile> file_;
    bool held_ = false;
};

}  // namespace soramiru::circulation
