#include "core/backup/AutoBackup.h"

#include "core/backup/BackupPlan.h"
#include "core/platform/Files.h"
#include "core/platform/HeldLockFile.h"
#include "core/schema/AppConfig.h"
#include "core/startup/HeadRow.h"
#include "core/startup/TDM.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QUuid>

#include <algorithm>
#include <memory>

namespace soramiru::backup::autobackup {

namespace {

const QString kEnabled = QStringLiteral("AutoBackupEnabled");
const QString kFolder = QStringLiteral("AutoBackupFolder");
const QString kDaily = QStringLiteral("AutoBackupDaily");
const QString kWeekly = QStringLiteral("AutoBackupWeekly");
const QString kLastSuccess = QStringLiteral("AutoBackupLastSuccess");
const QString kLastFailure = QStringLiteral("AutoBackupLastFailure");
// Set while a run is under way (its start, a token of its own, its lock
// file) and cleared when it ends either way: one left set never finished.
const QString kStarted = QStringLiteral("AutoBackupStarted");
const QString kNamePattern = QStringLiteral("yyyy-MM-dd_HHmmss");
// In a generation while its run lasts: the lock its program holds, and the
// mark that the folder is no backup yet.
const QString kRunLock = QStringLiteral("backup-running.lock");
const QString kUnfinishedMark = QStringLiteral("backup-unfinished.txt");

QString shownTime(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyy/MM/dd hh:mm"));
}

// Text that is no number gives the fallback, while a number out of range is pulled to the nearest
// limit: a stored "999" for the daily count becomes 366, not 7.
int number(Database &settings, const QString &name, int fallback, int low, int high)
{
    bool ok = false;
    const int v = appconfig::get(settings, name).toInt(&ok);
    return ok ? std::clamp(v, low, high) : fallback;
}

void recordFailure(Database &settings, const QDateTime &now, const QString &error)
{
    appconfig::set(settings, kLastFailure, QStringLiteral("%1\n%2").arg(shownTime(now), error));
}

// The end of a run, unless another run of this computer started since.
void recordDone(Database &settings, const QString &started)
{
    if (!started.isEmpty() && appconfig::get(settings, kStarted) == started)
        appconfig::set(settings, kStarted, QString());
}

bool writeMark(const QString &generation)
{
    QFile mark(QDir(generation).filePath(kUnfinishedMark));
    if (!mark.open(QIODevice::WriteOnly))
        return false;
    mark.write("This backup is being made, or its run was stopped before it was finished.\r\n"
               "A folder a stopped run left is removed by the next automatic backup.\r\n");
    return mark.flush();
}

// A backup with its own record of when it was made, passing its check.
bool holdsVerifiedBackup(const QString &generation)
{
    const QDir dir(generation);
    for (const QString &sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString info = dir.filePath(sub + u'/' + infoFileName());
        if (!QFileInfo::exists(info))
            continue;
        const QSettings record(info, QSettings::IniFormat);
        if (QDateTime::fromString(record.value(QStringLiteral("taken")).toString(), Qt::ISODate).isValid()
            && inspect(dir.filePath(sub)).ok)
            return true;
    }
    return false;
}

// Left by a run that stopped: marked unfinished, and no live program on any
// computer holds its lock (one on another computer keeps it fresh while it runs).
bool leftByStoppedRun(const QString &generation)
{
    const QDir dir(generation);
    return QFileInfo::exists(dir.filePath(kUnfinishedMark)) && !platform::HeldLockFile::liveOwner(dir.filePath(kRunLock));
}

struct Scan {
    QStringList generations, future, unfinished;
};

// The folder's subfolders named as generations, besides the running one's.
Scan scan(const QString &folder, const QString &own, const QDateTime &now)
{
    Scan s;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const auto taken = parseGeneration(name);
        if (!taken || name == own)
            continue;
        if (*taken > now)
            s.future << name;
        else if (holdsVerifiedBackup(dir.filePath(name)))
            s.generations << name;
        else if (leftByStoppedRun(dir.filePath(name)))
            s.unfinished << name;
    }
    return s;
}

}  // namespace

QString defaultFolder()
{
    return QDir::toNativeSeparators(defaultTarget() + QStringLiteral("/自動バックアップ"));
}

Settings load(Database &settings)
{
    Settings s;
    // Only the exact text "0" switches the backup off; anything else stored here leaves it on.
    s.enabled = appconfig::get(settings, kEnabled, QStringLiteral("1")) != u"0";
    s.folder = appconfig::get(settings, kFolder);
    if (s.folder.trimmed().isEmpty())
        s.folder = defaultFolder();
    // The daily count never falls below 1, so toPrune() always keeps at least the newest
    // generation; the weekly count may be 0, which keeps none on account of its week.
    s.daily = number(settings, kDaily, 7, 1, 366);
    s.weekly = number(settings, kWeekly, 4, 0, 520);
    return s;
}

void store(Database &settings, const Settings &s)
{
    appconfig::set(settings, kEnabled, s.enabled ? QStringLiteral("1") : QStringLiteral("0"));
    appconfig::set(settings, kFolder, s.folder.trimmed());
    appconfig::set(settings, kDaily, QString::number(std::clamp(s.daily, 1, 366)));
    appconfig::set(settings, kWeekly, QString::number(std::clamp(s.weekly, 0, 520)));
}

Source sourceOf(TDM &dm)
{
    Source s;
    s.onServer = dm.values.engineMode == EngineMode::Server;
    s.dataFolder = dm.values.dataFolder;
    if (s.onServer)
        s.server = headrow::server(headrow::read(dm.settings()));
    return s;
}

// Compares dates, not elapsed hours: a success at 23:50 is due again at 00:10. A missing or
// unreadable stamp also counts as due, and so does a day with only failures, because run() leaves
// this stamp alone when it fails.
bool due(Database &settings, const QDate &today)
{
    const QDateTime last = QDateTime::fromString(appconfig::get(settings, kLastSuccess), Qt::ISODate);
    return !last.isValid() || last.date() < today;
}

QString generationName(const QDateTime &taken)
{
    return taken.toString(kNamePattern);
}

std::optional<QDateTime> parseGeneration(const QString &name)
{
    // The optional "(2)" at the end belongs to a second folder of the same second. The shape alone
    // would let month 13 through; the isValid() test below turns that away.
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}_\\d{6}(\\(\\d+\\))?$"));
    if (!shape.match(name).hasMatch())
        return std::nullopt;
    // The first 17 characters are exactly the date and time, so a "(2)" is cut off before parsing.
    const QDateTime t = QDateTime::fromString(name.left(17), kNamePattern);
    if (!t.isValid())
        return std::nullopt;
    return t;
}

// Walks from newest to oldest and keeps a generation if it is the first seen of its day or of its
// week while that quota has room. With daily 1 and weekly 2, the names of 2024-01-10, 2024-01-09
// and 2024-01-05 lose only 01-09: 01-10 takes the day and week 2, 01-09 finds both used, and 01-05
// opens week 1. Days and weeks without a generation use up no quota.
QStringList toPrune(const QStringList &names, int daily, int weekly)
{
    struct Generation {
        QString name;
        QDateTime taken;
    };
    // Names that do not parse are dropped here and so can never be returned for removal; other
    // folders in the same place stay.
    std::vector<Generation> all;
    for (const QString &n : names)
        if (const auto t = parseGeneration(n))
            all.push_back({n, *t});
    // Newest first; a later "(2)" of the same second counts as newer.
    std::sort(all.begin(), all.end(), [](const Generation &a, const Generation &b) {
        return a.taken != b.taken ? a.taken > b.taken : a.name > b.name;
    });
    QSet<QString> keep;
    QSet<QDate> days;
    QSet<int> weeks;
    for (const Generation &g : all) {
        const QDate d = g.taken.date();
        if (!days.contains(d) && days.size() < daily) {
            days.insert(d);
            keep.insert(g.name);
        }
        int year = 0;
        const int week = d.weekNumber(&year);
        // weekNumber() gives the ISO year along with the week, so a week across New Year stays
        // one: 2024-12-30 and 2025-01-02 both get 202501.
        const int key = year * 100 + week;
        if (!weeks.contains(key) && weeks.size() < weekly) {
            weeks.insert(key);
            keep.insert(g.name);
        }
    }
    QStringList out;
    for (const Generation &g : all)
        if (!keep.contains(g.name))
            out << g.name;
    return out;
}

Result run(Database &settings, Database &data, const Source &source, const QDateTime &now, const Progress &progress,
           const QString &folderOverride)
{
    const Settings s = load(settings);
    const QString folder = folderOverride.isEmpty() ? s.folder : folderOverride;
    Result r;
    QString generation, started;
    std::unique_ptr<platform::HeldLockFile> lock;
    auto fail = [&](const QString &error) {
        if (lock)
            lock->unlock();  // Windows removes no folder with an open file in it
        // Only this run's own folder goes: it was made just now.
        if (!generation.isEmpty())
            platform::removeFolder(generation);
        r.error = error;
        recordFailure(settings, now, error);
        recordDone(settings, started);
        return r;
    };
    if (!source.onServer) {
        if (const auto problem = overlapProblem(folder, source.dataFolder))
            return fail(*problem);
    }
    generation = claimNewFolder(folder, generationName(now));
    if (generation.isEmpty())
        return fail(QStringLiteral("自動バックアップのフォルダを作れません。\n%1").arg(QDir::toNativeSeparators(folder)));
    // The lock first, then the mark: a marked folder whose lock is not held
    // is always one whose run has ended.
    lock = std::make_unique<platform::HeldLockFile>(QDir(generation).filePath(kRunLock));
    if (!lock->tryLock() || !writeMark(generation))
        return fail(QStringLiteral("自動バックアップのフォルダに書き込めません。\n%1").arg(QDir::toNativeSeparators(generation)));
    started = QStringLiteral("%1\n%2\n%3")
                  .arg(now.toString(Qt::ISODate), QUuid::createUuid().toString(QUuid::WithoutBraces), lock->path());
    appconfig::set(settings, kStarted, started);

    const QDir dir(folder);
    const QString own = QFileInfo(generation).fileName();
    const Scan found = scan(folder, own, now);
    r.future = found.future;
    // Stopped runs' folders hold no backup; they go before they fill the disk.
    for (const QString &name : found.unfinished)
        if (platform::removeFolder(dir.filePath(name)))
            r.unfinished << name;

    const Outcome o = source.onServer ? backupServer(data, source.server, generation)
                                      : backupLocal(data, source.dataFolder, generation, progress);
    if (!o.ok)
        return fail(o.error);
    // Verified and recorded: from here on the folder is a generation.
    platform::removeFile(QDir(generation).filePath(kUnfinishedMark));
    r.ok = true;
    r.folder = generation;
    r.counts = o.counts;
    // A scanner looking at an old generation only delays its removal.
    for (const QString &name : toPrune(found.generations + QStringList{own}, s.daily, s.weekly))
        if (name != own && platform::removeFolder(dir.filePath(name)))
            r.removed << name;
    appconfig::set(settings, kLastSuccess, now.toString(Qt::ISODate));
    appconfig::set(settings, kLastFailure, QString());
    recordDone(settings, started);
    return r;
}

QString notice(const Result &r)
{
    if (r.future.isEmpty())
        return {};
    return QStringLiteral("自動バックアップのフォルダに、今より後の日時の名前のフォルダがあります。"
                          "コンピュータの時計が進んでいたときに作られたものかもしれません。"
                          "世代には数えず、消さずに残してあります。\n%1")
        .arg(r.future.join(u'\n'));
}

QString pendingFailure(Database &settings)
{
    QString what;
    if (const QString started = appconfig::get(settings, kStarted); !started.isEmpty()) {
        const QStringList parts = started.split(u'\n');
        const QString lockPath = parts.value(2);
        // One whose program still holds its lock is running now (a scheduled
        // backup while the program starts).
        if (lockPath.isEmpty() || !platform::HeldLockFile::liveOwner(lockPath))
            what = QStringLiteral("前回の自動バックアップは、終わらないうちに止まりました。（%1 に始めたもの）")
                       .arg(shownTime(QDateTime::fromString(parts.value(0), Qt::ISODate)));
    }
    if (what.isEmpty()) {
        const QString failure = appconfig::get(settings, kLastFailure);
        if (failure.isEmpty())
            return {};
        what = QStringLiteral("前回の自動バックアップができませんでした。（%1）").arg(failure);
    }
    return what
           + QStringLiteral("\n\n「バックアップコピー」で今のデータを保存し、初期設定の「自動バックアップの設定」を確かめてください。");
}

}  // namespace soramiru::backup::autobackup
