#include "core/startup/SettingsForm.h"

#include "core/db/DbError.h"
#include "core/db/Query.h"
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
    if (dm_.hasData()) {
        try {
            Query reg(dm_.data(), QStringLiteral("SELECT N1, N2 FROM Reg WHERE ID = 2"));
            reg.exec();
            if (reg.next()) {
                v.embargoDays = reg.value(0).toInt();
                v.isbnChoice = reg.value(1).toInt() == 1 ? 1 : 0;
            }
        } catch (const DbError &) {
        }
    }
    return v;
}

QString SettingsForm::store(const SettingsValues &v)
{
    if (!v.newCode.isEmpty() && !SignIn::isValidNewCode(v.newCode))
        return codeNote();
    if (!v.newServerPassword.isEmpty()
        && !pgpass::store(v.hostName, v.port, v.databaseName, v.userName, v.newServerPassword))
        return QStringLiteral("パスワードファイルに書き込めませんでした。\n%1").arg(pgpass::path());

    if (dm_.hasData()) {
        try {
            Transaction t(dm_.data());
            Query(dm_.data(), QStringLiteral("UPDATE Reg SET N1 = :PM1, N2 = :PM2 WHERE ID = 2"))
                .bind(QStringLiteral("PM1"), v.embargoDays)
                .bind(QStringLiteral("PM2"), v.isbnChoice)
                .exec();
            t.commit();
            dm_.values.isbnLendingSwitch = v.isbnChoice;
        } catch (const DbError &) {
            // The data database may be the one that failed; the rest is still stored.
        }
    }
    QString path = v.dataPath;
    if (!path.isEmpty())
        path = ProgramValues::withTrailingSeparator(path);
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
