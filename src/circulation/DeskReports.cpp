#include "circulation/DeskReports.h"

#include "circulation/Codes.h"
#include "core/db/Query.h"

namespace soramiru::circulation {

report::Report dailyList(Database &data, const QString &organisation, bool lending, const QDate &from, const QDate &to)
{
    using namespace report;
    const QString dateField = lending ? QStringLiteral("kashidashibi") : QStringLiteral("henkyakubi");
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
    const auto date = [](const QString &f) { return [f](const RowContext &row) { return row.text(f); }; };
    const std::vector<Col> cols{
        {QStringLiteral("氏　　　　名"), 42,
         [](const RowContext &row) -> QString { return row.text(QStringLiteral("seito")) + QStringLiteral("  ") + row.text(QStringLiteral("pname")); }},
        {QStringLiteral("図書番号"), 17, [](const RowContext &row) { return sevenDigits(row.integer(QStringLiteral("book_id"))); }},
        {QStringLiteral("書　　　名"), 55, field(QStringLiteral("title"))},
        {QStringLiteral("NDC"), 12, [](const RowContext &row) {
             return row.isNull(QStringLiteral("ndc")) ? QString() : QString::number(row.number(QStringLiteral("ndc")), 'g', 10);
         }},
        {QStringLiteral("貸　出　日"), 18, date(QStringLiteral("lent"))},
        {QStringLiteral("返済予定日"), 18, date(QStringLiteral("due"))},
        {QStringLiteral("返　済　日"), 18, date(QStringLiteral("returned"))},
    };
    Band &colHead = r.setColumnHeader(6);
    Band &line = r.setMasterData(5.5, RowTable::fromQuery(rows));
    double x = 0;
    for (const auto &c : cols) {
        colHead.addText(QRectF(x, 0, c.width, 6), c.head).setFontSize(8).setAlignment(Qt::AlignCenter).setFrame(AllSides, 0.25);
        line.addText(QRectF(x, 0, c.width, 5.5)).setValue(c.value).setFontSize(8)
            .setAlignment(Qt::AlignLeft | Qt::AlignVCenter).setFrame(AllSides, 0.25);
        x += c.width;
    }
    r.addCount(QStringLiteral("rows"));
    Band &summary = r.setReportSummary(8);
    summary.addHLine(0, 1, x);
    summary.addText(QRectF(0, 2, x, 6))
        .setValue([](const RowContext &row) -> QString { return QStringLiteral("件数　　") + QString::number(qint64(row.total(QStringLiteral("rows")))); })
        .setFontSize(9);
    return r;
}

}  // namespace soramiru::circulation
