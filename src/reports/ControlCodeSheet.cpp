/*
 * Lays out one A4 page with two framed sections of two control barcodes each, and writes it to a
 * PDF or shows it in the preview. Both outputs build the report through controlCodeSheet, so they
 * share the same layout. Positions are in millimetres, counted from the top of the single band.
 */
#include "reports/ControlCodeSheet.h"

#include "reports/ControlCodes.h"
#include "reports/ReportPreview.h"
#include "reports/Renderer.h"

namespace soramiru::report {

namespace {

const QString kFont = QStringLiteral(u"メイリオ");

// Two codes side by side inside one coloured frame, under a two-line heading.
void addSection(Band &band, double top, const QString &reading, const QString &heading, const QColor &frameColor,
                const QString &captionLeft, const QString &codeLeft, const QString &captionRight,
                const QString &codeRight)
{
    // The 210 mm of A4 less the two side margins of 10 mm set in controlCodeSheet; the two must
    // change together.
    const double width = 190;
    band.addText({0, top, width, 8}, reading)
        .setFont({kFont, 14, false})
        .setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    band.addText({0, top + 8, width, 14}, heading)
        .setFont({kFont, 24, true})
        .setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    // The heading ends at top + 22, which leaves 4 mm above the frame. With its height of 92 a
    // section takes 26 + 92 = 118 mm.
    const double frameTop = top + 26;
    band.addShape(ShapeKind::RoundedRectangle, {0, frameTop, width, 92})
        .setFrame(frameColor, 3)
        .setCornerRadius(5)
        .setName(QStringLiteral("frame_") + codeLeft.toLower());

    const double half = width / 2;
    // The members are references to the parameters, which outlive this array, so no string is
    // copied.
    const struct {
        double left;
        const QString &caption;
        const QString &code;
    } cells[] = {{0, captionLeft, codeLeft}, {half, captionRight, codeRight}};
    for (const auto &c : cells) {
        // half is 95, so each cell is 85 mm wide: one runs from 5 to 90, the other from 100 to
        // 185.
        band.addText({c.left + 5, frameTop + 10, half - 10, 12}, c.caption)
            .setFont({kFont, 18, true})
            .setAlignment(Qt::AlignHCenter | Qt::AlignVCenter)
            .setName(QStringLiteral("caption_") + c.code.toLower());
        // Narrow bars of 0.6 mm keep the longest code (LENDING, 116 units)
        // within the cell with a quiet zone of more than ten narrow bars each side.
        band.addBarcode({c.left + 5, frameTop + 30, half - 10, 40}, c.code)
            .setRatio(2)
            .setNarrowWidth(0.6)
            .setAlignment(Qt::AlignHCenter)
            .setFont({QStringLiteral(u"ＭＳ ゴシック"), 14})
            .setName(QStringLiteral("code_") + c.code.toLower());
    }
}

}  // namespace

Report controlCodeSheet()
{
    Report r(QStringLiteral(u"制御バーコード"));
    r.page().paperMm = PageSetup::a4();
    r.page().setMargins(10, 10, 10, 10);
    // The 297 mm of A4 less the top and bottom margins of 10 mm.
    Band &sheet = r.setReportTitle(277);
    addSection(sheet, 4, QStringLiteral(u"がめんのきりかえ"), QStringLiteral(u"貸出・返却画面の切替"), QColor(0, 0, 255),
               QStringLiteral(u"貸出（かしだし）"), controlcodes::lending(), QStringLiteral(u"返却（へんきゃく）"),
               controlcodes::ret());
    // The first section ends at 4 + 118 = 122 and this one at 146 + 118 = 264, within the 277 mm
    // of the band.
    addSection(sheet, 146, QStringLiteral(u"かしだししょり"), QStringLiteral(u"貸　出　処　理"), QColor(255, 0, 0),
               QStringLiteral(u"貸出実行（じっこう）"), controlcodes::action(), QStringLiteral(u"取消（とりけし）"),
               controlcodes::cancel());
    return r;
}

bool writeControlCodeSheet(const QString &pdfPath, QString *error)
{
    // The temporary report lives until the whole expression is done, so it outlasts the writing of
    // the PDF.
    return writePdf(controlCodeSheet().layout(), pdfPath, error);
}

void showControlCodeSheet(Prompter &prompter, QWidget *parent)
{
    const Report r = controlCodeSheet();
    showPreview(r, prompter, parent);
}

}  // namespace soramiru::report
