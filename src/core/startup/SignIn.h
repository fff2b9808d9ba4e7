#pragma once
// The four-digit sign-in code and the master code, both kept as salted hashes
// in the settings row.

#include "core/db/Database.h"

#include <QString>
#include <QVariant>

namespace soramiru {

class SignIn {
public:
    explicit SignIn(Database &settings) : settings_(settings) {}

    static QString defaultCode() { return QStringLiteral("0581"); }
    static QString defaultMasterCode() { return QStringLiteral("0619"); }
    // The code a stored number stands for: four digits with leading zeros,
    // the default for 0 and for 80617.
    static QString legacyCode(const QVariant &pm5);
    static bool isValidNewCode(const QString &code);

    // Whether the typed text opens the program. A code still stored as a
    // number moves to its hashed form on the first successful sign-in.
    bool accepts(const QString &typed);
    void setCode(const QString &code);
    void setMasterCode(const QString &code);

private:
    Database &settings_;
};

}  // namespace soramiru
