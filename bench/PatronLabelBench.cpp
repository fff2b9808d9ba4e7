// Figures, not tests: labels for a large school of 2,000 patrons — the
// selection with its work table on SQLite, then the layout of every page, for
// each of the four papers.

#include "HaveFonts.h"
#include "QuietPrompter.h"
#include "core/db/Database.h"
#include "core/db/TableOps.h"
#include "core/db/Transaction.h"
#include "core/schema/MakeTable.h"
#include "core/ui/Prompter.h"
#include "patrons/batch/PatronLabels.h"
#include "reports/Document.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace soramiru;

namespace {

constexpr int kPatrons = 2000;

// Six grades of about eleven classes, 30 a class.
void fillPatrons(Database &db)
{
    // One transaction for all rows, as SQLite would otherwise commit each insert by itself.
    Transaction t(db);
    tables::RowInserter insert(db, QStringLiteral("name"),
                               {QStringLiteral("NAME_ID"), QStringLiteral("seito_No"), QStringLiteral("sex"), QStringLiteral("NAME")});
    const QStringList names{QStringLiteral(u"やまだ　はなこ"), QStringLiteral(u"すずき　いちろう"), QStringLiteral(u"たかはし　さくら"),
                            QStringLiteral(u"わたなべ　けんた")};
    for (int i = 0; i < kPatrons; ++i) {
        // Row 0 becomes 10101, row 333 becomes 11204 and row 1999 becomes 61120. The last part
        // counts on across grades, so row 334, the first of grade 2, is 20105; thirty rows in a
        // row still never share a number within a class.
        const int grade = 1 + i / 334, cls = 1 + (i % 334) / 30, no = 1 + i % 30;
        insert.insert({QString::asprintf("%.6d", i + 1), QString::asprintf("%d%.2d%.2d", grade, cls, no), 1 + i % 2,
                       names[i % names.size()]});
    }
    t.commit();
}

// Fills one database before the loop, then times selection and layout by separate clocks within
// each pass.
void BM_PatronLabels_2000(benchmark::State &state)
{
    // Asked first, so that a skipped run does not build the database.
    if (!bench::haveFonts(state))
        return;
    QTemporaryDir dir;
    auto db = Database::openSqlite(dir.filePath(QStringLiteral("data.sqlite")));
    bench::QuietPrompter prompter{Answer::No};
    MakeTable(prompter).createAndConvertDataTables(*db);
    fillPatrons(*db);

    patrons::LabelRequest request;
    // The bounds enclose all the generated numbers, 10101 to 61120.
    request.selection = {QStringLiteral("10101"), QStringLiteral("99999"), false, {}, 3};
    // The argument is cast straight to the enum, so reordering LabelPaper would change which paper
    // each figure belongs to.
    request.layout.paper = static_cast<patrons::LabelPaper>(state.range(0));
    request.layout.organisationName = QStringLiteral(u"ひまわり市立ひまわり小学校");
    request.layout.cardTitle = QStringLiteral(u"図書館利用者カード");
    request.layout.backText.text = QStringLiteral(u"このカードで本を借りることができます。\n返却日を守りましょう。");

    double selectMs = 0, layoutMs = 0;
    int pages = 0, rows = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        auto selected = patrons::selectLabelRows(*db, request.selection);
        selectMs += t.nsecsElapsed() / 1e6;
        // The clock starts anew here, so the layout time holds nothing of the selection.
        t.restart();
        const report::Document doc = patrons::patronLabelReport(request.layout, selected).layout();
        layoutMs += t.nsecsElapsed() / 1e6;
        // The counts are taken after the second reading and so stay out of both partial times.
        // They are those of the last pass.
        pages = doc.pageCount();
        rows = selected->rowCount();
    }
    // The times were summed over all passes; dividing by their number gives the mean of one.
    const double n = static_cast<double>(state.iterations());
    state.counters["labels"] = rows;
    state.counters["pages"] = pages;
    state.counters["select_ms"] = selectMs / n;
    state.counters["layout_ms"] = layoutMs / n;
    state.counters["total_ms"] = (selectMs + layoutMs) / n;
}

}  // namespace

// 0: 3 x 10 sheet, 1: 4 x 11 sheet, 2: card front, 3: card back.
BENCHMARK(BM_PatronLabels_2000)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
