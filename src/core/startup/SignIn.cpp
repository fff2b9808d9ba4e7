/*
 * Checks the typed sign-in text against the code and the master code, and stores new ones, all
 * through the head row of the settings database. While no PassHash exists, the expected code is
 * derived from the number in PM5. The first successful sign-in or a call of setCode writes the
 * hash and sets PM5 to null, after which only hashes are compared.
 */
#include "core/startup/SignIn.h"

#include "core/startup/HeadRow.h"
#include "core/startup/PasswordHash.h"

#include <QRegularExpression>

namespace soramiru {

QString SignIn::legacyCode(const QVariant &pm5)
{
    // Pads to at least four digits: 581 gives 0581, and null or 0 gives 0000, which becomes the
    // default below.
    const QString code = QStringLiteral("%1").arg(pm5.toLongLong(), 4, 10, QLatin1Char('0'));
    if (code == u"80617" || code == u"0000")
        return defaultCode();
    return code;
}

bool SignIn::isValidNewCode(const QString &code)
{
    static const QRegularExpression fourDigits(QStringLiteral("^[0-9]{4}$"));
    return fourDigits.match(code).hasMatch();
}

bool SignIn::accepts(const QString &typed)
{
    const QVariantMap head = headrow::read(settings_);
    const QString passHash = head.value(QStringLiteral("passhash")).toString();
    QString masterHash = head.value(QStringLiteral("masterhash")).toString();
    // The default master code is stored before the typed text is checked, so this write happens
    // even when the sign-in fails.
    if (masterHash.isEmpty()) {
        masterHash = passwordhash::make(defaultMasterCode());
        headrow::write(settings_, {{QStringLiteral("MasterHash"), masterHash}});
    }

    bool ok = false;
    if (passHash.isEmpty()) {
        const QString expected = legacyCode(head.value(QStringLiteral("pm5")));
        ok = typed == expected || passwordhash::matches(masterHash, typed);
        // Hashes the expected code, not the typed text, because the user may have typed the master
        // code.
        if (ok)
            headrow::write(settings_, {{QStringLiteral("PassHash"), passwordhash::make(expected)},
                                       {QStringLiteral("PM5"), QVariant(QMetaType(QMetaType::Int))}});
    } else {
        ok = passwordhash::matches(passHash, typed) || passwordhash::matches(masterHash, typed);
    }
    return ok;
}

void SignIn::setCode(const QString &code)
{
    headrow::write(settings_, {{QStringLiteral("PassHash"), passwordhash::make(code)},
                               {QStringLiteral("PM5"), QVariant(QMetaType(QMetaType::Int))}});
}

void SignIn::setMasterCode(const QString &code)
{
    headrow::write(settings_, {{QStringLiteral("MasterHash"), passwordhash::make(code)}});
}

}  // namespace soramiru
