/*
 * Lays out the desk's printed lists and the reservation notice as report objects and returns them;
 * showing or printing is left to the caller. The daily list runs its own query, while the other
 * reports work on reservations already loaded. The lists place a heading and a data cell for each
 * column at a running x, so both bands stay aligned, and the cell values are functions that are
 * evaluated row by row. The two reservation lists share table(), which gets its rows through
 * rowsOf(), so the field names in their columns must match the names given there.
 */
#include "circulation/DeskReports.h"

#include "circulation/Codes.h"
#include "core/db/Query.h"

namespace soramiru::circulation {

// Lists loans by lending date or by return date, with both end days included. In return mode open
// loans drop out, because a null return date fails the comparison; in lending mode returned and
// open loans both appear.
report::Report dailyList(Database &data, const QString &organisation, bool lending, const QDate &from, const QDate &to)
{
    using namespace report;
    // The field name is put into the SQL text, which is possible only because it is one of these
    // two literals. The dates themselves are bound.
    const QString dateField = lending ? QStringLiteral("kashidashibi") : QStringLiteral("henkyakubi");
    // The left joins keep a loan in the list even when its book or patron record is gone; the
    // joined columns are then null.
    Query rows(data, QStringLiteral("SELECT name.NAME AS pname, kashibo.seitoNo AS seito, kashibo.BOOK_ID AS book_id, "
                                    "BOOK.syomei2 AS title, BOOK.NDC_ID AS ndc, kashibo.kashidashibi AS lent, "
                                    "kashibo.henkyakuyotei AS due, kashibo.henkyakubi AS returned FROM kashibo "
                                    "LEFT JOIN BOOK ON kashibo.BOOK_ID = BOOK.BOOK_ID "
                                    "LEFT JOIN name ON kashibo.NAME_ID = name.NAME_ID "
                                    "WHERE kashibo.%1 >= :PM1 AND kashibo.%1 <= :PM2 "
                                    "ORDER BY kashibo.seitoNo, kashibo.henkyakubi")
                         .arg(dateField));
    rows.bind(QStringLiteral("PM1"), from).bind(QStringLiteral("PM2"), to).exec();

    const QString title = lending ? QStringLiteral("貸出図書一覧表 ") : QStringLiteral("返却図書一覧表 ");
    Report r(title.trimmed());
    r.page().paperMm = PageSetup::a4();
    r.page().setMargins(15, 15, 10, 10);
    const double width = r.page().printableWidth();
    Band &head = r.setPageHeader(24);
    head.addText(QRectF(0, 0, width, 9), title).setFontSize(16).setBold().setAlignment(Qt::AlignCenter);
    head.addText(QRectF(0, 11, width / 2, 6), organisation).setFontSize(10);
    head.addText(QRectF(width / 2, 11, width / 2, 6),
                 (lending ? QStringLiteral("貸出期日 ") : QStringLiteral("返却期日 ")) + from.toString(QStringLiteral("yyyy/MM/dd"))
                     + QStringLiteral(" ～ ") + to.toString(QStringLiteral("yyyy/MM/dd")))
        .setFontSize(10)
        .setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    struct Col {
        QString head;
        double width;
        TextFn value;
    };
    // Makes a value function for a field. The name is captured by copy because the function is
    // called after the lambda's argument has gone.
    const auto date = [](const QString &f) { return [f](const RowContext &row) { return row.text(f); }; };
    const std::vector<Col> cols{
        {QStringLiteral("氏　　　　名"), 42,
         [](const RowContext &row) -> QString { return row.text(QStringLiteral("seito")) + QStringLiteral("  ") + row.text(QStringLiteral("pname")); }},
        {QStringLiteral("図書番号"), 17, [](const RowContext &row) { return sevenDigits(row.integer(QStringLiteral("book_id"))); }},
        {QStringLiteral("書　　　名"), 55, field(QStringLiteral("title"))},
        {QStringLiteral("NDC"), 12, [](const RowContext &row) {
             // A null number prints as blank. Otherwise up to ten significant digits appear
             // without trailing zeros, so 913.60 becomes 913.6 and 913 stays 913.
             return row.isNull(QStringLiteral("ndc")) ? QString() : QString::number(row.number(QStringLiteral("ndc")), 'g', 10);
         }},
        {QStringLiteral("貸　出　日"), 18, date(QStringLiteral("lent"))},
        {QStringLiteral("返済予定日"), 18, date(QStringLiteral("due"))},
        {QStringLiteral("返　済　日"), 18, date(QStringLiteral("returned"))},
    };
    Band &colHead = r.setColumnHeader(6);
    Band &line = r.setMasterData(5.5, RowTable::fromQuery(rows));
    double x = 0;
    // The x positions run 0, 42, 59, 114, 126, 144, 162, and x ends at 180, the full table width.
    // The summary below uses that end value, so it must come after this loop.
    for (const auto &c : cols) {
        colHead.addText(QRectF(x, 0, c.width, 6), c.head).setFontSize(8).setAlignment(Qt::AlignCenter).setFrame(AllSides, 0.25);
        line.addText(QRectF(x, 0, c.width, 5.5)).setValue(c.value).setFontSize(8)
            .setAlignment(Qt::AlignLeft | Qt::AlignVCenter).setFrame(AllSides, 0.25);
        x += c.width;
    }
    // The summary fetches this count by the same name, so the two strings have to be changed
    // together.
    r.addCount(QStringLiteral("rows"));
    Band &summary = r.setReportSummary(8);
    summary.addHLine(0, 1, x);
    summary.addText(QRectF(0, 2, x, 6))
        .setValue([](const RowContext &row) -> QString { return QStringLiteral("件数　　") + QString::number(qint64(row.total(QStringLiteral("rows")))); })
        .setFontSize(9);
    return r;
}

}  // namespace soramiru::circulation

namespace soramiru::circulation {

namespace {

// Turns reservations into rows of ready-made text, so dates are formatted here and the report does
// not refer to the caller's vector. The values are matched to the names by position: a new field
// has to be added at the same place in both lists. The "who" text uses seitoNo, while "seito"
// prefers currentSeitoNo and falls back to seitoNo when that is empty.
std::shared_ptr<report::RowTable> rowsOf(const std::vector<Reservation> &rows)
{
    auto table = std::make_shared<report::RowTable>(QStringList{QStringLiteral("book"), QStringLiteral("title"),
                                                                QStringLiteral("who"), QStringLiteral("date"),
                                                                QStringLiteral("at"), QStringLiteral("memo"),
                                                                QStringLiteral("seito"), QStringLiteral("name")});
    for (const auto &r : rows)
        table->addRow(QVariantList{sevenDigits(r.bookId), r.title, QString(r.seitoNo + QStringLiteral("  ") + r.name),
                                   r.date.toString(QStringLiteral("yyyy/MM/dd")),
                                   r.at.toString(QStringLiteral("yyyy/MM/dd HH:mm")), r.memo,
                                   r.currentSeitoNo.isEmpty() ? r.seitoNo : r.currentSeitoNo, r.name});
    return table;
}

// One printed column; field must be a name known to rowsOf(), and width uses the unit of the
// page's printable width.
struct Column {
    QString head;
    QString field;
    double width;
};

// Sets the column header, data and page footer of a report, so a caller should add only other
// bands, such as the page header or summary.
void table(report::Report &r, const std::vector<Column> &cols, const std::vector<Reservation> &rows)
{
    using namespace report;
    Band &head = r.setColumnHeader(6);
    Band &line = r.setMasterData(6, rowsOf(rows));
    double x = 0;
    for (const auto &c : cols) {
        head.addText(QRectF(x, 0, c.width, 6), c.head).setFontSize(9).setAlignment(Qt::AlignCenter).setFrame(BottomSide, 0.5);
        line.addText(QRectF(x, 0, c.width, 6)).setValue(field(c.field)).setFontSize(9).setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        x += c.width;
    }
    // Here x is the sum of the column widths, which centres the page number under the table and
    // not on the page.
    r.setPageFooter(8).addText(QRectF(0, 1, x, 6), QStringLiteral("[PAGE#]")).setFontSize(9).setAlignment(Qt::AlignCenter);
}

}  // namespace

report::Report reservationList(const std::vector<Reservation> &rows, const QString &organisation)
{
    using namespace report;
    Report r(QStringLiteral("予約一覧表"));
    r.page().paperMm = PageSetup::a4();
    r.page().setMargins(20, 10, 10, 10);
    const double width = r.page().printableWidth();
    Band &head = r.setPageHeader(20);
    head.addText(QRectF(0, 0, width, 9), QStringLiteral("予　約　一　覧　表")).setFontSize(16).setBold().setAlignment(Qt::AlignCenter);
    head.addText(QRectF(0, 12, width, 6), organisation).setFontSize(10);
    // The first four columns take 18 + 62 + 42 + 20 = 142 and the memo gets the rest, so a changed
    // width needs the 142 changed too. The table then fills the printable width exactly, like the
    // closing line below it.
    table(r, {{QStringLiteral("図書番号"), QStringLiteral("book"), 18}, {QStringLiteral("書　　　　名"), QStringLiteral("title"), 62},
              {QStringLiteral("氏　　　名"), QStringLiteral("who"), 42}, {QStringLiteral("予　約　日"), QStringLiteral("date"), 20},
              {QStringLiteral("メモ"), QStringLiteral("memo"), width - 142}},
          rows);
    r.setReportSummary(3).addHLine(0, 1, width);
    return r;
}

// Prints the queue in the order of the rows given. The title stands once in the page header, so
// there is no title column.
report::Report queueList(const std::vector<Reservation> &rows, const QString &title)
{
    using namespace report;
    Report r(QStringLiteral("図書の予約リスト"));
    r.page().paperMm = PageSetup::a4();
    r.page().setMargins(20, 20, 10, 10);
    const double width = r.page().printableWidth();
    Band &head = r.setPageHeader(14);
    head.addText(QRectF(0, 0, width / 2, 9), QStringLiteral("図書の予約リスト")).setFontSize(14).setBold();
    head.addText(QRectF(width / 2, 2, width / 2, 7), title).setFontSize(10).setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The fixed columns take 32 + 16 + 40 = 88, which leaves width - 88 for the memo.
    table(r, {{QStringLiteral("予約日時"), QStringLiteral("at"), 32}, {QString(), QStringLiteral("seito"), 16},
              {QStringLiteral("氏　　名"), QStringLiteral("name"), 40}, {QStringLiteral("メ　　モ"), QStringLiteral("memo"), width - 88}},
          rows);
    return r;
}

// Puts the same notice twice on one sheet, with a line between the halves. The title comes from
// the parameter, not from the row.
report::Report reservationNotice(const Reservation &row, const QString &title, bool printTitle)
{
    using namespace report;
    Report r(QStringLiteral("予約図書の連絡"));
    r.page().paperMm = PageSetup::a4();
    r.page().setMargins(20, 20, 15, 15);
    const double width = r.page().printableWidth();
    // The whole notice lives in this one band, as there are no data rows. The lower half ends at
    // 130 + 56 + 8 = 194, well inside the 250.
    Band &sheet = r.setReportTitle(250);
    // Draws one half, with each line placed relative to top. Without the title its label still
    // prints, followed by a blank.
    const auto part = [&](double top, const QString &heading, bool withTitle) {
        sheet.addText(QRectF(0, top, width, 10), heading).setFontSize(16).setBold().setAlignment(Qt::AlignCenter);
        sheet.addText(QRectF(0, top + 16, width, 8), QStringLiteral("予約図書の貸出が可能になりましたので連絡します。")).setFontSize(11);
        // Chooses the number as rowsOf() does for "seito": the current one, or the one stored with
        // the reservation when that is empty.
        sheet.addText(QRectF(0, top + 32, width, 8),
                      QStringLiteral("予約者　") + (row.currentSeitoNo.isEmpty() ? row.seitoNo : row.currentSeitoNo)
                          + QStringLiteral("  ") + row.name)
            .setFontSize(11);
        sheet.addText(QRectF(0, top + 44, width, 8), QStringLiteral("予約日　") + row.at.toString(QStringLiteral("yyyy/MM/dd HH:mm")))
            .setFontSize(11);
        sheet.addText(QRectF(0, top + 56, width, 8), QStringLiteral("書　名　") + (withTitle ? title : QString())).setFontSize(11);
    };
    part(0, QStringLiteral("予約図書の連絡"), printTitle);
    sheet.addHLine(0, 120, width).setName(QStringLiteral("cut"));
    // The copy below the line carries the title even when printTitle is false, so it still shows
    // which book the notice was about.
    part(130, QStringLiteral("予約図書の連絡（控）"), true);
    return r;
}

}  // namespace soramiru::circulation
