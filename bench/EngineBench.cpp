// Figures, not tests: the engine layer against the raw SQLite C API on the
// same work, and the CP932 codec's throughput.

#include "core/db/Database.h"
#include "core/db/TableOps.h"
#include "core/db/Transaction.h"
#include "core/schema/Schema.h"
#include "core/text/Cp932.h"

#include <QApplication>
#include <QDate>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace soramiru;

namespace {

// Inserts the same 100,000 book rows into a new SQLite file by two routes, and converts one long
// string to and from CP932. Both insert benchmarks create the BOOK table through the engine layer
// while timing is paused, then time one transaction that binds equivalent values row by row, so
// the figures differ by the route taken. The title helper gives both routes the same varying text,
// and sampleText feeds both codec benchmarks. The program's main has to construct the Qt
// application before it runs the registered benchmarks.
constexpr int kBooks = 100000;

// The order here is the order of the values handed to insert below, and it matches the column list
// and bind positions 1 to 10 of the raw statement. A change to one must be made in all of them.
const QStringList kFields{QStringLiteral("BOOK_ID"), QStringLiteral("tourokubi"), QStringLiteral("syomei2"),
                          QStringLiteral("cyosya1"),  QStringLiteral("syuppansya"), QStringLiteral("kakaku"),
                          QStringLiteral("NDC_ID"),   QStringLiteral("ISBN"), QStringLiteral("key1"),
                          QStringLiteral("kintaiF")};

// Titles repeat every 50 books: book 49 gets 49, book 50 gets 0 and book 51 gets 1 again.
QString title(int i) { return QStringLiteral(u"はらぺこあおむし 第%1巻").arg(i % 50); }

void BM_InsertBooks_EngineLayer(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // Declared before the database so that it is destroyed after it: the file is closed before
        // its folder is removed. A new folder for each pass also means that BOOK_ID can start at 1
        // again.
        QTemporaryDir dir;
        auto db = Database::openSqlite(dir.filePath(QStringLiteral("data.sqlite")));
        tables::create(*db, schema::book());
        state.ResumeTiming();
        // One transaction spans all the rows, and both its start and its commit are timed, as
        // BEGIN and COMMIT are in the raw version.
        Transaction t(*db);
        tables::RowInserter insert(*db, QStringLiteral("BOOK"), kFields);
        const QDate day(2024, 4, 1);
        for (int i = 1; i <= kBooks; ++i)
            insert.insert({i, day, title(i), QStringLiteral(u"エリック・カール"), QStringLiteral(u"偕成社"), 1320.0,
                           913.6, QStringLiteral("978403328001"), QStringLiteral(u"ﾊﾗﾍﾟｺｱｵﾑｼ"), false});
        t.commit();
    }
    // Three passes give 300,000 items, which the library reports as rows per second.
    state.SetItemsProcessed(state.iterations() * kBooks);
}

void BM_InsertBooks_RawSqlite(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        {
            // The layer is used only to create the table. The inner scope closes its connection
            // before the raw one opens the same file.
            auto db = Database::openSqlite(dir.filePath(QStringLiteral("data.sqlite")));
            tables::create(*db, schema::book());
        }
        sqlite3 *raw = nullptr;
        // sqlite3_open expects the file name in UTF-8, and the temporary byte array lives until
        // the call returns.
        sqlite3_open(dir.filePath(QStringLiteral("data.sqlite")).toUtf8().constData(), &raw);
        // The synchronous setting belongs to the connection and is not stored in the file, so it
        // has to be set on this handle.
        sqlite3_exec(raw, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
        state.ResumeTiming();
        sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt *stmt = nullptr;
        // Prepared once and reused for each row; the length of -1 makes SQLite read up to the
        // terminating zero.
        sqlite3_prepare_v2(raw,
                           "INSERT INTO BOOK (BOOK_ID, tourokubi, syomei2, cyosya1, syuppansya, kakaku, NDC_ID, ISBN, "
                           "key1, kintaiF) VALUES (?,?,?,?,?,?,?,?,?,?)",
                           -1, &stmt, nullptr);
        // These three buffers are built once and outlive the loop, which is what lets them be
        // bound as SQLITE_STATIC, without a copy.
        const QByteArray author = QStringLiteral(u"エリック・カール").toUtf8();
        const QByteArray publisher = QStringLiteral(u"偕成社").toUtf8();
        const QByteArray key = QStringLiteral(u"ﾊﾗﾍﾟｺｱｵﾑｼ").toUtf8();
        for (int i = 1; i <= kBooks; ++i) {
            // The same per-row work the layer does that is not the engine's: text forming.
            const QByteArray t = title(i).toUtf8();
            sqlite3_bind_int(stmt, 1, i);
            sqlite3_bind_text(stmt, 2, "2024-04-01", -1, SQLITE_STATIC);
            // The title buffer dies at the end of each pass of the loop while the binding lives on
            // in the statement, so SQLite must take its own copy.
            sqlite3_bind_text(stmt, 3, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(stmt, 4, author.constData(), static_cast<int>(author.size()), SQLITE_STATIC);
            sqlite3_bind_text(stmt, 5, publisher.constData(), static_cast<int>(publisher.size()), SQLITE_STATIC);
            sqlite3_bind_double(stmt, 6, 1320.0);
            sqlite3_bind_double(stmt, 7, 913.6);
            sqlite3_bind_text(stmt, 8, "978403328001", -1, SQLITE_STATIC);
            sqlite3_bind_text(stmt, 9, key.constData(), static_cast<int>(key.size()), SQLITE_STATIC);
            sqlite3_bind_int(stmt, 10, 0);
            sqlite3_step(stmt);
            // A reset is needed before the statement can be bound and stepped again. It keeps the
            // old bindings, but all ten are set anew for the next row.
            sqlite3_reset(stmt);
        }
        // An unfinalized statement would make sqlite3_close refuse to close the connection.
        sqlite3_finalize(stmt);
        sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_close(raw);
        // Timing has to be running when the body ends, because the next pass begins by pausing it.
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBooks);
}

// Mixes ASCII and half-width katakana, which take one byte each in CP932, with kanji and
// full-width kana, which take two, so the codec keeps switching between lengths.
QString sampleText()
{
    QString s;
    for (int i = 0; i < 20000; ++i)
        s += QStringLiteral(u"ぐりとぐら 中川李枝子／作 福音館書店 ISBN978-4-8340-0082-5 ｸﾞﾘﾄｸﾞﾗ～");
    return s;
}

void BM_Cp932_Encode(benchmark::State &state)
{
    const QString text = sampleText();
    // Counts the CP932 bytes produced. Decoding counts the CP932 bytes it reads, so both
    // throughputs are in the same unit.
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray out = cp932::encode(text);
        bytes += out.size();
        // Keeps the compiler from dropping a result that nothing else reads.
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetBytesProcessed(bytes);
}

void BM_Cp932_Decode(benchmark::State &state)
{
    // Encoded once before the loop, so only decoding is timed.
    const QByteArray bytes = cp932::encode(sampleText());
    for (auto _ : state) {
        const QString out = cp932::decode(bytes);
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

}  // namespace

BENCHMARK(BM_InsertBooks_EngineLayer)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InsertBooks_RawSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Cp932_Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cp932_Decode)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Report benchmarks lay out text, which needs fonts and so a GUI
    // application; the charts are graphics widgets, which need widgets.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication reads the platform variable while it is constructed, so the variable is set
    // first. It also removes the Qt options from argv, leaving the rest for the benchmark library
    // to parse.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
