#pragma once
// How two folders relate on disk, whatever way they were typed: links are
// followed and letter case is ignored (the schools' disks ignore it, and a
// refusal too many is better than a backup written over the live data).

#include <QString>

namespace soramiru::platform {

// The absolute path with every link of its existing part resolved; the part
// that does not exist yet is appended as typed.
QString resolvedPath(const QString &path);

// True when inner is outer itself or lies somewhere inside it.
bool isSameOrInside(const QString &inner, const QString &outer);

// True when one of the two folders is the other or lies inside it.
bool foldersOverlap(const QString &a, const QString &b);

// True when the folder lies on a network share (a UNC path, a mapped network
// drive, or a network file system), where SQLite's write-ahead log cannot
// work: its shared memory needs every writer on one machine.
bool isOnNetworkShare(const QString &path);

}  // namespace soramiru::platform
