/*
 * Runs one backup or one restore from command-line arguments and turns how it went into text and
 * an exit status. Both commands begin with prepare, which parses the arguments and then opens the
 * data, so a wrong argument ends the run before anything is opened. A backup without --to is left
 * to the automatic backup; with --to it claims a new folder and fills it from the server or the
 * local data folder. A restore goes through BackupAction, whose questions YesPrompter answers when
 * --yes is given.
 */
#include "core/backup/BackupCommands.h"

#include "core/backup/AutoBackup.h"
#include "core/backup/BackupAction.h"
#include "core/backup/BackupPlan.h"
#include "core/backup/DataBackup.h"
#include "core/platform/Files.h"
#include "core/startup/CommandData.h"
#include "core/startup/HeadRow.h"

#include <QDir>
#include <QFileInfo>

namespace soramiru::backup {

namespace {

struct Arguments {
    bool ok = true;
    QString workdir = QDir::currentPath();
    QString folder;  // --to, or restore's FOLDER
    bool yes = false;
};

Arguments parse(const QStringList &args, bool restore)
{
    Arguments a;
    for (int i = 0; i < args.size(); ++i) {
        // What fits no branch clears ok: an option given last without its value, an option of the
        // other command, or a second folder ("restore A B" takes A and is refused at B). Paths
        // become absolute from the current folder, not from --workdir.
        if (args[i] == u"--workdir" && i + 1 < args.size())
            a.workdir = QFileInfo(args[++i]).absoluteFilePath();
        else if (!restore && args[i] == u"--to" && i + 1 < args.size())
            a.folder = QFileInfo(args[++i]).absoluteFilePath();
        else if (restore && args[i] == u"--yes")
            a.yes = true;
        else if (restore && a.folder.isEmpty() && !args[i].startsWith(u"--"))
            a.folder = QFileInfo(args[i]).absoluteFilePath();
        else
            a.ok = false;
    }
    if (restore && a.folder.isEmpty())
        a.ok = false;
    return a;
}

QString countsLine(const Counts &c)
{
    return QStringLiteral("%1 books, %2 patrons, %3 loans, %4 reservations")
        .arg(c.books)
        .arg(c.patrons)
        .arg(c.loans)
        .arg(c.reservations);
}

// What the automatic backup found besides its generations.
void report(const autobackup::Result &r, QTextStream &to)
{
    for (const QString &gone : r.unfinished)
        to << "Unfinished backup of a stopped run removed: " << gone << '\n';
    for (const QString &kept : r.future)
        to << "Folder dated in the future kept, not counted as a backup (check the clock): " << kept << '\n';
}

// Says yes for --yes, else asks (a prompter without a person answers No).
class YesPrompter final : public Prompter {
public:
    explicit YesPrompter(Prompter &inner) : inner_(inner) {}
    void inform(const QString &text) override { inner_.inform(text); }
    void warn(const QString &text) override { inner_.warn(text); }
    // The question itself is dropped, so under --yes its text does not reach the inner prompter;
    // notices and warnings still do.
    Answer ask(const QString &, AskButtons, Tone) override { return Answer::Yes; }

private:
    Prompter &inner_;
};

// Reads the arguments and opens the working folder's data: 0 when ready,
// else the exit status (the reason written to err).
int prepare(const QStringList &args, bool restore, Prompter &prompter, QTextStream &err, Arguments &a, TDM &dm)
{
    // Both a and dm are the caller's: they are filled here and stay in use after the 0.
    a = parse(args, restore);
    if (!a.ok) {
        err << (restore ? "usage: soramiru restore FOLDER [--workdir DIR] [--yes]\n"
                        : "usage: soramiru backup [--workdir DIR] [--to FOLDER]\n");
        return 2;
    }
    QString error;
    if (!startup::openForCommand(dm, a.workdir, prompter, &error)) {
        err << error << '\n';
        return 1;
    }
    return 0;
}

}  // namespace

int backupCommand(const QStringList &args, Prompter &prompter, QTextStream &out, QTextStream &err)
{
    Arguments a;
    TDM dm;
    if (const int status = prepare(args, false, prompter, err, a, dm))
        return status;
    const autobackup::Source source = autobackup::sourceOf(dm);
    if (a.folder.isEmpty()) {
        const autobackup::Result r = autobackup::run(dm.settings(), dm.data(), source);
        if (!r.ok) {
            err << "Backup failed: " << r.error << '\n';
            // Told on failure too, but to err, so out stays empty when no backup was made.
            report(r, err);
            return 1;
        }
        out << "Backup written to " << QDir::toNativeSeparators(r.folder) << ": " << countsLine(r.counts) << ".\n";
        for (const QString &gone : r.removed)
            out << "Older backup removed: " << gone << '\n';
        report(r, out);
        return 0;
    }
    // Refused before anything is made: a folder left inside the data folder
    // would be copied into every later backup.
    if (!source.onServer) {
        if (const auto problem = overlapProblem(a.folder, source.dataFolder)) {
            err << "Backup failed: " << *problem << '\n';
            return 1;
        }
    }
    // The name goes down to the minute only: a second backup at 13:07 into the same place gets the
    // name with "(2)" added, not the first one's folder.
    const QString dest = claimNewFolder(a.folder, timeStampName(QDateTime::currentDateTime()));
    if (dest.isEmpty()) {
        err << "Backup failed: cannot make a folder in " << QDir::toNativeSeparators(a.folder) << '\n';
        return 1;
    }
    const Outcome o = source.onServer ? backupServer(dm.data(), source.server, dest)
                                      : backupLocal(dm.data(), source.dataFolder, dest);
    if (!o.ok) {
        // The whole folder can go because claimNewFolder made it for this run: no earlier backup
        // is in it.
        platform::removeFolder(dest);
        err << "Backup failed: " << o.error << '\n';
        return 1;
    }
    out << "Backup written to " << QDir::toNativeSeparators(o.folder) << ": " << countsLine(o.counts) << ".\n";
    return 0;
}

int restoreCommand(const QStringList &args, Prompter &prompter, QTextStream &out, QTextStream &err)
{
    Arguments a;
    TDM dm;
    if (const int status = prepare(args, true, prompter, err, a, dm))
        return status;
    // An empty PathName2 gives the default target.
    const QString keep = BackupAction::keepTarget(headrow::value(dm.settings(), QStringLiteral("PathName2")).toString());
    YesPrompter yes(prompter);
    // The action holds references to dm and the prompter, so both are declared before it and
    // outlive it.
    BackupAction action(dm, a.yes ? static_cast<Prompter &>(yes) : prompter);
    switch (action.restore(a.folder, keep)) {
    case BackupAction::Restored::No:
        err << "Restore not done.\n";
        return 1;
    case BackupAction::Restored::ButNotUpgraded:
        // The prompter has said where today's data was kept.
        err << "Restored from " << QDir::toNativeSeparators(a.folder)
            << ", but the tables are not upgraded yet: the next connection upgrades them.\n";
        // A status of its own, because a script must tell this from 1: here the data has been
        // replaced, there nothing changed.
        return 3;
    case BackupAction::Restored::Yes:
        break;
    }
    // Counted in the data now in use, not taken from the backup's record.
    out << "Restored from " << QDir::toNativeSeparators(a.folder) << ": " << countsLine(countRows(dm.data())) << ".\n";
    return 0;
}

}  // namespace soramiru::backup
