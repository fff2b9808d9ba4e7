#pragma once
// Creating folder paths and copying a folder tree, on the platform's own paths.
// Paths are QString characters, so the second byte of a Shift-JIS character
// such as ソ or 表 (0x5C) can never be taken for a separator.

#include "core/Progress.h"

#include <QString>

namespace soramiru {

// Creates, in order, every folder the path names up to each separator ("/",
// and "\" on Windows); an existing folder is no error and one that cannot be
// made is skipped. A last level without a final separator is not created.
// True when at least one folder was created.
bool makeFolders(const QString &path);

enum class OverwriteAnswer { Yes, No, Cancel };

// What copyFolder tells and asks while it works: its steps are the files
// (a step with done 0 before the first), polled for a cancel between files.
class CopyObserver : public Progress {
public:
    // The target file exists: Yes replaces it, No skips it, Cancel stops the copy.
    virtual OverwriteAnswer askOverwrite(const QString &file) = 0;
};

// Copies the source folder itself, with all its files and subfolders, into
// target (target/<name of source>), creating missing folders and target
// itself. True when target exists afterwards.
bool copyFolder(const QString &source, const QString &target, CopyObserver &observer);

}  // namespace soramiru
