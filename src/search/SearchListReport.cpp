/*
 * Builds the printable list of found books as a report with a title, six column headings, one band
 * per row and a page footer. Headings and cells are laid out by two loops over the same widths.
 * The cell texts are functions that get a row and look its fields up by name, so nothing is read
 * from the rows while the layout is being built.
 */
#include "search/SearchListReport.h"

namespace soramiru::search {

using namespace report;

namespace {

// Shared by headings and cells so that their frames line up. The sum is 170, the width of the
// title text; the columns start at 0, 20, 75, 110, 130 and 150.
const double kWidths[] = {20, 55, 35, 20, 20, 20};

// An empty field still takes up its line, so the fields after it stay level with their line in the
// heading.
QString lines(const RowContext &r, std::initializer_list<const char *> fields)
{
    QStringList out;
    for (const char *f : fields)
        out << r.text(QLatin1String(f));
    return out.join(u'\n');
}

// A missing price prints as nothing, while a price of zero prints as 0; 1200.0 prints as 1200.
QString price(const RowContext &r)
{
    if (r.isNull(QStringLiteral("kakaku")))
        return {};
    return QString::number(r.number(QStringLiteral("kakaku")), 'f', 0);
}

}  // namespace

Report searchListReport(std::shared_ptr<const DataSource> rows, const QString &organisation)
{
    Report r(QStringLiteral("検索図書の一覧表"));
    r.page().paperMm = PageSetup::a4();
    r.page().setMargins(20, 20, 10, 5);

    Band &title = r.setReportTitle(17);
    title.addText({0, 0, 170, 8}, QStringLiteral("検索図書の一覧表"))
        .setFont({QStringLiteral("メイリオ"), 14})
        .setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    title.addText({0, 10, 120, 6}, organisation).setFont({QStringLiteral("メイリオ"), 9}).setName(QStringLiteral("meisyou"));

    const QStringList headings{QStringLiteral("登録番号\n\n登録日"), QStringLiteral("書　　名"), QStringLiteral("著作者"),
                               QStringLiteral("分　　類\n保管場所"), QStringLiteral("価　　格\n出 版 社\n出 版 年"),
                               QStringLiteral("大 き さ\nページ数\n請求記号")};
    Band &head = r.setPageHeader(14);
    double x = 0;
    for (int i = 0; i < 6; ++i) {
        head.addText({x, 0, kWidths[i], 14}, headings[i])
            .setFont({QStringLiteral("メイリオ"), 9})
            .setFrame(AllSides)
            .setAlignment(Qt::AlignHCenter | Qt::AlignVCenter)
            .setName(QStringLiteral("heading%1").arg(i + 1));
        x += kWidths[i];
    }

    const std::vector<TextFn> cells{
        [](const RowContext &c) -> QString { return c.text(QStringLiteral("登録番号")) + u'\n' + c.text(QStringLiteral("tourokubi")); },
        [](const RowContext &c) -> QString { return lines(c, {"syomei1", "syomei2", "syomei3"}); },
        [](const RowContext &c) -> QString {
            // Four author fields share three lines: the third and fourth are joined without a
            // separator on the last.
            return lines(c, {"cyosya1", "cyosya2"}) + u'\n' + c.text(QStringLiteral("cyosya3")) + c.text(QStringLiteral("cyosya4"));
        },
        [](const RowContext &c) -> QString { return lines(c, {"NDC", "HKN"}); },
        [](const RowContext &c) -> QString { return price(c) + u'\n' + lines(c, {"syuppansya", "syuppannen"}); },
        [](const RowContext &c) -> QString { return lines(c, {"ookisa", "pageSuu", "seikyu"}); },
    };
    // The report is handed a share in the ownership of the rows, because it may still need them
    // after this function has returned.
    Band &band = r.setMasterData(12, std::move(rows));
    band.setStretch(true);
    x = 0;
    for (int i = 0; i < 6; ++i) {
        // Each cell leaves out its right edge because the left edge of its neighbour draws that
        // line; only the last cell closes the frame itself.
        band.addText({x, 0, kWidths[i], 12})
            .setValue(cells[std::size_t(i)])
            .setFont({QStringLiteral("ＭＳ Ｐ明朝"), 9})
            .setFrame(i == 5 ? AllSides : LeftSide | TopSide | BottomSide)
            .setCanGrow(true)
            .setStretchToBand(true)
            .setName(QStringLiteral("cell%1").arg(i + 1));
        x += kWidths[i];
    }

    Band &foot = r.setPageFooter(8);
    foot.addText({0, 1, 170, 5}, QStringLiteral("[PAGE#] of [TOTALPAGES#]"))
        .setFont({QStringLiteral("メイリオ"), 9})
        .setAlignment(Qt::AlignHCenter);
    foot.addText({172, 1, 16, 5}, QStringLiteral("[PAGE#]")).setFont({QStringLiteral("メイリオ"), 9}).setName(QStringLiteral("pageNo"));
    return r;
}

}  // namespace soramiru::search
