// Figure: the stock check of 20,000 scanned codes read from the scanner's
// file, over a catalogue of 30,000 books (aim: under one second).

#include "QuietPrompter.h"
#include "catalogue/stock/StockCheck.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/Transaction.h"
#include "core/schema/MakeTable.h"
#include "core/ui/Prompter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace soramiru;

namespace {

void BM_StockCheckFile20000(benchmark::State &state)
{
    QTemporaryDir dir;
    bench::QuietPrompter prompter;
    auto db = Database::openSqlite(QDir(dir.path()).filePath(QStringLiteral("data.sqlite")));
    MakeTable(prompter).createAndConvertDataTables(*db);
    {
        Transaction tx(*db);
        Query q(*db, QStringLiteral("INSERT INTO BOOK (BOOK_ID, syomei2, tenkenF) VALUES (:PM1, :PM2, FALSE)"));
        for (int i = 1; i <= 30000; ++i)
            q.bind(QStringLiteral("PM1"), i).bind(QStringLiteral("PM2"), QStringLiteral(u"本%1").arg(i)).exec();
        tx.commit();
    }
    // Every third book scanned, a few twice and a few unknown, as a real shelf walk gives.
    QByteArray file = "BOOK_ID,SNo\r\n";
    for (int i = 0; i < 20000; ++i) {
        const int id = i % 1000 == 999 ? 90000 + i : (i * 3) % 30000 + 1 + i / 10000;
        file += QByteArray::number(id).rightJustified(7, '0') + ',' + QByteArray::number(i + 1) + "\r\n";
    }
    const QString path = QDir(dir.path()).filePath(QStringLiteral("ChkTBL.csv"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(file);
    f.close();
    catalogue::StockCheck check(*db, prompter);
    catalogue::StockLoadResult r;
    for (auto _ : state) {
        state.PauseTiming();
        db->exec(QStringLiteral("UPDATE BOOK SET tenkenF = FALSE"));
        state.ResumeTiming();
        r = check.loadFile(path);
    }
    state.SetItemsProcessed(state.iterations() * 20000);
    state.counters["marked"] = double(r.marked);
    state.counters["unknown"] = double(r.unknown);
}

}  // namespace

BENCHMARK(BM_StockCheckFile20000)->Unit(benchmark::kMillisecond)->Iterations(5);
