#pragma once
// What the backup window does on its buttons, without widgets: checks the
// destination, asks, runs the backup or the restore of the data in use
// (local folder or server) and says how it went.

#include "core/backup/BackupPlan.h"
#include "core/backup/DataBackup.h"
#include "core/startup/TDM.h"
#include "core/ui/Prompter.h"

namespace soramiru::backup {

class BackupAction {
public:
    BackupAction(TDM &dm, Prompter &prompter) : dm_(dm), prompter_(prompter) {}

    // The data folder without its trailing separator, or the server line.
    QString sourceText() const;
    bool onServer() const { return dm_.values.engineMode == EngineMode::Server; }

    // "実　　行": true when the backup was made (the window closes).
    bool execute(const QString &destination, const QString &target, Method method, const Progress &progress = {});

    // "復元" from backupFolder; the current data is first kept under keepTarget.
    enum class Restored {
        No,                // nothing changed
        Yes,               // the data is the backup's, in this version's tables
        ButNotUpgraded,    // the data is the backup's; the next connection upgrades its tables
    };
    Restored restore(const QString &backupFolder, const QString &keepTarget);

    // Where a restore keeps today's data: the backup target folder chosen,
    // else the default one.
    static QString keepTarget(const QString &chosen) { return chosen.isEmpty() ? defaultTarget() : chosen; }

    // The remembered folder and method (head.PathName2, head.PM10).
    static void load(Database &settings, QString &target, Method &method);
    static void store(Database &settings, const QString &target, Method method);

private:
    ServerSettings server() const;
    QString dataFolder() const;

    TDM &dm_;
    Prompter &prompter_;
};

QString countsText(const Counts &c);

}  // namespace soramiru::backup
