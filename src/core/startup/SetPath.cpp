/*
 * Connects the data database according to the settings row and brings its tables up to date. Each
 * pass of the loop in run() reads the row afresh, copies it into the shared values and tries
 * either the server or the local folder. A failure the user can mend in the settings window leads
 * to another pass, while a refusal or a server without BOOK ends the run. Both branches meet at
 * the table creation and upgrade, which need an open connection.
 */
#include "core/startup/SetPath.h"

#include "core/backup/ServerUse.h"
#include "core/db/DbError.h"
#include "core/db/TableOps.h"
#include "core/platform/Folders.h"
#include "core/startup/DataOpening.h"
#include "core/startup/HeadRow.h"

#include <QDir>
#include <QFileInfo>

namespace soramiru {

SetPath::SetPath(TDM &dm, Prompter &prompter, std::function<void()> showSettings, QDate today)
    : dm_(dm), prompter_(prompter), showSettings_(std::move(showSettings)), today_(today)
{
}

SetPath::Result SetPath::run()
{
    for (;;) {
        // Read inside the loop, because the settings window may have stored new values; a row read
        // once before it would repeat the same failed attempt.
        QVariantMap head = headrow::read(dm_.settings());
        QString folder = head.value(QStringLiteral("pathname1")).toString();
        if (folder.isEmpty()) {
            folder = ProgramValues::defaultDataFolder();
            headrow::write(dm_.settings(), {{QStringLiteral("PathName1"), folder}});
        }
        dm_.values.organisationName = head.value(QStringLiteral("meisyou")).toString();
        dm_.values.schoolYear = head.value(QStringLiteral("nendo")).toInt();
        dm_.values.dataFolder = ProgramValues::withTrailingSeparator(folder);
        // Only 1 selects the server; a missing value turns into 0 and so means the local folder.
        dm_.values.engineMode = head.value(QStringLiteral("pm4")).toInt() == 1 ? EngineMode::Server : EngineMode::Local;
        // setPath() can run again while a database is open, so the old connection and folder
        // registration go before the new ones are made.
        dm_.disconnectData();

        if (dm_.values.engineMode == EngineMode::Server) {
            if (!connectServer(head)) {
                prompter_.warn(QStringLiteral("データベースの接続に失敗しました。\n"
                                              "サーバが正常に機能していないか、初期設定のデータベースエンジンの設定が正しくないない、などが考えられます。"));
                showSettings_();
                continue;
            }
            dm_.values.dataFolderLine = serverLine();
            if (!backup::serveruse::share(dm_.data())) {
                prompter_.warn(startup::serverRestoringMessage());
                dm_.disconnectData();
                return Result::EndProgram;
            }
            bool hasBook = false;
            // A query that throws leaves hasBook false, so it ends the run just like a missing
            // table.
            try {
                hasBook = tables::exists(dm_.data(), QStringLiteral("BOOK"));
            } catch (const DbError &) {
            }
            if (!hasBook) {
                prompter_.warn(QStringLiteral("図書館ソフトのデータフォルダ Book がありませんので、終了します。"));
                dm_.disconnectData();
                return Result::EndProgram;
            }
        } else {
            makeFolders(dm_.values.dataFolder);
            // False for a path that is still missing and also for one that names a plain file.
            if (!QFileInfo(dm_.values.dataFolder).isDir()) {
                prompter_.warn(QStringLiteral("データパス名の設定が間違っています。"));
                showSettings_();
                continue;
            }
            const Connect connected = connectLocal();
            if (connected == Connect::EndProgram)
                return Result::EndProgram;
            if (connected == Connect::ShowSettings) {
                showSettings_();
                continue;
            }
            dm_.values.dataFolderLine = QDir::toNativeSeparators(dm_.values.dataFolder);
        }

        MakeTable make(prompter_, today_);
        make.createAndConvertDataTables(dm_.data());
        make.upgradeDataTables(dm_.data());
        return Result::Connected;
    }
}

bool SetPath::connectServer(const QVariantMap &head)
{
    const ServerSettings server = headrow::server(head);
    try {
        // setData is reached only when opening did not throw; after a failure dm_ stays without a
        // data database, as run() left it.
        dm_.setData(Database::openPostgres(server, QStringLiteral("AAA")));
        return true;
    } catch (const DbError &) {
        return false;
    }
}

SetPath::Connect SetPath::connectLocal()
{
    const startup::LocalOpening o = startup::openLocalData(dm_);
    // Told before the result is looked at, so the user learns of it even when opening then fails.
    if (o.restoreUndone)
        prompter_.warn(restoreUndoneMessage());
    if (o.result != startup::LocalOpening::Opened) {
        prompter_.warn(o.error);
        return o.result == startup::LocalOpening::Refused ? Connect::EndProgram : Connect::ShowSettings;
    }
    if (o.onShare)
        prompter_.warn(networkShareWarning());
    return Connect::Ok;
}

}  // namespace soramiru
