/*
 * Lays out one figure table as an A4 report. The title band carries heading, organisation and
 * date, the page header repeats the column headings, the master band prints one line per table
 * row, and the summary holds the notes and the chart. Headings and cells are placed in the same
 * loop from the same widths, which keeps them aligned.
 */
#include "ledgers/collection/CollectionReport.h"

#include "reports/DataSource.h"

#include <numeric>

namespace soramiru::ledgers::collection {

using namespace report;

namespace {

const QString kMeiryo = QStringLiteral(u"メイリオ");
const QString kGothic = QStringLiteral(u"ＭＳ ゴシック");
constexpr double kRowMm = 5.5;
constexpr double kNoteMm = 5;

QString column(int i) { return QStringLiteral("c%1").arg(i); }

}  // namespace

Report collectionReport(const FigureTable &table, const QString &organisation, const QDate &today, const QImage &chart)
{
    const QString title = QStringLiteral(u"蔵書の状況　") + table.title;
    Report r(title);
    r.page().paperMm = PageSetup::a4();
    r.page().setMargins(12, 8, 10, 10);
    const double width = r.page().printableWidth();

    Band &head = r.setReportTitle(17);
    head.addText({0, 0, width, 9}, title)
        .setName(QStringLiteral("memo_title"))
        .setFont({kMeiryo, 14})
        .setAlignment(Qt::AlignCenter)
        .setWordWrap(false);
    head.addText({0, 10, width / 2, 6}, organisation).setName(QStringLiteral("meisyou")).setFont({kMeiryo, 10}).setWordWrap(false);
    head.addText({width / 2, 10, width / 2, 6}, today.toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral(u" 現在"))
        .setName(QStringLiteral("date"))
        .setFont({kMeiryo, 9})
        .setAlignment(Qt::AlignRight | Qt::AlignVCenter)
        .setWordWrap(false);

    // The widths as designed, scaled down when they would not fit the page.
    std::vector<double> widths = table.widthsMm;
    // Columns without a designed width get 20 mm and surplus widths are dropped, so there is one
    // width per heading. If 240 mm were designed for a 180 mm page, each width would shrink to
    // three quarters, 40 mm to 30 mm.
    widths.resize(size_t(table.headings.size()), 20);
    const double designed = std::accumulate(widths.begin(), widths.end(), 0.0);
    if (designed > width)
        for (double &w : widths)
            w *= width / designed;

    // The generated names c0, c1 and so on tie the cells of the master band to the columns of the
    // row table, so headings may repeat or be empty.
    QStringList fields;
    for (int i = 0; i < table.headings.size(); ++i)
        fields << column(i);
    auto rows = std::make_shared<RowTable>(fields);
    for (const QStringList &row : table.rows) {
        QVariantList values;
        // A row shorter than the headings is filled up with empty strings, and cells beyond the
        // headings are left out.
        for (int i = 0; i < fields.size(); ++i)
            values << row.value(i);
        rows->addRow(values);
    }

    Band &columns = r.setPageHeader(7);
    Band &line = r.setMasterData(kRowMm, rows);
    double x = 0;
    for (int i = 0; i < fields.size(); ++i) {
        const double w = widths[size_t(i)];
        // The numeric flags may be fewer than the columns; a column without one is aligned left.
        const bool numeric = size_t(i) < table.numeric.size() && table.numeric[size_t(i)];
        columns.addText({x, 0, w, 7}, table.headings[i])
            .setFont({kMeiryo, 8})
            .setAlignment(Qt::AlignCenter)
            .setPadding(0.5, 0.5)
            .setWordWrap(false)
            .setFrame(AllSides, 0.5);
        line.addText({x, 0, w, kRowMm})
            .setValue(report::field(fields[i]))
            .setFont({kGothic, 8.5})
            .setAlignment((numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter)
            .setPadding(0.8, 0)
            .setWordWrap(false)
            .setFrame(AllSides, 0.25);
        x += w;
    }

    // An image twice as wide as high takes 95 mm on a width of 190 mm. Tall images are limited to
    // 120 mm.
    const double chartHeight = chart.isNull() ? 0 : std::min(120.0, width * chart.height() / std::max(1, chart.width()));
    // The height has to match what is placed below. Three notes and a 95 mm chart need 2 + 15 + 95
    // + 3 = 115 mm: the notes end at 17, and the picture runs from 20 to 115.
    Band &summary = r.setReportSummary(2 + kNoteMm * table.notes.size() + (chart.isNull() ? 0 : chartHeight + 3));
    double y = 2;
    for (const QString &note : table.notes) {
        summary.addText({0, y, width, kNoteMm}, note).setFont({kMeiryo, 8.5}).setWordWrap(false);
        y += kNoteMm;
    }
    if (!chart.isNull())
        summary.addPicture({0, y + 3, width, chartHeight}).setName(QStringLiteral("chart")).setImage(chart);

    r.setPageFooter(6).addText({0, 0, width, 6}, QStringLiteral("[PAGE#] / [TOTALPAGES#]")).setFont({kMeiryo, 9}).setAlignment(Qt::AlignCenter);
    return r;
}

}  // namespace soramiru::ledgers::collection
