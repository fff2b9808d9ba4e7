/*
 * Lays out one A4 page around the QR code of the first address and hands it on as a PDF or a
 * preview. qrSheet does the building, and the other two functions call it and stop when it returns
 * nothing, passing on or showing the reason it gave. Positions are millimetres inside a single
 * band that fills the page between its margins.
 */
#include "opac/OpacQrSheet.h"

#include "core/ui/Prompter.h"
#include "reports/QrCode.h"
#include "reports/Renderer.h"
#include "reports/ReportPreview.h"

namespace soramiru::opac {

namespace {
const QString kFont = QStringLiteral(u"メイリオ");
// The code's side: read from a tablet held at arm's length in front of a
// wall, and still inside the page with its quiet zone.
constexpr double kCodeMm = 120;
// A4's 210 mm less the two 15 mm margins; a change to the margins must be made here too.
constexpr double kWidth = 180;
}  // namespace

std::optional<report::Report> qrSheet(const QStringList &addresses, QString *error)
{
    using namespace report;
    // Tested first because addresses.first() below needs a non-empty list.
    if (addresses.isEmpty()) {
        if (error)
            *error = QStringLiteral("校内OPACのアドレスがありません。");
        return std::nullopt;
    }
    const auto code = qrcode::encode(addresses.first(), error);
    if (!code)
        return std::nullopt;

    Report r(QStringLiteral(u"校内OPACのQRコード"));
    r.page().paperMm = PageSetup::a4();
    r.page().setMargins(15, 15, 15, 15);
    // 297 mm less the two margins: the band takes the whole height, so what is placed below must
    // end by 267 to stay on the page.
    Band &sheet = r.setReportTitle(267);
    sheet.addText({0, 4, kWidth, 18}, QStringLiteral(u"としょしつの 本を さがそう"))
        .setFont({kFont, 30, true})
        .setAlignment(Qt::AlignHCenter | Qt::AlignVCenter)
        .setName(QStringLiteral("heading"));
    sheet.addText({0, 26, kWidth, 14}, QStringLiteral(u"タブレットで このコードを よみとってください"))
        .setFont({kFont, 20, true})
        .setAlignment(Qt::AlignHCenter | Qt::AlignVCenter)
        .setName(QStringLiteral("words"));

    // The page is white around the code: a quiet zone of far more than four modules.
    const double module = kCodeMm / code->size;
    // The code is centred: (180 - 120) / 2 puts its left edge at 30 mm, and it reaches from 48
    // down to 168. Runs are measured in modules, so in a code of 25 modules a side each is 4.8 mm,
    // and a run at x 10 that is 3 wide starts at 78 mm and is 14.4 mm wide.
    const double left = (kWidth - kCodeMm) / 2, top = 48;
    for (const QRectF &run : code->runs)
        sheet.addShape(ShapeKind::Rectangle, {left + run.x() * module, top + run.y() * module,
                                              run.width() * module, run.height() * module})
            .setFill(Qt::black)
            .setFrame(Qt::black, 0)
            .setName(QStringLiteral("qr"));

    // Without wrapping the address stays on one line, to be typed as it stands. It is the same
    // string the code holds, so both ways lead to the same page.
    sheet.addText({0, top + kCodeMm + 12, kWidth, 16}, addresses.first())
        .setFont({kFont, 28, true})
        .setAlignment(Qt::AlignHCenter | Qt::AlignVCenter)
        .setWordWrap(false)
        .setName(QStringLiteral("address"));
    sheet.addText({0, top + kCodeMm + 34, kWidth, 22},
                  QStringLiteral(u"よみとれないときは、ブラウザーの アドレスのところに 上の もじを そのまま 入れてください。"))
        .setFont({kFont, 14})
        .setAlignment(Qt::AlignHCenter | Qt::AlignTop)
        .setName(QStringLiteral("help"));
    if (addresses.size() > 1)
        sheet.addText({0, top + kCodeMm + 58, kWidth, 20},
                      QStringLiteral(u"ほかのアドレス（先生用）: ") + addresses.mid(1).join(QStringLiteral("　")))
            .setFont({kFont, 11})
            .setAlignment(Qt::AlignHCenter | Qt::AlignTop)
            .setName(QStringLiteral("others"));
    sheet.addText({0, 245, kWidth, 16},
                  QStringLiteral(u"先生へ：このパソコンで ソラミルが 動いているあいだ、同じ 校内ネットワークの "
                                 u"タブレットから 使えます。"))
        .setFont({kFont, 11})
        .setAlignment(Qt::AlignHCenter | Qt::AlignTop)
        .setName(QStringLiteral("teachers"));
    return r;
}

bool writeQrSheet(const QStringList &addresses, const QString &pdfPath, QString *error)
{
    const auto r = qrSheet(addresses, error);
    // Without a sheet the right side is not evaluated: no PDF is written, and error keeps the
    // reason from qrSheet.
    return r && report::writePdf(r->layout(), pdfPath, error);
}

void showQrSheet(const QStringList &addresses, Prompter &prompter, QWidget *parent)
{
    QString error;
    const auto r = qrSheet(addresses, &error);
    // There is no return value to carry the failure, so the user is told here and no preview
    // opens.
    if (!r) {
        prompter.warn(QStringLiteral("QRコードを作れませんでした。\n%1").arg(error));
        return;
    }
    report::showPreview(*r, prompter, parent);
}

}  // namespace soramiru::opac
