#pragma once
// Creating folder paths and copying a folder tree, on the platform's own paths.
// Paths are QString characters, so the second byte of a Shift-JIS character
// such as ソ or 表 (0x5C) can never be taken for a separator.

#include <QString>

namespace soramiru {

// Creates, in order, every folder the path names up to each separator ("/",
// and "\" on Windows); an existing folder is no error and one that cannot be
// made is skipped. A last level without a final separator is not created.
// True when at least one folder was created.
bool makeFolders(const QString &path);

enum class OverwriteAnswer { Yes, No, Cancel };

// What copyFolder tells and asks while it works.
class CopyObserver {
public:
    virtual ~CopyObserver() = default;
    // done of total files handled; called with done 0 before the first file.
    virtual void progress(int done, int total) = 0;
    // The target file exists: Yes replaces it, No skips it, Cancel stops the copy.
    virtual OverwriteAnswer askOverwrite(const QString &file) = 0;
    // Polled between files; true stops the copy.
    virtual bool cancelled() = 0;
};

// Copies the source folder itself, with all its files and subfolders, into
// target (target/<name of source>), creating missing folders and target
// itself. True when target exists afterwards.
bool copyFolder(const QString &source, const QString &target, CopyObserver &observer);

}  // namespace soramiru
