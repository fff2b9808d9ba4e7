#pragma once
// Who may read a file, as the system decides it: the tests of secrets ask it
// the same question on every system.

#include <QString>

#include <optional>

namespace soramiru::test {

// Whether users other than the current one may read path: the mode bits on
// POSIX; on Windows the file's access list, through Qt's NTFS permission
// check. None under Wine, which keeps no access list of a file's own (it makes
// one up from the Unix mode bits, and its access check grants everything).
std::optional<bool> othersMayRead(const QString &path);

// Why othersMayRead() has no answer, for the test that cannot check.
inline constexpr const char *kNoAccessListUnderWine =
    "Wine keeps no access list of a file's own (it makes one up from the Unix mode bits), "
    "so the owner-only list a secret is written with cannot be read back here";

// True in a Windows program running under Wine.
bool runningUnderWine();

}  // namespace soramiru::test
