#pragma once
// Who uses a data folder. Every program that has the folder's database open
// holds a lock file of its own in the folder's ".inuse" subfolder; a restore,
// which swaps the database file, must hold the folder alone. Taking the
// restore mark first and then looking for users (while a new user writes
// its lock first and then looks for the mark) means that of a restore and a
// program starting at the same moment, one always sees the other.

#include "core/platform/HeldLockFile.h"

#include <QString>

#include <memory>

namespace soramiru::platform {

class DataFolderUse {
public:
    ~DataFolderUse();

    static QString subfolderName() { return QStringLiteral(".inuse"); }

    // Registers this program as a user of folder. Fails (why in *error) while
    // a restore holds the folder.
    static std::unique_ptr<DataFolderUse> share(const QString &folder, QString *error);
    // Holds the folder alone: no restore elsewhere and no other live user but
    // the caller's own registration (own may be null).
    static std::unique_ptr<DataFolderUse> alone(const QString &folder, const DataFolderUse *own, QString *error);

    const QString &folder() const { return folder_; }

private:
    DataFolderUse(QString folder, std::unique_ptr<HeldLockFile> lock);
    QString folder_;
    std::unique_ptr<HeldLockFile> lock_;
};

}  // namespace soramiru::platform
