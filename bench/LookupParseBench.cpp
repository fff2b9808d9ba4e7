// Figures, not tests: how fast answers of the online services are read,
// from memory, as the lookups read them (decoding included).

#include "QuietPrompter.h"
#include "core/db/Database.h"
#include "core/ui/Prompter.h"
#include "lookup/BookLookup.h"
#include "lookup/Markers.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace soramiru;

namespace {

// Answers read in one pass of a timing loop, so a reported 250 ms a pass means 25 µs an answer.
constexpr int kAnswers = 10000;

// Finds the fixture from this source file's path as compiled in, so the source tree must still be
// there at run time. A file that cannot be opened gives an empty array, which the callers turn
// into a skipped benchmark.
QByteArray answer(const char *name)
{
    QFile file(QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../tests/lookup/fixtures/")
               + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives each request a default Download, so no network time can enter the figures.
class NoDownloads final : public Downloader {
public:
    Download get(const QUrl &) override { return {}; }
};

// The members are built in this order and destroyed in reverse: the settings database needs the
// folder, and lookup is handed the three members before it, so it has to stay last.
struct Lookup {
    QTemporaryDir dir;
    std::unique_ptr<Database> settings = Database::openSqlite(dir.filePath(QStringLiteral("s.sqlite")), QStringLiteral("bench"));
    NoDownloads downloads;
    bench::QuietPrompter prompter{Answer::No};
    BookLookup lookup{*settings, downloads, prompter, QString()};
};

void BM_ParseNdlOpenSearchAnswers(benchmark::State &state)
{
    const QByteArray body = answer("ndl_opensearch_isbn.xml");
    if (body.isEmpty()) {
        state.SkipWithError("fixture not found");
        return;
    }
    // Built once, outside the loop: opening the settings database is not timed, and one BookLookup
    // reads all the answers in turn.
    Lookup l;
    for (auto _ : state) {
        for (int i = 0; i < kAnswers; ++i) {
            l.lookup.parseNdlOpenSearch(decodeAnswer(body));
            benchmark::DoNotOptimize(l.lookup.result().title);
        }
    }
    state.SetItemsProcessed(state.iterations() * kAnswers);
    // Counts the bytes as stored in the fixture, before decoding.
    state.SetBytesProcessed(state.iterations() * kAnswers * body.size());
}

void BM_ParseRakutenAnswers(benchmark::State &state)
{
    const QByteArray body = answer("rakuten_isbn.json");
    if (body.isEmpty()) {
        state.SkipWithError("fixture not found");
        return;
    }
    Lookup l;
    for (auto _ : state) {
        for (int i = 0; i < kAnswers; ++i) {
            l.lookup.parseRakutenAnswer(decodeAnswer(body));
            benchmark::DoNotOptimize(l.lookup.result().title);
        }
    }
    state.SetItemsProcessed(state.iterations() * kAnswers);
    state.SetBytesProcessed(state.iterations() * kAnswers * body.size());
}

void BM_ParseNdlDcndlRecords(benchmark::State &state)
{
    const QByteArray body = answer("ndl_dcndl.xml");
    if (body.isEmpty()) {
        state.SkipWithError("fixture not found");
        return;
    }
    Lookup l;
    for (auto _ : state) {
        for (int i = 0; i < kAnswers; ++i) {
            l.lookup.completeFromDcndl(decodeAnswer(body));
            benchmark::DoNotOptimize(l.lookup.result().size);
        }
    }
    state.SetItemsProcessed(state.iterations() * kAnswers);
}

// An answer of bare "&" (a catalogue's notes full of them): each one is
// looked at once, not searched from to the answer's next ";".
void BM_DecodeXmlBareAmpersands(benchmark::State &state)
{
    constexpr int kAmpersands = 800000;
    // The only ";" stands at the very end: a search for it from each "&" would take about 800,000²
    // / 2 = 320 billion steps a pass.
    const QString text = QString(kAmpersands, u'&') + u';';
    for (auto _ : state)
        benchmark::DoNotOptimize(markers::decodeXml(text));
    state.SetItemsProcessed(state.iterations() * kAmpersands);
}

}  // namespace

BENCHMARK(BM_DecodeXmlBareAmpersands)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseNdlOpenSearchAnswers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseRakutenAnswers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseNdlDcndlRecords)->Unit(benchmark::kMillisecond);
