#include "circulation/DeskLock.h"

#include <QDir>

#include <limits>

namespace soramiru::circulation {

DeskLock::DeskLock(const QString &workingFolder)
    : file_(std::make_unique<QLockFile>(QDir(workingFolder).filePath(fileName())))
{
    // A desk stays open all day: age alone must never make its lock stale.
    // Staleness is decided by the holder's process being gone (same host).
    file_->setStaleLockTime(std::numeric_limits<int>::max());
}

DeskLock::~DeskLock()
{
    release();
}

bool DeskLock::acquire()
{
    if (!held_)
        held_ = file_->tryLock(0);
    return held_;
}

void DeskLock::release()
{
    if (held_)
        file_->unlock();
    held_ = false;
}

}  // namespace soramiru::circulation
