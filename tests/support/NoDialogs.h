#pragma once
// Start-up answers for a program started in a test: the default sign-in code
// and an organisation name, no settings window.

#include "core/startup/SignIn.h"
#include "core/startup/StartUp.h"

namespace soramiru::test {

struct NoDialogs : StartUpUi {
    QString askPassword() override { return SignIn::defaultCode(); }
    QString askOrganisationName() override { return QStringLiteral(u"ひかり小学校　図書室"); }
    void showSettings() override {}
};

}  // namespace soramiru::test
