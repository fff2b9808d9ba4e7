/*
 * Builds the printed class list: four columns of number, name and barcode, with a new page for
 * each class. selectClassListRows() fetches the patrons in number order, and classListReport()
 * lays them out and uses classOf() both for the page heading and for the page breaks. The two
 * steps depend on each other, because the breaks come out right only when the rows of a class
 * stand together.
 */
#include "patrons/batch/ClassList.h"

#include "core/db/Query.h"

namespace soramiru::patrons {

using namespace report;

std::shared_ptr<RowTable> selectClassListRows(Database &data, const QString &from, const QString &to)
{
    // The bounds are compared as text, so callers should pass five-digit forms: "9" would sort
    // after "10101". NAME_ID settles the order of patrons who share a number.
    Query q(data, QStringLiteral("SELECT * FROM name WHERE Seito_No >= :PM1 AND Seito_No <= :PM2 "
                                 "ORDER BY Seito_No, NAME_ID"));
    q.bind(QStringLiteral("PM1"), from).bind(QStringLiteral("PM2"), to).exec();
    return RowTable::fromQuery(q);
}

QString classOf(const QString &seitoNo)
{
    // For example, "30215" gives "302". A number shorter than three characters is returned whole.
    return seitoNo.left(3);
}

Report classListReport(std::shared_ptr<const DataSource> rows)
{
    const QString gothic = QStringLiteral(u"ＭＳ ゴシック");
    // Four columns of 42.5 mm make 170 mm, exactly the A4 width of 210 mm less the two 20 mm side
    // margins. Change the margins, the column count and this width together.
    constexpr double columnWidth = 42.5;
    Report r(QStringLiteral(u"クラス別一覧"));
    r.page().paperMm = PageSetup::a4();
    r.page().setMargins(20, 20, 5, 20);
    r.page().setColumns(4, columnWidth);
    r.page().order = ColumnOrder::DownThenAcross;

    // Answers an empty class when there is no current row, so the heading can also be drawn for an
    // empty list.
    const auto classText = [](const RowContext &row) {
        return row.hasRow() ? classOf(row.text(QStringLiteral("Seito_No"))) : QString();
    };
    Band &head = r.setPageHeader(22);
    head.addText({0, 6, 120, 10}, QStringLiteral(u"ク　ラ　ス　別　一　覧"))
        .setFont({QStringLiteral(u"メイリオ"), 16, true})
        .setAlignment(Qt::AlignLeft | Qt::AlignVCenter)
        .setName(QStringLiteral("Title"));
    head.addText({120, 2, 50, 16})
        .setValue(classText)
        .setFont({QStringLiteral(u"メイリオ"), 28, true})
        .setAlignment(Qt::AlignRight | Qt::AlignVCenter)
        .setWordWrap(false)
        .setName(QStringLiteral("Class"));
    head.addHLine(0, 20, 170).setLineWidth(1);

    r.addGroup([classText](const RowContext &row) { return QVariant(classText(row)); }).setStartNewPage();

    Band &line = r.setMasterData(19, std::move(rows));
    line.addText({1, 1, columnWidth - 2, 5})
        .setValue([](const RowContext &row) -> QString {
            return row.text(QStringLiteral("Seito_No")) + QStringLiteral(u"　") + row.text(QStringLiteral("NAME"));
        })
        .setFont({QStringLiteral(u"ＭＳ Ｐゴシック"), 9})
        .setWordWrap(false)
        .setPadding(0.5, 0.5)
        .setName(QStringLiteral("Line"));
    // 0.3 mm bars keep "*000000*" and its quiet zones inside the 42.5 mm column.
    line.addBarcode({1, 6.5, columnWidth - 2, 11})
        .setValue([](const RowContext &row) { return row.text(QStringLiteral("NAME_ID")); })
        .setRatio(2)
        .setNarrowWidth(0.3)
        .setAlignment(Qt::AlignHCenter)
        .setFont({gothic, 7})
        .setName(QStringLiteral("Barcode"));
    return r;
}

}  // namespace soramiru::patrons
