#include "core/startup/DataOpening.h"

#include "core/backup/DataBackup.h"
#include "core/db/DbError.h"
#include "core/platform/Paths.h"
#include "core/platform/Secrets.h"

#include <QDir>
#include <QFileInfo>

namespace soramiru::startup {

LocalOpening openLocalData(TDM &dm, MissingData missing)
{
    LocalOpening o;
    const QString folder = dm.values.dataFolder;
    auto use = platform::DataFolderUse::share(folder, &o.error);
    if (!use) {
        o.result = LocalOpening::Refused;
        return o;
    }
    // No restore runs now: one that a power cut stopped is undone first.
    QString held;
    o.restoreUndone = backup::recoverInterruptedRestore(folder, &held);
    if (!held.isEmpty()) {
        o.error = QStringLiteral("前回止まった復元を元に戻せませんでした。\n%1\n\nそのプログラムを終わらせてから、もう一度始めてください。")
                      .arg(held);
        o.result = LocalOpening::Refused;
        return o;
    }
    o.onShare = platform::isOnNetworkShare(folder);
    const QString file = QDir(folder).filePath(TDM::dataFileName());
    // Only after the undo: a swap stopped half-way may have the database aside.
    if (missing == MissingData::Refuse && !QFileInfo::exists(file)) {
        o.error = QStringLiteral("データベースがありません。\n%1").arg(QDir::toNativeSeparators(file));
        return o;
    }
    // Patrons' names are for this account alone. A file that stays open to
    // others (another account's, on a share without modes) is opened all the
    // same: refusing would shut out the desks that share it.
    platform::makeDatabaseOwnerOnly(file);
    try {
        dm.setData(Database::openSqlite(file, QStringLiteral("AAA"),
                                        o.onShare ? Database::Journal::Rollback : Database::Journal::WriteAheadLog));
    } catch (const DbError &e) {
        // A damaged or foreign file is left as it is for the user to look at.
        o.error = QStringLiteral("データベースを開けませんでした。\n%1\n%2").arg(QDir::toNativeSeparators(file), e.message());
        return o;
    }
    dm.setDataUse(std::move(use));
    o.result = LocalOpening::Opened;
    return o;
}

std::unique_ptr<Database> openSettingsDatabase(const QString &file)
{
    // As for the data file: one that stays open to others is opened all the same.
    platform::makeDatabaseOwnerOnly(file);
    return Database::openSqlite(file, QStringLiteral("WWW"));
}

}  // namespace soramiru::startup
