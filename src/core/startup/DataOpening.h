#pragma once
// Opening the local data folder's database, the one way for the program's
// start and for the command-line steps: register as a user of the folder
// (refused while a restore holds it), undo a restore a power cut stopped,
// then open the database (rollback journal on a network share).

#include "core/startup/TDM.h"

#include <QString>

namespace soramiru::startup {

struct LocalOpening {
    enum Result { Opened, Refused, Failed } result = Failed;
    QString error;               // why, for Refused and Failed
    bool onShare = false;        // opened without the write-ahead log
    bool restoreUndone = false;  // a stopped restore was undone first
};

// What to do when the folder has no database once a stopped restore is undone.
enum class MissingData { Create, Refuse };

// Opens the database of dm.values.dataFolder into dm, with the folder's use.
// Refuse: a folder without one is an error (Failed), nothing is created.
LocalOpening openLocalData(TDM &dm, MissingData missing = MissingData::Create);

// Opens the working folder's settings database (made when missing), the one
// way for every opener. It holds the sign-in code's hash and the server's
// address and user, so it is readied owner-only as the data database is.
// Throws DbError as Database::openSqlite does.
std::unique_ptr<Database> openSettingsDatabase(const QString &file);

inline QString serverRestoringMessage()
{
    return QStringLiteral("サーバのデータは、いまほかのワークステーションが復元中です。\n"
                          "復元が終わってから、もう一度始めてください。");
}

}  // namespace soramiru::startup
