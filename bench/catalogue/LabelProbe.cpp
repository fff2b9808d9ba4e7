// Figures, not tests: 1,000 book labels of each label window on a local
// SQLite file: the selection with its work table (WK3: with marking the
// range), the layout of every page, and drawing one page at 300 dpi.
// Prints the median of five runs in milliseconds.

#include "../QuietPrompter.h"
#include "catalogue/labels/BookLabels.h"
#include "core/books/BookStore.h"
#include "core/db/Transaction.h"
#include "core/schema/MakeTable.h"
#include "core/ui/Prompter.h"
#include "reports/Document.h"
#include "reports/Renderer.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace soramiru;
using namespace soramiru::catalogue::labels;

namespace {

// Takes a copy, so the measured order stays as it is. Needs at least one value; of five it gives
// the third smallest.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs one kind of label five times through selection, layout and painting. Request picks both the
// selectRows call and the report builder. Callers must name it explicitly, because it cannot be
// deduced from a plain function passed as std::function.
template <class Request>
void probe(const char *name, Database &db, const Request &request,
           const std::function<report::Report(const Request &, std::shared_ptr<const report::DataSource>)> &build)
{
    bench::QuietPrompter prompter{Answer::No};
    std::vector<double> select, layout, paint;
    int labels = 0, pages = 0;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        const auto rows = selectRows(db, request, prompter);
        select.push_back(t.nsecsElapsed() / 1e6);
        // No rows means the selection was turned down, so the probe ends with a line saying so in
        // place of figures.
        if (!rows) {
            std::printf("%s: refused\n", name);
            return;
        }
        t.restart();
        // Building the report and laying out its pages count together as the layout figure.
        const report::Document doc = build(request, *rows).layout();
        layout.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        // Paints the first page only, so the paint figure does not grow with the number of sheets.
        // The image is dropped.
        report::renderPage(doc, 0, 300);
        paint.push_back(t.nsecsElapsed() / 1e6);
        // The rows include the places skipped on the first sheet, so they are taken off: 23 sheets
        // of 44 make 1,012 rows, less 12 gives 1,000 labels.
        labels = (*rows)->rowCount() - request.common.skip;
        pages = doc.pageCount();
    }
    std::printf("%-28s labels %5d  pages %3d  select %7.1f ms  layout %7.1f ms  one page at 300 dpi %7.1f ms\n", name,
                labels, pages, median(select), median(layout), median(paint));
}

}  // namespace

int main(int argc, char **argv)
{
    // Must come before the application object, which chooses its platform when built; a value
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    auto db = Database::openSqlite(dir.filePath(QStringLiteral("data.sqlite")));
    bench::QuietPrompter prompter{Answer::No};
    MakeTable(prompter).createAndConvertDataTables(*db);
    {
        Transaction t(*db);
        BookStore store(*db);
        // Numbers run without gaps from 1 to 1000, which the label ranges below rely on. Book 25
        // gets a title ending in 25, seikyu ending in 5 and yobi1_ID 12.
        for (int i = 1; i <= 1000; ++i)
            store.insert({{QStringLiteral("BOOK_ID"), i},
                          {QStringLiteral("syomei1"), QStringLiteral(u"かいけつゾロリ")},
                          {QStringLiteral("syomei2"), QStringLiteral(u"ほんとうの宝もの%1").arg(i)},
                          {QStringLiteral("seikyu"), QStringLiteral(u"913-ハ-%1").arg(i % 10)},
                          {QStringLiteral("yobi1_ID"), i % 13}});
        t.commit();
    }
    Common common;
    common.organisationName = QStringLiteral(u"ひまわり市立ひまわり小学校");

    NumberLabels wk1;  // 23 sheets of 44 less 12 skipped
    wk1.sheet = Sheet::Sheet4x11;
    wk1.start = QStringLiteral("1");
    wk1.pages = QStringLiteral("23");
    wk1.common = common;
    // Set after common is copied in, since the assignment would overwrite it; common itself keeps
    // its own skip for the next window.
    wk1.common.skip = 12;
    probe<NumberLabels>("TFBOOK_WK1 (4 x 11)", *db, wk1, numberLabelReport);

    // Takes first and last number instead of a sheet count: 1,000 labels at 30 a sheet fill 33
    // sheets and part of a 34th.
    TitleLabels wk2{QStringLiteral("1"), QStringLiteral("1000"), common};
    probe<TitleLabels>("TFBOOK_WK2 (3 x 10)", *db, wk2, titleLabelReport);

    SpineLabels wk3;  // 17 sheets of 60 less 20 skipped
    wk3.start = QStringLiteral("1");
    wk3.pages = QStringLiteral("17");
    wk3.common = common;
    wk3.common.skip = 20;
    probe<SpineLabels>("TFBOOK_WK3 (Hisago 6 x 10)", *db, wk3, spineLabelReport);
    return 0;
}
