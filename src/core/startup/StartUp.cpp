/*
 * Takes the program from its working folder to a usable state: settings database, sign-in,
 * organisation name, data database, then the values read from it. The order matters, since the
 * sign-in reads the settings and readRegRows() needs the connection made by setPath(). A false
 * answer from run() means the program must end. StartUpUi supplies the user's answers, and the
 * results are left in the shared TDM.
 */
#include "core/startup/StartUp.h"

#include "core/backup/AutoBackup.h"
#include "core/backup/PgTools.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/schema/MakeTable.h"
#include "core/schema/SettingsRows.h"
#include "core/startup/DataOpening.h"
#include "core/startup/HeadRow.h"
#include "core/startup/SetPath.h"
#include "core/startup/SignIn.h"
#include "core/text/Splitting.h"

#include <QDir>
#include <QFileInfo>

namespace soramiru {

QString organisationNameFrom(const QString &typed)
{
    return removeSpaces(typed);
}

QString StartUp::damagedSettingsMessage(const QString &file, const QString &why)
{
    // All three texts go into one arg call, so a percent sign and digit inside the path or the
    // error text is not taken for a place marker.
    return noEnvironmentMessage()
        + QStringLiteral("\n設定のデータベース %1 が壊れているか、データベースではありません。\n"
                         "作業フォルダのバックアップから %2 を戻すか、このファイルを別の名前に変えてから "
                         "soramiru init --data データフォルダ で作り直してください。"
                         "データフォルダのデータはそのままです。\n\n%3")
              .arg(QDir::toNativeSeparators(file), TDM::settingsFileName(), why);
}

StartUp::StartUp(TDM &dm, Prompter &prompter, StartUpUi &ui, QDate today)
    : dm_(dm), prompter_(prompter), ui_(ui), today_(today)
{
}

bool StartUp::openSettings()
{
    const QString file = QDir(dm_.values.workingFolder).filePath(TDM::settingsFileName());
    // Opening a missing file would create it; a folder without one is not a working folder.
    if (!QFileInfo::exists(file)) {
        prompter_.warn(noEnvironmentMessage());
        return false;
    }
    try {
        dm_.setSettings(startup::openSettingsDatabase(file));
        // A file that opens but has no head table is turned away like a missing one; only an error
        // from the database gives the longer message.
        if (!tables::exists(dm_.settings(), QStringLiteral("head"))) {
            prompter_.warn(noEnvironmentMessage());
            return false;
        }
    } catch (const DbError &e) {
        prompter_.warn(damagedSettingsMessage(file, e.message()));
        return false;
    }
    return true;
}

bool StartUp::run()
{
    if (!openSettings())
        return false;
    try {
        MakeTable(prompter_, today_).settingsStep(dm_.settings());
        backup::pgtools::loadSetting(dm_.settings());
    } catch (const DbError &e) {
        prompter_.warn(e.message());
        return false;
    }

    const QString typed = ui_.askPassword();
    if (!SignIn(dm_.settings()).accepts(typed))
        return false;

    dm_.values.organisationName = headrow::value(dm_.settings(), QStringLiteral("meisyou")).toString();
    if (dm_.values.organisationName.isEmpty()) {
        const QString name = ui_.askOrganisationName();
        headrow::write(dm_.settings(), {{QStringLiteral("meisyou"), name}});
        // Read back after writing, so the program holds the name as the row has it.
        dm_.values.organisationName = headrow::value(dm_.settings(), QStringLiteral("meisyou")).toString();
    }

    if (!setPath())
        return false;
    readRegRows();
    // A pending failure is only shown; start-up still succeeds.
    const QString failed = backup::autobackup::pendingFailure(dm_.settings());
    if (!failed.isEmpty())
        prompter_.warn(failed);
    return true;
}

bool StartUp::setPath()
{
    // The lambda holds this, which is sound because path lives only until this method returns.
    SetPath path(dm_, prompter_, [this] { ui_.showSettings(); }, today_);
    return path.run() != SetPath::Result::EndProgram;
}

void StartUp::readRegRows()
{
    Database &data = dm_.data();
    // The write and the read have separate try blocks, so a failed write does not keep the switch
    // from being read.
    try {
        settingsrows::writeReg(data, 10, {{QStringLiteral("N1"), 4}});
    } catch (const DbError &) {
    }
    // Set beforehand, so a failed read leaves 0 and not the value of an earlier database.
    dm_.values.isbnLendingSwitch = 0;
    try {
        dm_.values.isbnLendingSwitch = settingsrows::reg(data, 2).value(QStringLiteral("N2")).toInt();
    } catch (const DbError &) {
    }
}

}  // namespace soramiru
