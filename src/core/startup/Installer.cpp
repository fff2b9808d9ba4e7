/*
 * Creates the tables missing from the settings and data databases, upgrades the data tables and
 * collects what happened as report lines. initWorkingFolder has to run before initServer, which
 * needs the settings file it leaves behind. Both end in prepareData, the one place that sets ok to
 * true, so an early return leaves ok false with a line saying why. A repeated run on a complete
 * folder reports that nothing was missing.
 */
#include "core/startup/Installer.h"

#include "core/db/DbError.h"
#include "core/db/TableOps.h"
#include "core/platform/Folders.h"
#include "core/platform/Secrets.h"
#include "core/schema/MakeTable.h"
#include "core/startup/DataOpening.h"
#include "core/startup/HeadRow.h"
#include "core/startup/ProgramValues.h"
#include "core/startup/SetPath.h"
#include "core/startup/TDM.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace soramiru::installer {
namespace {

// Runs the data-table steps and says which tables they added.
void prepareData(Database &data, Prompter &prompter, Report &report)
{
    // Must be taken before the table steps, as the added tables are found by comparing the lists.
    // Case is ignored, so a table listed as Book before and BOOK afterwards does not count as new.
    const QStringList before = tables::list(data);
    MakeTable make(prompter);
    make.createAndConvertDataTables(data);
    make.upgradeDataTables(data);
    QStringList added;
    for (const QString &t : tables::list(data))
        if (!before.contains(t, Qt::CaseInsensitive))
            added << t;
    // BOOK stands for the whole set here: without it ok stays false, even if other tables were
    // added.
    if (!tables::exists(data, QStringLiteral("BOOK"))) {
        report.lines << QStringLiteral("The data tables could not be created in %1.").arg(data.describe());
        return;
    }
    report.lines << (added.isEmpty() ? QStringLiteral("Data tables: all present in %1; nothing was missing.").arg(data.describe())
                                     : QStringLiteral("Data tables created in %1: %2").arg(data.describe(), added.join(u", ")));
    report.ok = true;
}

}  // namespace

Report initWorkingFolder(const QString &workingFolder, const QString &dataFolder, Prompter &prompter)
{
    Report report;
    // An empty path means the current folder. The path is made absolute so that the report names
    // the full place: "lib" under /home/x becomes /home/x/lib.
    const QString dir = QFileInfo(workingFolder.isEmpty() ? QStringLiteral(".") : workingFolder).absoluteFilePath();
    // mkpath also succeeds for a folder that is already there, so a repeated run passes; the
    // second test catches an existing folder that is read-only.
    if (!QDir().mkpath(dir) || !QFileInfo(dir).isWritable()) {
        report.lines << QStringLiteral("The working folder %1 cannot be created or written.").arg(QDir::toNativeSeparators(dir));
        return report;
    }
    const QString settingsFile = QDir(dir).filePath(TDM::settingsFileName());
    // Must be asked before the opening, which makes the file; afterwards the report could no
    // longer tell "created" from "completed".
    const bool existed = QFileInfo::exists(settingsFile);
    try {
        auto settings = startup::openSettingsDatabase(settingsFile);
        const QStringList before = tables::list(*settings);
        MakeTable(prompter).settingsStep(*settings);
        QStringList added;
        for (const QString &t : tables::list(*settings))
            if (!before.contains(t, Qt::CaseInsensitive))
                added << t;
        report.lines << (added.isEmpty() ? QStringLiteral("Settings database %1: all present; nothing was missing.").arg(settingsFile)
                                         : QStringLiteral("Settings database %1 %2: %3")
                                               .arg(settingsFile, existed ? QStringLiteral("completed") : QStringLiteral("created"),
                                                    added.join(u", ")));

        // The order is the argument, then the stored PathName1, then the default. The row is read
        // only after settingsStep, since a new settings file has no tables before it.
        QString folder = dataFolder.isEmpty() ? headrow::value(*settings, QStringLiteral("PathName1")).toString()
                                              : QFileInfo(dataFolder).absoluteFilePath();
        if (folder.isEmpty())
            folder = ProgramValues::defaultDataFolder();
        folder = ProgramValues::withTrailingSeparator(folder);
        // Stored before the folder is made and opened, so a later run without an argument starts
        // from this choice even if a step below fails.
        headrow::write(*settings, {{QStringLiteral("PathName1"), folder}});
        makeFolders(folder);
        // makeFolders gives no answer that is used here, so the folder itself is checked.
        if (!QFileInfo(folder).isDir()) {
            report.lines << QStringLiteral("The data folder %1 cannot be created.").arg(QDir::toNativeSeparators(folder));
            return report;
        }
        // As the program's start opens it: a restore a power cut stopped is
        // undone first, or the database it set aside would look missing.
        TDM dm;
        dm.values.dataFolder = folder;
        // Called with the default MissingData::Create, so a new folder gets its database here,
        // whereas openForCommand refuses one without it.
        const startup::LocalOpening opened = startup::openLocalData(dm);
        if (opened.restoreUndone)
            prompter.warn(SetPath::restoreUndoneMessage());
        if (opened.result != startup::LocalOpening::Opened) {
            report.lines << opened.error;
            return report;
        }
        // Opening narrowed it already; asked again only for the report.
        const QString dataFile = QDir(folder).filePath(TDM::dataFileName());
        // A failure only adds a line; it does not change ok or stop the table steps.
        if (!platform::makeDatabaseOwnerOnly(dataFile))
            report.lines << QStringLiteral("Other users can still read %1.").arg(QDir::toNativeSeparators(dataFile));
        // dm holds the folder's use as well as the database, so it has to live until the table
        // steps are done.
        prepareData(dm.data(), prompter, report);
    } catch (const DbError &e) {
        report.ok = false;
        report.lines << e.message();
    }
    return report;
}

Report initServer(const QString &workingFolder, Prompter &prompter)
{
    Report report;
    const QString dir = QFileInfo(workingFolder.isEmpty() ? QStringLiteral(".") : workingFolder).absoluteFilePath();
    const QString settingsFile = QDir(dir).filePath(TDM::settingsFileName());
    // Checked first because the opening would otherwise make an empty settings file in a folder
    // that was never set up.
    if (!QFileInfo::exists(settingsFile)) {
        report.lines << QStringLiteral("%1 is not a working folder; run init there first.").arg(QDir::toNativeSeparators(dir));
        return report;
    }
    try {
        auto settings = startup::openSettingsDatabase(settingsFile);
        // settingsStep is not run here, so the head row must already name the server.
        // headrow::server takes the map just as headrow::read returns it, with lower-case keys.
        auto data = Database::openPostgres(headrow::server(headrow::read(*settings)), QStringLiteral("AAA"));
        prepareData(*data, prompter, report);
    } catch (const DbError &e) {
        // ok is still false here, because prepareData sets it only as its last step.
        report.lines << e.message();
    }
    return report;
}

}  // namespace soramiru::installer
