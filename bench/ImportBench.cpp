// Figures: a MARC text file of 100,000 books and a 100,000-line りいぶる CSV,
// each reviewed and then imported into an empty catalogue on SQLite
// (argument 0) and, when SORAMIRU_TEST_PG names a server, on PostgreSQL
// (argument 1). The counter peak_MB is the process's peak resident memory
// (run one benchmark at a time with --benchmark_filter for its own peak).

#include "core/db/Database.h"
#include "core/schema/MakeTable.h"
#include "core/text/Cp932.h"
#include "core/ui/Prompter.h"
#include "lookup/imports/BookCsvImport.h"
#include "lookup/imports/MarcFileImport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace soramiru;

namespace {

// Generates two kinds of import file, saves them as CP932 and times a review followed by an apply
// against newly created tables. Two of the benchmarks go through importLoop, which writes the file
// once, prepares the databases untimed for each pass and checks the count that the given callable
// returns. The third has a loop of its own, because it needs an untimed first import before the
// timed one. The prompter agrees to every question and keeps the last warning, which importLoop
// adds to its failure message.
struct QuietPrompter : Prompter {
    void inform(const QString &) override {}
    void warn(const QString &text) override { last = text; }
    Answer ask(const QString &, AskButtons, Tone) override { return Answer::Yes; }
    QString last;
};

constexpr int kBooks = 100000;

// The peak resident memory of the process so far, in megabytes (Linux; 0 elsewhere).
double peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // The line looks like "VmHWM:   204800 kB". Dropping the six-character label, trimming and
    // taking the first word leaves 204800, and dividing by 1024 gives 200 megabytes.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// The file is opened without text mode, so the line ends are written as they stand. QFile closes
// on leaving the function, so the data is complete before an import reads it.
void writeFile(const QString &path, const QString &text)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(cp932::encode(text));
}

QString marcText()
{
    QString out;
    for (int i = 1; i <= kBooks; ++i) {
        // Creates 29 empty fields, 0 to 28. Those not set below stay empty but keep their tab, so
        // the later fields hold their positions.
        QStringList f(29);
        f[0] = QStringLiteral("20241201");
        // This number and the title make the lines differ; the ISBN in field 12 is the same
        // throughout.
        f[2] = QString::number(i);
        f[3] = QStringLiteral(u"ほんのなまえ%1").arg(i);
        f[4] = QStringLiteral(u"ホンノナマエ");
        f[9] = QStringLiteral("913.6");
        f[10] = QStringLiteral(u"ホ");
        f[12] = QStringLiteral("9784834000016");
        // Two names share this one field, separated by "//".
        f[13] = QStringLiteral(u"やまだ たろう//すずき はなこ");
        f[14] = QStringLiteral(u"ヤマダ タロウ");
        f[15] = QStringLiteral(u"ふくいんかん");
        f[17] = QStringLiteral(u"図書室");
        f[21] = QStringLiteral("1,200");
        f[28] = QStringLiteral(u"けんめい");
        out += f.join(u'\t') + QStringLiteral("\r\n");
    }
    return out;
}

QString riiburuText()
{
    // The heading names 16 columns and each line below has 16 values, empty ones included.
    QString out = QStringLiteral("ID,date,A00,A01,A02,A03,A04,A05,B00,B01,B02,B03,B04,B05,B06,B07\r\n");
    // The title is quoted because it contains a comma, so the reader has to honour quotes to keep
    // the columns aligned. Both %1 marks are replaced by the same number, in the ID and in the
    // title.
    for (int i = 1; i <= kBooks; ++i)
        out += QStringLiteral(u"%1,2023/04/01,\"ほんの, なまえ%1\",ﾎﾝﾉﾅﾏｴ,,,やまだ,すずき,ふくいんかん,けんめい,,,,,913,ほん\r\n").arg(i);
    return out;
}

// A fresh catalogue database; null when the server is not named.
std::unique_ptr<Database> openData(bool server, const QTemporaryDir &dir)
{
    if (!server) {
        const QString dataFile = QDir(dir.path()).filePath(QStringLiteral("data.sqlite"));
        // Removes the file of an earlier pass, since the folder is shared by all passes of a
        // benchmark. The earlier connection is already closed, as its owner went out of scope with
        // that pass.
        QFile::remove(dataFile);
        return Database::openSqlite(dataFile, QStringLiteral("bench-data"));
    }
    // The variable holds at least four parts separated by colons, the second of them a number.
    // When it is unset, the split yields a single empty part and the function returns null.
    const QStringList parts = qEnvironmentVariable("SORAMIRU_TEST_PG").split(u':');
    if (parts.size() < 4)
        return nullptr;
    ServerSettings s{parts[0], parts[1].toInt(), parts[2], parts[3], {}, 5};
    auto db = Database::openPostgres(s, QStringLiteral("bench-data"));
    // Dropping the schema with everything in it gives the server the same empty start as a deleted
    // SQLite file. The search path then makes unqualified table names resolve to the new schema
    // for this session.
    db->exec(QStringLiteral("DROP SCHEMA IF EXISTS bench_import CASCADE"));
    db->exec(QStringLiteral("CREATE SCHEMA bench_import"));
    db->exec(QStringLiteral("SET search_path TO bench_import"));
    return db;
}

// Run is called with the data and settings databases, the prompter and the file path, and returns
// the number of books added.
template <typename Run>
void importLoop(benchmark::State &state, const QString &text, Run run)
{
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("books.txt"));
    writeFile(file, text);
    QuietPrompter prompter;
    for (auto _ : state) {
        state.PauseTiming();
        auto data = openData(state.range(0) == 1, dir);
        if (!data) {
            state.SkipWithError("no PostgreSQL (SORAMIRU_TEST_PG)");
            return;
        }
        auto settings = Database::openSqlite(QDir(dir.path()).filePath(QStringLiteral("settings.sqlite")), QStringLiteral("bench-settings"));
        // The tables are created before timing resumes, so the measured part is the callable
        // alone.
        MakeTable(prompter).createAndConvertDataTables(*data);
        state.ResumeTiming();
        const qint64 added = run(*data, *settings, prompter, file);
        // The callables return 0 when the review fails, so a rejected file is reported here as
        // "imported 0".
        if (added != kBooks)
            state.SkipWithError(("imported " + std::to_string(added) + ": " + prompter.last.toStdString()).c_str());
    }
    state.SetItemsProcessed(state.iterations() * kBooks);
    state.counters["peak_MB"] = peakMegabytes();
}

void BM_MarcReviewAndImport100000(benchmark::State &state)
{
    importLoop(state, marcText(), [](Database &data, Database &, Prompter &prompter, const QString &file) {
        imports::MarcFileImport import(data, prompter);
        if (!import.review(file, {}).error.isEmpty())
            return 0;
        return import.apply().added;
    });
}

void BM_RiiburuReviewAndImport100000(benchmark::State &state)
{
    importLoop(state, riiburuText(), [](Database &data, Database &, Prompter &, const QString &file) {
        imports::BookCsvImport import(data);
        // Both returns must have the same type for the lambda's return type to be deduced, hence
        // qint64(0) and not a plain 0.
        if (!import.review(imports::CsvSource::Riiburu, file).error.isEmpty())
            return qint64(0);
        return import.apply().review.added;
    });
}

// The same file read again: every line updates the book it added.
void BM_RiiburuReviewAndReimport100000(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("books.txt"));
    writeFile(file, riiburuText());
    QuietPrompter prompter;
    for (auto _ : state) {
        state.PauseTiming();
        auto data = openData(state.range(0) == 1, dir);
        if (!data) {
            state.SkipWithError("no PostgreSQL (SORAMIRU_TEST_PG)");
            return;
        }
        MakeTable(prompter).createAndConvertDataTables(*data);
        {
            // The results of this first import are not looked at. If it added too few books, the
            // count of updates below would fall short and the benchmark would be marked as failed.
            // The scope destroys the importer before timing resumes.
            imports::BookCsvImport first(*data);
            first.review(imports::CsvSource::Riiburu, file);
            first.apply();
        }
        state.ResumeTiming();
        // A new importer reads the file from the start, so the timed part covers the review as
        // well as the updates.
        imports::BookCsvImport again(*data);
        if (!again.review(imports::CsvSource::Riiburu, file).error.isEmpty())
            state.SkipWithError("review failed");
        const qint64 updated = again.apply().review.updated;
        if (updated != kBooks)
            state.SkipWithError(("updated " + std::to_string(updated)).c_str());
    }
    state.SetItemsProcessed(state.iterations() * kBooks);
    state.counters["peak_MB"] = peakMegabytes();
}

}  // namespace

// Benchmarks run in the order registered here and the peak memory of a process never falls, so a
// later one also shows the peaks of those before it.
BENCHMARK(BM_RiiburuReviewAndReimport100000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MarcReviewAndImport100000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RiiburuReviewAndImport100000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
