/*
 * Prints the library's book ledgers: one table of LedgerInfo describes how the six kinds differ,
 * and the rest of the code branches on it. loadInputs() and saveInputs() keep the range last used
 * in the settings database. runLedger() takes such inputs, has statement() turn them into SQL with
 * bound values, reads the rows into memory and passes them to ledgerReport() for layout. The
 * columns read their values by field name, so the field list in selectHead() and the list in
 * columns() have to change together.
 */
#include "ledgers/Ledgers.h"

#include "core/AppError.h"
#include "core/db/Query.h"
#include "core/schema/SettingsRows.h"

#include <QLocale>

namespace soramiru::ledgers {

namespace {

using namespace report;

const QString kMeiryo = QStringLiteral(u"メイリオ");
const QString kMincho = QStringLiteral(u"ＭＳ Ｐ明朝");

QString byNumberTitle(const QString &head) { return head + QStringLiteral(u"（登録番号指定）"); }
QString byPeriodTitle(const QString &head) { return head + QStringLiteral(u"（登録期間指定）"); }

// info() uses the enum value as an index into this list, so the entries must stand in the order of
// the Ledger values. Empty group texts mark a ledger without groups. The two period-only ledgers
// carry the same title twice, since they have no number range to tell apart.
std::vector<LedgerInfo> makeInfos()
{
    const QString none;
    return {
        {Ledger::Prt, QStringLiteral("TDaicyo_Prt"), QStringLiteral(u"図書台帳の印刷"), 35, false, none, none, none, none,
         none, none, byNumberTitle(QStringLiteral(u"図　書　台　帳")), byPeriodTitle(QStringLiteral(u"図　書　台　帳"))},
        {Ledger::Ndc, QStringLiteral("TDaicyo_NDC"), QStringLiteral(u"NDC分類別台帳の印刷"), 33, false,
         QStringLiteral("NDC_ID"), QStringLiteral("NDC"), QStringLiteral("NDC"), QStringLiteral(u"分類コードの範囲指定"),
         QStringLiteral("0"), QStringLiteral("999"), byNumberTitle(QStringLiteral(u"ＮＤＣ分類別の図書台帳")),
         byPeriodTitle(QStringLiteral(u"ＮＤＣ分類別の図書台帳"))},
        {Ledger::Hkn, QStringLiteral("TDaicyo_HKN"), QStringLiteral(u"保管場所別台帳の印刷"), 32, false,
         QStringLiteral("HKN_ID"), QStringLiteral("HKN"), QStringLiteral("HKN"), QStringLiteral(u"保管場所コードの範囲指定"),
         QStringLiteral("1"), QStringLiteral("99"), byNumberTitle(QStringLiteral(u"保管場所別の図書台帳")),
         byPeriodTitle(QStringLiteral(u"保管場所別の図書台帳"))},
        {Ledger::Zgn, QStringLiteral("TDaicyo_ZGN"), QStringLiteral(u"財源別台帳の印刷"), 36, false,
         QStringLiteral("ZAIGEN_ID"), QStringLiteral("ZAIGEN"), QStringLiteral("ZAIGEN"), QStringLiteral(u"財源コードの範囲指定"),
         QStringLiteral("1"), QStringLiteral("99"), byNumberTitle(QStringLiteral(u"財源別別の図書台帳")),
         byPeriodTitle(QStringLiteral(u"財源別別の図書台帳"))},
        {Ledger::Haiki, QStringLiteral("TDaicyo_haiki"), QStringLiteral(u"廃棄図書の印刷"), 31, true, none, none, none,
         none, none, none, QStringLiteral(u"廃 棄 図 書 一 覧"), QStringLiteral(u"廃 棄 図 書 一 覧")},
        {Ledger::NewBooks, QStringLiteral("TDaicyo_NewBooks"), QStringLiteral(u"新着図書"), 34, true, none, none, none,
         none, none, none, QStringLiteral(u"新 着 図 書 一 覧"), QStringLiteral(u"新 着 図 書 一 覧")},
    };
}

// Only the fields the ledger prints: a 100,000-book run keeps its rows in memory.
QString selectHead(Ledger kind)
{
    QString fields = QStringLiteral(
        "SELECT Book.BOOK_ID, Book.tourokubi, Book.syomei1, Book.syomei2, Book.syomei3, Book.cyosya1, Book.cyosya2, "
        "Book.cyosya3, Book.cyosya4, Book.kakaku, Book.syuppansya, Book.syuppannen, Book.ookisa, Book.pageSuu, "
        "Book.seikyu, Book.biko, Book.haiki_date, Book.NDC_ID, Book.HKN_ID, Book.ZAIGEN_ID, Book.UKEIRE_ID, "
        "NDC.NDC, HKN.HKN, ZAIGEN.ZAIGEN, UKEIRE.UKEIRE");
    // The introduction text is read for the new-books ledger alone, the one whose columns print
    // it.
    if (kind == Ledger::NewBooks)
        fields += QStringLiteral(", Book.kenmei1");
    // LEFT JOIN keeps a book whose code is empty or missing from its code table; an inner join
    // would drop it from the ledger without a word.
    return fields + QStringLiteral(
                        " FROM Book LEFT JOIN NDC ON Book.NDC_ID = NDC.NDC_ID LEFT JOIN HKN ON Book.HKN_ID = HKN.HKN_ID"
                        " LEFT JOIN ZAIGEN ON Book.ZAIGEN_ID = ZAIGEN.ZAIGEN_ID"
                        " LEFT JOIN UKEIRE ON Book.UKEIRE_ID = UKEIRE.UKEIRE_ID");
}

QString dateText(const QDate &d) { return d.toString(QStringLiteral("yyyy/MM/dd")); }

// A code key as printed: 913, 913.4.
QString codeText(const QVariant &v)
{
    if (v.isNull())
        return {};
    // The g format with ten significant digits drops trailing zeros, so a key held as 913.0 prints
    // as 913.
    return QString::number(v.toDouble(), 'g', 10);
}

// Stacks several values in one cell. An empty part still takes its line, which keeps the values
// level with the lines of the column heading: a book without a first author's name would otherwise
// show the second one in its place.
TextFn lines(const std::vector<TextFn> &parts)
{
    return [parts](const RowContext &row) {
        QStringList out;
        for (const TextFn &p : parts)
            out << p(row);
        return out.join(u'\n');
    };
}

TextFn blank()
{
    return [](const RowContext &) { return QString(); };
}

TextFn dateField(const QString &name)
{
    return [name](const RowContext &row) { return row.isNull(name) ? QString() : dateText(row.date(name)); };
}

// Pads the number with zeros to seven digits: 123 prints as 0000123. A longer number is printed
// whole.
TextFn bookNumberText()
{
    return [](const RowContext &row) { return QString::asprintf("%.7lld", row.integer(QStringLiteral("BOOK_ID"))); };
}

TextFn priceText()
{
    return [](const RowContext &row) { return groupedNumber(row.value(QStringLiteral("kakaku"))); };
}

// One printed column. The same list gives the heading, the cell and the table's total width, so a
// width changed here moves all three together.
struct Column {
    double width;
    QString heading;
    TextFn value;
};

// Both layouts come to a width of 170: the three shared columns take 20 + 55 + 35 = 110, followed
// by one of 60 for new books or three of 20 for the other ledgers. Keep the sum within the
// printable width when changing a column.
std::vector<Column> columns(Ledger kind)
{
    std::vector<Column> cols{
        {20, QStringLiteral(u"登録番号\n\n登録日"), lines({bookNumberText(), blank(), dateField(QStringLiteral("tourokubi"))})},
        {55, QStringLiteral(u"書　　名"),
         lines({field(QStringLiteral("syomei1")), field(QStringLiteral("syomei2")), field(QStringLiteral("syomei3"))})},
        {35, QStringLiteral(u"著作者"),
         lines({field(QStringLiteral("cyosya1")), field(QStringLiteral("cyosya2")), field(QStringLiteral("cyosya3")),
                field(QStringLiteral("cyosya4"))})},
    };
    if (kind == Ledger::NewBooks) {
        cols.push_back({60, QStringLiteral(u"内　容　紹　介"), field(QStringLiteral("kenmei1"))});
        return cols;
    }
    cols.push_back({20, QStringLiteral(u"分　　類\n保管場所\n財　　源\n受 入 先"),
                    lines({field(QStringLiteral("NDC")), field(QStringLiteral("HKN")), field(QStringLiteral("ZAIGEN")),
                           field(QStringLiteral("UKEIRE"))})});
    cols.push_back({20, QStringLiteral(u"価　　格\n出 版 社\n出 版 年\n大 き さ"),
                    lines({priceText(), field(QStringLiteral("syuppansya")), field(QStringLiteral("syuppannen")),
                           field(QStringLiteral("ookisa"))})});
    cols.push_back({20, QStringLiteral(u"ページ数\n請求記号\n備　　考\n廃棄年月日"),
                    lines({field(QStringLiteral("pageSuu")), field(QStringLiteral("seikyu")), field(QStringLiteral("biko")),
                           dateField(QStringLiteral("haiki_date"))})});
    return cols;
}

constexpr double kHeadingHeight = 20;

// Adds up x from the widths just as the data row does, so each heading stands exactly over its
// cells.
void addHeadings(Band &band, const std::vector<Column> &cols, double top)
{
    double x = 0;
    for (const Column &c : cols) {
        band.addText({x, top, c.width, kHeadingHeight}, c.heading)
            .setFont({kMeiryo, 9})
            .setAlignment(Qt::AlignCenter)
            .setWordWrap(false)
            .setFrame(AllSides, 1.5);
        x += c.width;
    }
}

}  // namespace

const LedgerInfo &info(Ledger kind)
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid for callers that hold on to it.
    static const std::vector<LedgerInfo> infos = makeInfos();
    return infos[static_cast<size_t>(kind)];
}

const std::vector<Ledger> &allLedgers()
{
    static const std::vector<Ledger> all{Ledger::Prt, Ledger::Ndc, Ledger::Hkn, Ledger::Zgn, Ledger::Haiki, Ledger::NewBooks};
    return all;
}

LedgerInputs loadInputs(Database &settings, Ledger kind, const QDate &today)
{
    const LedgerInfo &li = info(kind);
    QVariantMap row = settingsrows::regist(settings, li.registId);
    // Both fields are tested because a number range may have been saved with an empty date.
    // Period-only ledgers write no S1, so for them D1 alone decides.
    if (row.value(QStringLiteral("D1")).isNull() && row.value(QStringLiteral("S1")).isNull()) {
        // First opening: today in both period fields, the initial texts.
        QVariantMap first{{QStringLiteral("D1"), today}, {QStringLiteral("D2"), today}};
        if (!li.periodOnly) {
            first[QStringLiteral("S1")] = QStringLiteral("1");
            first[QStringLiteral("S2")] = QStringLiteral("9999999");
        }
        if (li.grouped()) {
            first[QStringLiteral("S3")] = li.codeFrom;
            first[QStringLiteral("S4")] = li.codeTo;
        }
        settingsrows::writeRegist(settings, li.registId, first);
        // Read back so that the code below sees the values in the form the settings table returns
        // them, the same as on later openings.
        row = settingsrows::regist(settings, li.registId);
    }
    LedgerInputs in;
    // P1 holds the number of the RangeKind that saveInputs() wrote, so Period has to keep the
    // value 1. The first opening writes no P1; a missing value reads as 0 and gives the
    // book-number range.
    in.range = !li.periodOnly && row.value(QStringLiteral("P1")).toInt() == 1 ? RangeKind::Period : RangeKind::BookNumbers;
    if (li.periodOnly)
        in.range = RangeKind::Period;
    in.firstDate = value::toDate(row.value(QStringLiteral("D1")));
    in.lastDate = value::toDate(row.value(QStringLiteral("D2")));
    in.firstNumber = row.value(QStringLiteral("S1")).toString();
    in.lastNumber = row.value(QStringLiteral("S2")).toString();
    in.firstCode = row.value(QStringLiteral("S3")).toString();
    in.lastCode = row.value(QStringLiteral("S4")).toString();
    return in;
}

// Writes just the fields this ledger uses: a period-only ledger leaves P1, S1 and S2 out, and one
// without groups leaves S3 and S4 out.
void saveInputs(Database &settings, Ledger kind, const LedgerInputs &in)
{
    const LedgerInfo &li = info(kind);
    QVariantMap values{{QStringLiteral("D1"), in.firstDate}, {QStringLiteral("D2"), in.lastDate}};
    if (!li.periodOnly) {
        values[QStringLiteral("P1")] = static_cast<int>(in.range);
        values[QStringLiteral("S1")] = in.firstNumber;
        values[QStringLiteral("S2")] = in.lastNumber;
    }
    if (li.grouped()) {
        values[QStringLiteral("S3")] = in.firstCode;
        values[QStringLiteral("S4")] = in.lastCode;
    }
    settingsrows::writeRegist(settings, li.registId, values);
}

// Text that is no whole number, or is too large for 64 bits, counts as 0 and raises no error. An
// empty first number therefore starts the range at 0, and an empty last number ends it there.
qint64 bookNumber(const QString &text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

// Stricter than bookNumber(): empty text, 12.5 or a number beyond the int range stops the run with
// a message that quotes the input.
int codeNumber(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok)
        throw AppError(QStringLiteral(u"'%1' は整数ではありません").arg(text));
    return n;
}

// Builds the condition, the order and the bound values in step. PM1 and PM2 hold the main range,
// as dates or as numbers, and PM3 and PM4 exist for grouped ledgers alone. Both ends of a range
// are included. What the user typed travels as a bound value and never becomes part of the SQL
// text.
LedgerStatement statement(Ledger kind, const LedgerInputs &in)
{
    const LedgerInfo &li = info(kind);
    LedgerStatement st;
    QString where, order;
    // Tested before the period case because this ledger is period-only too, and would otherwise be
    // selected by registration date instead of discard date.
    if (kind == Ledger::Haiki) {
        // Every selected row has its flag set; the discard date orders them.
        where = QStringLiteral("COALESCE(Book.haikiF, FALSE) = TRUE AND Book.haiki_date >= :PM1 AND Book.haiki_date <= :PM2");
        order = QStringLiteral("Book.haiki_date, Book.BOOK_ID");
    } else if (in.range == RangeKind::Period || li.periodOnly) {
        where = QStringLiteral("Book.tourokubi >= :PM1 AND Book.tourokubi <= :PM2");
        // The book number settles the order of books registered on the same day, so repeated runs
        // print them alike. A book with no registration date fails the comparison and is left out.
        order = QStringLiteral("Book.tourokubi, Book.BOOK_ID");
    } else {
        where = QStringLiteral("Book.BOOK_ID >= :PM1 AND Book.BOOK_ID <= :PM2");
        order = QStringLiteral("Book.BOOK_ID");
    }
    if (li.periodOnly || in.range == RangeKind::Period) {
        st.binds[QStringLiteral("PM1")] = in.firstDate;
        st.binds[QStringLiteral("PM2")] = in.lastDate;
    } else {
        st.binds[QStringLiteral("PM1")] = bookNumber(in.firstNumber);
        st.binds[QStringLiteral("PM2")] = bookNumber(in.lastNumber);
    }
    if (li.grouped()) {
        const QString f = QStringLiteral("Book.") + li.groupField;
        where += QStringLiteral(" AND %1 >= :PM3 AND %1 <= :PM4").arg(f);
        // The code has to lead the order because the report groups by it: the books of one code
        // must arrive together. For the NDC ledger over book numbers this gives Book.NDC_ID,
        // Book.BOOK_ID.
        order = f + QStringLiteral(", ") + order;
        st.binds[QStringLiteral("PM3")] = codeNumber(in.firstCode);
        st.binds[QStringLiteral("PM4")] = codeNumber(in.lastCode);
    }
    st.sql = selectHead(kind) + QStringLiteral(" WHERE ") + where + QStringLiteral(" ORDER BY ") + order;
    return st;
}

QString titleText(Ledger kind, RangeKind range)
{
    const LedgerInfo &li = info(kind);
    return range == RangeKind::Period ? li.titleByPeriod : li.titleByNumber;
}

// Prints the book numbers as they were typed, while statement() searches with the parsed ones. The
// period-only test mirrors the one there, so the printed range names the same kind of limits as
// the query.
QString rangeText(Ledger kind, const LedgerInputs &in)
{
    if (info(kind).periodOnly || in.range == RangeKind::Period)
        return QStringLiteral(u"期間 %1 ～　%2 ").arg(dateText(in.firstDate), dateText(in.lastDate));
    return QStringLiteral(u"図書番号 %1 ～　%2 ").arg(in.firstNumber, in.lastNumber);
}

// Copies the result into a RowTable, which the report can share and read after the query is gone.
std::shared_ptr<RowTable> selectRows(Database &data, Ledger kind, const LedgerInputs &in)
{
    const LedgerStatement st = statement(kind, in);
    Query q(data, st.sql);
    for (auto it = st.binds.cbegin(); it != st.binds.cend(); ++it)
        q.bind(it.key(), it.value());
    q.exec();
    return RowTable::fromQuery(q);
}

// Lays out the report from rows already selected, and needs them sorted by the group code when the
// ledger is grouped. A grouped ledger carries its headings in the group header and the others in
// the page header.
Report ledgerReport(Ledger kind, std::shared_ptr<const DataSource> rows, const QString &title, const QString &range,
                    const QString &organisation)
{
    const LedgerInfo &li = info(kind);
    Report r(title);
    r.page().paperMm = PageSetup::a4();
    r.page().setMargins(20, 19, 10, 5);
    const double pageWidth = r.page().printableWidth();
    const std::vector<Column> cols = columns(kind);
    double tableWidth = 0;
    for (const Column &c : cols)
        tableWidth += c.width;

    Band &head = r.setReportTitle(17);
    head.addText({0, 0, pageWidth, 9}, title)
        .setName(QStringLiteral("memo_title"))
        .setFont({kMeiryo, 14})
        .setAlignment(Qt::AlignHCenter | Qt::AlignVCenter)
        .setWordWrap(false);
    head.addText({0, 10, 100, 6}, organisation).setName(QStringLiteral("meisyou")).setFont({kMeiryo, 10}).setWordWrap(false);

    // Picks the band that takes the range text: the report title, or the group header, which is
    // created here. The explicit return type matters: without it the lambda would return a copy,
    // and the text would not reach the report.
    auto &rangeMemo = [&]() -> Band & {
        if (!li.grouped())
            return head;
        Group &g = r.addGroup([f = li.groupField](const RowContext &row) { return row.value(f); });
        // Each code starts on a new page, and its header with the column headings is repeated when
        // the group runs on to further pages.
        g.setStartNewPage().setRepeatHeader();
        // The key line takes the first 8 and the headings the 20 below it, 28 in all.
        Band &gh = g.setHeader(8 + kHeadingHeight);
        gh.addText({0, 0, 100, 7})
            .setName(QStringLiteral("group_key"))
            .setValue([li](const RowContext &row) {
                QString text = codeText(row.value(li.groupField));
                text += QStringLiteral("   ");
                text += row.text(li.groupName);
                return text;
            })
            .setFont({kMeiryo, 10})
            .setWordWrap(false);
        addHeadings(gh, cols, 8);
        return gh;
    }();
    // Right-aligned to the table's edge: with a width of 170 it runs from 100 to 170, beside the
    // organisation name or the group key, which end at 100.
    rangeMemo.addText({tableWidth - 70, li.grouped() ? 0.0 : 10.0, 70, 6}, range)
        .setName(QStringLiteral("memo_hani"))
        .setFont({kMeiryo, 9})
        .setAlignment(Qt::AlignRight | Qt::AlignVCenter)
        .setWordWrap(false);
    if (!li.grouped())
        addHeadings(r.setPageHeader(kHeadingHeight), cols, 0);

    Band &line = r.setMasterData(5, std::move(rows));
    // Rows start at a height of 5 and grow with their text. Every cell stretches to the tallest
    // one, so the frames of a row end level even when one title wraps over several lines.
    line.setStretch();
    double x = 0;
    for (size_t i = 0; i < cols.size(); ++i) {
        const bool last = i + 1 == cols.size();
        TextObject &cell = line.addText({x, 0, cols[i].width, 5})
                               .setValue(cols[i].value)
                               .setFont({kMincho, 9})
                               .setCanGrow()
                               .setStretchToBand();
        if (kind == Ledger::NewBooks)
            cell.setFrame(AllSides, 1.5);
        else
            cell.setFrame(LeftSide | TopSide | BottomSide, 0.5);
        // The cells of these ledgers draw no right side, since the next cell's left side serves
        // for it. The last cell has no neighbour, so the table's edge is drawn as a separate,
        // thicker line.
        if (last && kind != Ledger::NewBooks)
            line.addVLine(x + cols[i].width, 0, 5).setLineWidth(1.5).setStretchToBand();
        x += cols[i].width;
    }
    // Closes the table with a thick line under the last row.
    r.setReportSummary(2).addHLine(0, 0, tableWidth).setLineWidth(1.5);

    Band &foot = r.setPageFooter(6);
    foot.addText({0, 0, pageWidth, 6}, QStringLiteral("[PAGE#] of [TOTALPAGES#]"))
        .setFont({kMeiryo, 9})
        .setAlignment(Qt::AlignCenter)
        .setWordWrap(false);
    // Starts where the printable width ends, so this second page number stands in the right
    // margin, 2 short of the paper's edge.
    foot.addText({pageWidth, 0, r.page().marginsMm.right() - 2, 6}, QStringLiteral("[PAGE#]"))
        .setFont({kMeiryo, 9})
        .setAlignment(Qt::AlignRight | Qt::AlignVCenter)
        .setWordWrap(false);
    return r;
}

// The title follows in.range alone, so the inputs should come with the range kind set as
// loadInputs() does it.
Report runLedger(Database &data, Ledger kind, const LedgerInputs &in, const QString &organisation)
{
    auto rows = selectRows(data, kind, in);
    return ledgerReport(kind, std::move(rows), titleText(kind, in.range), rangeText(kind, in), organisation);
}

// A missing price and a price of 0 both print as an empty line, so the ledger does not tell them
// apart.
QString groupedNumber(const QVariant &v)
{
    if (v.isNull())
        return {};
    const double n = v.toDouble();
    if (n == 0)
        return {};
    // The English locale is fixed so that the separators do not depend on the computer's settings:
    // 1234567 prints as 1,234,567, without decimals.
    return QLocale(QLocale::English).toString(n, 'f', 0);
}

}  // namespace soramiru::ledgers
