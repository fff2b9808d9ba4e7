/*
 * Builds the printed classification list from the NDC table and shows it in a preview. The query's
 * rows feed a master band that repeats in three columns a page, under a page title and a column
 * header that use the same cell widths.
 */
#include "codes/NdcListReport.h"

#include "core/db/Query.h"
#include "reports/ReportPreview.h"

namespace soramiru::codes {

report::Report ndcListReport(Database &data)
{
    using namespace report;
    Query rows(data, QStringLiteral("SELECT NDC_ID, NDC FROM NDC ORDER BY NDC_ID"));
    rows.exec();
    Report r(QStringLiteral("NDCコード一覧表"));
    r.page().paperMm = PageSetup::a4();
    r.page().setMargins(20, 20, 10, 10);
    constexpr double codeWidth = 10, nameWidth = 45;
    // Each column is 10 + 45 + 2 = 57 wide: the two cells plus a gap of 2 between neighbouring
    // columns.
    r.page().setColumns(3, codeWidth + nameWidth + 2);

    const double width = r.page().printableWidth();
    r.setPageHeader(12).addText(QRectF(0, 2, width, 8), QStringLiteral("NDCコード一覧表"))
        .setFontSize(14)
        .setAlignment(Qt::AlignCenter);
    Band &head = r.setColumnHeader(6);
    head.addText(QRectF(0, 0, codeWidth, 6), QStringLiteral("コード")).setFontSize(8).setAlignment(Qt::AlignCenter).setFrame(AllSides, 0.25);
    head.addText(QRectF(codeWidth, 0, nameWidth, 6), QStringLiteral("NDC分類名")).setFontSize(9).setAlignment(Qt::AlignCenter).setFrame(AllSides, 0.25);

    Band &line = r.setMasterData(5.5, RowTable::fromQuery(rows));
    // The code is read as a number and printed with up to ten significant digits and no trailing
    // zeros, so 10 appears as 10 and a fraction would be kept.
    line.addText(QRectF(0, 0, codeWidth, 5.5))
        .setValue([](const RowContext &row) { return QString::number(row.number(QStringLiteral("NDC_ID")), 'g', 10); })
        .setFontSize(9)
        .setAlignment(Qt::AlignCenter)
        .setFrame(AllSides, 0.25);
    line.addText(QRectF(codeWidth, 0, nameWidth, 5.5))
        .setValue(field(QStringLiteral("NDC")))
        .setFontSize(9)
        .setAlignment(Qt::AlignLeft | Qt::AlignVCenter)
        .setFrame(AllSides, 0.25);
    return r;
}

void showNdcList(TDM &dm, Prompter &prompter, QWidget *parent)
{
    report::showPreview(ndcListReport(dm.data()), prompter, parent);
}

}  // namespace soramiru::codes
