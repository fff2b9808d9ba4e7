// Figures: backing up a data folder with 100,000 books and 1,000,000 loans
// (SQLite snapshot, verified), with the size of the copy; the automatic
// backup at the close (snapshot, second check, pruning of a full set of
// generations), also on a server when SORAMIRU_BENCH_PG names one.

#include "QuietPrompter.h"
#include "core/backup/AutoBackup.h"
#include "core/backup/DataBackup.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/Transaction.h"
#include "core/schema/MakeTable.h"
#include "core/ui/Prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace soramiru;

namespace {

// 100,000 books, 2,000 patrons and 1,000,000 loans in the folder's database.
std::unique_ptr<Database> fullDataFolder(const QString &folder)
{
    // openSqlite below creates its file inside this folder, so the folder has to exist first.
    QDir().mkpath(folder);
    auto db = Database::openSqlite(QDir(folder).filePath(backup::databaseFileName()));
    bench::QuietPrompter quiet;
    MakeTable(quiet).createAndConvertDataTables(*db);
    {
        // One transaction spans the three bulk inserts, so they share a single commit instead of
        // each making its own. The block ends it before the database is handed to the caller.
        Transaction t(*db);
        // The recursion stops once i reaches 100000, because the row 99999 still passes the test
        // and yields the last one.
        db->exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                                "INSERT INTO BOOK (Book_ID, syomei1, cyosya1, ISBN) "
                                "SELECT i, 'からすのパンやさん ' || i, 'かこさとし', '978403206055' FROM n"));
        // Patron 1 gets NAME_ID '000001' and seito_No '10101'; patron 2000 gets '002000' and
        // '12100'.
        db->exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                                "INSERT INTO name (NAME_ID, seito_No, NAME, mihenkyakuSU) "
                                "SELECT printf('%06d', i), printf('%05d', 10100 + i), 'なまえ ' || i, 0 FROM n"));
        // The remainders spread the loans evenly: 10 for each book and 500 for each patron. Loan 1
        // is book 2 for patron '000002', and loan 100000 wraps round to book 1 and patron
        // '000001'.
        db->exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
                                "INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashiF, seitoNo, kashidashibi, henkyakubi) "
                                "SELECT 1 + i % 100000, printf('%06d', 1 + i % 2000), '', '10101', '2024-05-01', '2024-05-08' FROM n"));
        t.commit();
    }
    return db;
}

void BM_BackupLocal(benchmark::State &state)
{
    // Declared before the database, so it is destroyed after it: the connection closes first, then
    // the folder and the copies in it are deleted.
    QTemporaryDir dir;
    const QString folder = QDir(dir.path()).filePath(QStringLiteral("Book"));
    auto db = fullDataFolder(folder);
    int round = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        // Each round writes to a folder name of its own, backup0 and then backup1, so no round
        // meets the copy of the one before.
        const QString dest = QDir(dir.path()).filePath(QStringLiteral("backup%1").arg(round++));
        const backup::Outcome o = backup::backupLocal(*db, folder, dest);
        if (!o.ok)
            state.SkipWithError(o.error.toStdString().c_str());
        // The size is read from the folder the outcome reports, not from dest. The last round's
        // value becomes the counter.
        bytes = QFileInfo(QDir(o.folder).filePath(backup::databaseFileName())).size();
    }
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_BackupLocal)->Unit(benchmark::kMillisecond)->Iterations(2);

// What the automatic backup adds to closing the program: one generation made
// and checked twice, and the oldest of a full set pruned (each a full copy).
void BM_AutoBackupAtClose(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString folder = QDir(dir.path()).filePath(QStringLiteral("Book"));
    auto db = fullDataFolder(folder);
    auto settings = Database::openSqlite(QDir(dir.path()).filePath(QStringLiteral("settings.sqlite")), QStringLiteral("WWW"));
    // The 2 goes with the two untimed runs below: they fill the set, so each timed run makes a
    // third generation and has one to remove. Change the two numbers together.
    backup::autobackup::store(*settings, {true, QDir(dir.path()).filePath(QStringLiteral("auto")), 2, 0});
    backup::autobackup::Source source;
    source.dataFolder = folder;
    // A fixed start, moved on by a day per run, gives each generation its own date: the setup runs
    // fall on 1 and 2 December, the timed ones on 3 and 4 December.
    QDateTime day(QDate(2026, 12, 1), QTime(17, 0));
    // A full set to prune from.
    for (int i = 0; i < 2; ++i, day = day.addDays(1))
        backup::autobackup::run(*settings, *db, source, day);
    for (auto _ : state) {
        const auto r = backup::autobackup::run(*settings, *db, source, day);
        day = day.addDays(1);
        // A run that removed nothing did less work than the figure claims, so it counts as an
        // error even though the backup succeeded.
        if (!r.ok || r.removed.size() != 1)
            state.SkipWithError(r.ok ? "nothing pruned" : r.error.toStdString().c_str());
    }
}
BENCHMARK(BM_AutoBackupAtClose)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_AutoBackupAtCloseOnServer(benchmark::State &state)
{
    // An unset variable splits into one empty part, so the size test below also covers that case.
    const QStringList parts = qEnvironmentVariable("SORAMIRU_BENCH_PG").split(u':');
    if (parts.size() < 4) {
        state.SkipWithError("SORAMIRU_BENCH_PG not set");
        for (auto _ : state) {
        }
        return;
    }
    ServerSettings s;
    s.host = parts[0];
    s.port = parts[1].toInt();
    s.user = parts[2];
    s.database = parts[3];
    auto admin = Database::openPostgres(s, QStringLiteral("admin"));
    ServerSettings own = s;
    // The process number in the name keeps two runs at the same time out of each other's database.
    own.database = QStringLiteral("soramiru_autobench_%1").arg(QCoreApplication::applicationPid());
    // PostgreSQL cannot drop the database a session is connected to, so admin stays on the named
    // one while the benchmark works in its own.
    admin->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(own.database));
    admin->exec(QStringLiteral("CREATE DATABASE %1").arg(own.database));
    {
        // This block closes the working connection before the database is dropped after it.
        auto db = Database::openPostgres(own, QStringLiteral("AAA"));
        bench::QuietPrompter quiet;
        MakeTable(quiet).createAndConvertDataTables(*db);
        db->exec(QStringLiteral("INSERT INTO BOOK (Book_ID, syomei1, cyosya1, ISBN) SELECT i, 'からすのパンやさん ' || i, "
                                "'かこさとし', '978403206055' FROM generate_series(1, 100000) i"));
        db->exec(QStringLiteral("INSERT INTO name (NAME_ID, seito_No, NAME, mihenkyakuSU) SELECT lpad(i::text, 6, '0'), "
                                "(10100 + i)::text, 'なまえ ' || i, 0 FROM generate_series(1, 2000) i"));
        // Same spread as in fullDataFolder: 10 loans a book, 500 a patron.
        db->exec(QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashiF, seitoNo, kashidashibi, henkyakubi) "
                                "SELECT 1 + i % 100000, lpad((1 + i % 2000)::text, 6, '0'), '', '10101', DATE '2024-05-01', "
                                "DATE '2024-05-08' FROM generate_series(1, 1000000) i"));
        QTemporaryDir dir;
        auto settings = Database::openSqlite(QDir(dir.path()).filePath(QStringLiteral("settings.sqlite")), QStringLiteral("WWW"));
        // No generations are made beforehand here, so the first timed run starts from an empty
        // set, and the loop checks success without counting removals.
        backup::autobackup::store(*settings, {true, QDir(dir.path()).filePath(QStringLiteral("auto")), 1, 0});
        backup::autobackup::Source source;
        source.onServer = true;
        source.server = own;
        QDateTime day(QDate(2026, 12, 1), QTime(17, 0));
        for (auto _ : state) {
            const auto r = backup::autobackup::run(*settings, *db, source, day);
            day = day.addDays(1);
            if (!r.ok)
                state.SkipWithError(r.error.toStdString().c_str());
        }
    }
    admin->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(own.database));
}
BENCHMARK(BM_AutoBackupAtCloseOnServer)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
