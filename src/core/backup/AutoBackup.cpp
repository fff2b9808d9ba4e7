#include "core/backup/AutoBackup.h"

#include "core/backup/BackupPlan.h"
#include "core/platform/Files.h"
#include "core/schema/AppConfig.h"
#include "core/startup/HeadRow.h"
#include "core/startup/TDM.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace soramiru::backup::autobackup {

namespace {

const QString kEnabled = QStringLiteral("AutoBackupEnabled");
const QString kFolder = QStringLiteral("AutoBackupFolder");
const QString kDaily = QStringLiteral("AutoBackupDaily");
const QString kWeekly = QStringLiteral("AutoBackupWeekly");
const QString kLastSuccess = QStringLiteral("AutoBackupLastSuccess");
const QString kLastFailure = QStringLiteral("AutoBackupLastFailure");
const QString kNamePattern = QStringLiteral("yyyy-MM-dd_HHmmss");

int number(Database &settings, const QString &name, int fallback, int low, int high)
{
    bool ok = false;
    const int v = appconfig::get(settings, name).toInt(&ok);
    return ok ? std::clamp(v, low, high) : fallback;
}

void recordFailure(Database &settings, const QDateTime &now, const QString &error)
{
    appconfig::set(settings, kLastFailure,
                   QStringLiteral("%1\n%2").arg(now.toString(QStringLiteral("yyyy/MM/dd hh:mm")), error));
}

}  // namespace

QString defaultFolder()
{
    return QDir::toNativeSeparators(defaultTarget() + QStringLiteral("/自動バックアップ"));
}

Settings load(Database &settings)
{
    Settings s;
    s.enabled = appconfig::get(settings, kEnabled, QStringLiteral("1")) != u"0";
    s.folder = appconfig::get(settings, kFolder);
    if (s.folder.trimmed().isEmpty())
        s.folder = defaultFolder();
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
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}_\\d{6}(\\(\\d+\\))?$"));
    if (!shape.match(name).hasMatch())
        return std::nullopt;
    const QDateTime t = QDateTime::fromString(name.left(17), kNamePattern);
    if (!t.isValid())
        return std::nullopt;
    return t;
}

QStringList toPrune(const QStringList &names, int daily, int weekly)
{
    struct Generation {
        QString name;
        QDateTime taken;
    };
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
    auto fail = [&](const QString &error) {
        r.error = error;
        recordFailure(settings, now, error);
        return r;
    };
    if (!source.onServer) {
        if (const auto problem = overlapProblem(folder, source.dataFolder))
            return fail(*problem);
    }
    const QString generation = claimNewFolder(folder, generationName(now));
    if (generation.isEmpty())
        return fail(QStringLiteral("自動バックアップのフォルダを作れません。\n%1").arg(QDir::toNativeSeparators(folder)));
    const Outcome o = source.onServer ? backupServer(data, source.server, generation)
                                      : backupLocal(data, source.dataFolder, generation, progress);
    if (!o.ok) {
        // Only this generation's own folder goes: it was made just now.
        platform::removeFolder(generation);
        return fail(o.error);
    }
    r.ok = true;
    r.folder = generation;
    r.counts = o.counts;
    const QDir dir(folder);
    // A scanner looking at an old generation only delays its removal.
    for (const QString &name : toPrune(dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot), s.daily, s.weekly))
        if (platform::removeFolder(dir.filePath(name)))
            r.removed << name;
    appconfig::set(settings, kLastSuccess, now.toString(Qt::ISODate));
    appconfig::set(settings, kLastFailure, QString());
    return r;
}

QString pendingFailure(Database &settings)
{
    const QString failure = appconfig::get(settings, kLastFailure);
    if (failure.isEmpty())
        return {};
    return QStringLiteral("前回の自動バックアップができませんでした。（%1）\n\n"
                          "「バックアップコピー」で今のデータを保存し、初期設定の「自動バックアップの設定」を確かめてください。")
        .arg(failure);
}

}  // namespace soramiru::backup::autobackup
