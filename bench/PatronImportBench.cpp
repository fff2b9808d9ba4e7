// Figure: importing the patron file of a large school (2,000 patrons).

#include "QuietPrompter.h"
#include "core/db/Database.h"
#include "core/schema/MakeTable.h"
#include "core/text/Cp932.h"
#include "core/ui/Prompter.h"
#include "patrons/PatronRegistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace soramiru;

namespace {

void BM_PatronCsvImport2000(benchmark::State &state)
{
    QTemporaryDir dir;
    QString csv = QStringLiteral(u"固定番号,運用番号,性別,氏名\r\n");
    for (int i = 1; i <= 2000; ++i)
        csv += QStringLiteral(u"%1,%2,%3,\"なまえ%4\"\r\n").arg(i).arg(10101 + i % 600).arg(1 + i % 2).arg(i);
    const QString file = QDir(dir.path()).filePath(QStringLiteral("Name.CSV"));
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(cp932::encode(csv));
    // Closing writes out what is still buffered; the import opens the file by its path.
    f.close();
    bench::QuietPrompter prompter;
    for (auto _ : state) {
        state.PauseTiming();
        // Every pass imports into newly made tables, prepared off the clock. The database of the
        // pass before was closed when its loop body ended, so its file can go.
        QFile::remove(QDir(dir.path()).filePath(QStringLiteral("data.sqlite")));
        auto db = Database::openSqlite(QDir(dir.path()).filePath(QStringLiteral("data.sqlite")));
        MakeTable(prompter).createAndConvertDataTables(*db);
        state.ResumeTiming();
        benchmark::DoNotOptimize(patrons::importCsv(*db, file, prompter));
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}

}  // namespace

BENCHMARK(BM_PatronCsvImport2000)->Unit(benchmark::kMillisecond)->Iterations(5);
