/*
 * Opens the settings database first, because its head row decides whether the data comes from the
 * local folder or the server, and then opens that one into dm. A DbError on the way becomes text
 * in *error and a false answer.
 */
#include "core/startup/CommandData.h"

#include "core/backup/PgTools.h"
#include "core/backup/ServerUse.h"
#include "core/db/DbError.h"
#include "core/startup/DataOpening.h"
#include "core/startup/HeadRow.h"
#include "core/startup/SetPath.h"
#include "core/startup/StartUp.h"

#include <QDir>
#include <QFileInfo>

namespace soramiru::startup {

bool openForCommand(TDM &dm, const QString &workingFolder, Prompter &prompter, QString *error)
{
    const QString settingsFile = QDir(workingFolder).filePath(TDM::settingsFileName());
    if (!QFileInfo::exists(settingsFile)) {
        *error = QStringLiteral("%1 is not a working folder; run init there first.").arg(QDir::toNativeSeparators(workingFolder));
        return false;
    }
    // Declared outside the try blocks because both use it. They are separate so that only a
    // failure in the first is reported as a damaged settings file.
    QVariantMap head;
    try {
        dm.values.workingFolder = workingFolder;
        dm.setSettings(startup::openSettingsDatabase(settingsFile));
        backup::pgtools::loadSetting(dm.settings());
        head = headrow::read(dm.settings());
    } catch (const DbError &e) {
        *error = StartUp::damagedSettingsMessage(settingsFile, e.message());
        return false;
    }
    try {
        QString folder = head.value(QStringLiteral("pathname1")).toString();
        if (folder.isEmpty())
            folder = ProgramValues::defaultDataFolder();
        dm.values.dataFolder = ProgramValues::withTrailingSeparator(folder);
        // Only 1 selects the server; a missing or non-numeric pm4 converts to 0 and means local.
        dm.values.engineMode = head.value(QStringLiteral("pm4")).toInt() == 1 ? EngineMode::Server : EngineMode::Local;
        if (dm.values.engineMode == EngineMode::Server) {
            dm.setData(Database::openPostgres(headrow::server(head), QStringLiteral("AAA")));
            // dm already holds the server database when this refuses, so a caller must go by the
            // answer and not by what dm contains.
            if (!backup::serveruse::share(dm.data())) {
                *error = serverRestoringMessage();
                return false;
            }
            return true;
        }
        // A command never makes an empty database where the data should be.
        const LocalOpening opened = openLocalData(dm, MissingData::Refuse);
        // Warned before the result is looked at, since the undo can have happened even when the
        // opening then fails, for example for want of a database file.
        if (opened.restoreUndone)
            prompter.warn(SetPath::restoreUndoneMessage());
        if (opened.result != LocalOpening::Opened) {
            *error = opened.error;
            return false;
        }
        return true;
    } catch (const DbError &e) {
        *error = e.message();
        return false;
    }
}

}  // namespace soramiru::startup
