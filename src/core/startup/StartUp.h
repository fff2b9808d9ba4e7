#pragma once
// The start-up on the main window's first activation, step by step; windows
// are reached through StartUpUi so tests can answer for the user.

#include "core/startup/TDM.h"
#include "core/ui/Prompter.h"

#include <QDate>
#include <QString>

namespace soramiru {

class StartUpUi {
public:
    virtual ~StartUpUi() = default;
    // The sign-in dialog; answers the edit's text however the dialog was closed.
    virtual QString askPassword() = 0;
    // The organisation-name window; it closes only once a name is given and
    // answers the text as typed.
    virtual QString askOrganisationName() = 0;
    // The settings window, modally; it stores its values on close.
    virtual void showSettings() = 0;
};

class StartUp {
public:
    StartUp(TDM &dm, Prompter &prompter, StartUpUi &ui, QDate today = QDate::currentDate());

    // False when the program must end.
    bool run();
    // SetPath with this start-up's windows, also run after the settings window.
    bool setPath();

    static QString noEnvironmentMessage() { return QStringLiteral("実行できる環境ではありませんので、終了します。"); }
    // A settings file the engine cannot read: which file, and how to get a
    // working one back without touching the data folder.
    static QString damagedSettingsMessage(const QString &file, const QString &why);
    static QString bannerDate() { return QStringLiteral("最新更新日2024年04月05日"); }

private:
    bool openSettings();
    void readRegRows();

    TDM &dm_;
    Prompter &prompter_;
    StartUpUi &ui_;
    QDate today_;
};

// The typed organisation name without its blanks: only to tell an empty
// name; the program uses head.meisyou as stored.
QString organisationNameFrom(const QString &typed);

}  // namespace soramiru
