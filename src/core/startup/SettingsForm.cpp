/*
 * Fills the settings window from the settings row and Reg row 2, and writes the edited values
 * back. load() replaces missing values with usable ones, and store() runs its two refusable steps,
 * the code check and the password file, ahead of the database writes. The Reg values need an open
 * data database, whereas the settings row can be edited without one, which lets the user repair a
 * failed connection.
 */
#include "core/startup/SettingsForm.h"

#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/schema/SettingsRows.h"
#include "core/db/Transaction.h"
#include "core/startup/HeadRow.h"
#include "core/startup/PgPassFile.h"
#include "core/startup/SignIn.h"

namespace soramiru {

SettingsValues SettingsForm::load()
{
    SettingsValues v;
    const QVariantMap head = headrow::read(dm_.settings());
    v.schoolYear = head.value(QStringLiteral("nendo")).toInt();
    v.lendingDays = head.value(QStringLiteral("pm1")).toInt();
    v.lendingLimit = head.value(QStringLiteral("kashisuu")).toInt();
    v.engine = head.value(QStringLiteral("pm4")).toInt() == 1 ? 1 : 0;
    v.dataPath = head.value(QStringLiteral("pathname1")).toString();
    if (v.dataPath.isEmpty())
        v.dataPath = ProgramValues::defaultDataFolder();
    v.userName = head.value(QStringLiteral("username")).toString();
    v.hostName = head.value(QStringLiteral("hostname")).toString();
    v.port = head.value(QStringLiteral("portno")).toInt();
    v.databaseName = head.value(QStringLiteral("databasename")).toString();
    // data() dereferences its pointer, so it must not be called without a connection. Without one,
    // or when the row cannot be read, both Reg values stay 0.
    if (dm_.hasData()) {
        try {
            const QVariantMap reg = settingsrows::reg(dm_.data(), 2);
            v.embargoDays = reg.value(QStringLiteral("N1")).toInt();
            v.isbnChoice = reg.value(QStringLiteral("N2")).toInt() == 1 ? 1 : 0;
        } catch (const DbError &) {
        }
    }
    return v;
}

QString SettingsForm::store(const SettingsValues &v)
{
    // Checked first, so a malformed code returns before anything has been written.
    if (!v.newCode.isEmpty() && !SignIn::isValidNewCode(v.newCode))
        return codeNote();
    // An empty password skips the file altogether. The entry is made for the host, port, database
    // and user now being stored, not for those still in the row.
    if (!v.newServerPassword.isEmpty()
        && !pgpass::store(v.hostName, v.port, v.databaseName, v.userName, v.newServerPassword))
        return QStringLiteral("パスワードファイルに書き込めませんでした。\n%1").arg(pgpass::path());

    if (dm_.hasData()) {
        try {
            settingsrows::writeReg(dm_.data(), 2,
                                   {{QStringLiteral("N1"), v.embargoDays}, {QStringLiteral("N2"), v.isbnChoice}});
            // Reached only when writeReg did not throw, so the running program's switch follows
            // what was really stored.
            dm_.values.isbnLendingSwitch = v.isbnChoice;
        } catch (const DbError &) {
            // The data database may be the one that failed; the rest is still stored.
        }
    }
    QString path = v.dataPath;
    // An empty path stays empty, which load() and SetPath::run() both take as the default data
    // folder.
    if (!path.isEmpty())
        path = QDir::toNativeSeparators(ProgramValues::withTrailingSeparator(path));
    headrow::write(dm_.settings(), {{QStringLiteral("nendo"), v.schoolYear},
                                    {QStringLiteral("PM1"), v.lendingDays},
                                    {QStringLiteral("kashisuu"), v.lendingLimit},
                                    {QStringLiteral("PM4"), v.engine},
                                    {QStringLiteral("PathName1"), path},
                                    {QStringLiteral("UserName"), v.userName},
                                    {QStringLiteral("HostName"), v.hostName},
                                    {QStringLiteral("portNo"), v.port},
                                    {QStringLiteral("DataBaseName"), v.databaseName}});
    if (!v.newCode.isEmpty())
        SignIn(dm_.settings()).setCode(v.newCode);
    return {};
}

}  // namespace soramiru
