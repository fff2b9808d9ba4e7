// Figures: backing up a data folder with 100,000 books and 1,000,000 loans
// (SQLite snapshot, verified), with the size of the copy.

#include "QuietPrompter.h"
#include "core/backup/DataBackup.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/Transaction.h"
#include "core/schema/MakeTable.h"
#include "core/ui/Prompter.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace soramiru;

namespace {

void BM_BackupLocal(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString folder = QDir(dir.path()).filePath(QStringLiteral("Book"));
    QDir().mkpath(folder);
    auto db = Database::openSqlite(QDir(folder).filePath(backup::databaseFileName()));
    bench::QuietPrompter quiet;
    MakeTable(quiet).createAndConvertDataTables(*db);
    {
        Transaction t(*db);
        db->exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                                "INSERT INTO BOOK (Book_ID, syomei1, cyosya1, ISBN) "
                                "SELECT i, 'からすのパンやさん ' || i, 'かこさとし', '978403206055' FROM n"));
        db->exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                                "INSERT INTO name (NAME_ID, seito_No, NAME, mihenkyakuSU) "
                                "SELECT printf('%06d', i), printf('%05d', 10100 + i), 'なまえ ' || i, 0 FROM n"));
        db->exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
                                "INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashiF, seitoNo, kashidashibi, henkyakubi) "
                                "SELECT 1 + i % 100000, printf('%06d', 1 + i % 2000), '', '10101', '2024-05-01', '2024-05-08' FROM n"));
        t.commit();
    }
    int round = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        const QString dest = QDir(dir.path()).filePath(QStringLiteral("backup%1").arg(round++));
        const backup::Outcome o = backup::backupLocal(*db, folder, dest);
        if (!o.ok)
            state.SkipWithError(o.error.toStdString().c_str());
        bytes = QFileInfo(QDir(o.folder).filePath(backup::databaseFileName())).size();
    }
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_BackupLocal)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
