#pragma once
// What the settings window shows and stores: the settings row, Reg row 2 of
// the data database, the sign-in code and the server password file.

#include "core/startup/TDM.h"

#include <QString>

namespace soramiru {

struct SettingsValues {
    int schoolYear = 0;        // nendo
    int lendingDays = 0;       // PM1
    int lendingLimit = 0;      // kashisuu
    int embargoDays = 0;       // Reg row 2 N1
    int isbnChoice = 0;        // Reg row 2 N2: 0 allow, 1 forbid
    int engine = 0;            // PM4: 0 local, 1 server
    QString dataPath;          // PathName1
    QString userName;
    QString hostName;
    int port = 0;
    QString databaseName;
    QString newCode;           // empty: the sign-in code stays
    QString newServerPassword; // empty: the password file stays
};

class SettingsForm {
public:
    explicit SettingsForm(TDM &dm) : dm_(dm) {}

    SettingsValues load();
    // Empty when stored; otherwise the message to show (nothing was stored).
    QString store(const SettingsValues &values);

    static QString codeNote() { return QStringLiteral("4桁のパスワード（数値）を入れてください。"); }

private:
    TDM &dm_;
};

}  // namespace soramiru
