/*
 * Reads open loans from the register, either overdue ones for a range of numbers or all of them,
 * and lays them out as printable reports. Both queries use the same column aliases, so readRows
 * turns either result into OverdueRow values, and tableOf turns those into the text table behind
 * each report. The report builders never sort: they print rows in the order received, so the order
 * chosen for the query has to suit the report. The range and the letter preface are loaded and
 * saved separately, in the settings database and in a file.
 */
#include "circulation/overdue/Overdue.h"

#include "core/loans/LoanStore.h"

#include "circulation/Codes.h"
#include "core/AppError.h"
#include "core/db/Query.h"
#include "core/schema/SettingsRows.h"
#include "core/text/Rtf.h"

#include <QFile>

namespace soramiru::circulation {
namespace {

constexpr int kRangeRegistId = 45;
// The range inputs in TFmihen allow the same 12 characters, so change both together.
constexpr int kRangeMaxLength = 12;

const QString kDateFormat = QStringLiteral("yyyy/MM/dd");

// Expects a query that has already been executed. The aliases read here must exist in both
// overdueSql and onLoanSql; the extra flag column of onLoanSql is not read.
std::vector<OverdueRow> readRows(Query &q)
{
    std::vector<OverdueRow> out;
    while (q.next()) {
        OverdueRow r;
        r.nameId = q.text(QStringLiteral("nid"));
        r.seitoNo = q.text(QStringLiteral("seito"));
        r.name = q.text(QStringLiteral("pname"));
        r.bookId = q.integer(QStringLiteral("bid"));
        r.title = q.text(QStringLiteral("title"));
        r.lent = q.date(QStringLiteral("lent"));
        r.due = q.date(QStringLiteral("due"));
        r.reserved = q.flag(QStringLiteral("reserved"));
        out.push_back(std::move(r));
    }
    return out;
}

// Copies the rows into text cells, so a report does not depend on the vector it was built from.
// The names given here are the ones that Column::field and the row.text calls look up.
std::shared_ptr<report::RowTable> tableOf(const std::vector<OverdueRow> &rows)
{
    auto t = std::make_shared<report::RowTable>(QStringList{
        QStringLiteral("nid"), QStringLiteral("seito"), QStringLiteral("class"), QStringLiteral("pname"),
        QStringLiteral("book"), QStringLiteral("title"), QStringLiteral("lent"), QStringLiteral("due"),
        QStringLiteral("reserved")});
    // The values must follow the order of the nine names above. Class is derived rather than read:
    // number "10203" gives "102". A date that is not valid prints as an empty cell, because
    // QDate::toString returns an empty string for it.
    for (const OverdueRow &r : rows)
        t->addRow({r.nameId, r.seitoNo, classOf(r.seitoNo), r.name, sevenDigits(r.bookId), r.title,
                   r.lent.toString(kDateFormat), r.due.toString(kDateFormat),
                   r.reserved ? QStringLiteral("あり") : QString()});
    return t;
}

struct Column {
    QString head;
    QString field;
    double width;
};

// The columns of the class and due-date lists (180 mm between the margins).
const std::vector<Column> &listColumns()
{
    // The widths add up exactly: 16 + 34 + 18 + 54 + 23 + 23 + 12 = 180. Nothing checks the sum,
    // so widening one column means narrowing another.
    static const std::vector<Column> c{
        {QStringLiteral("番　号"), QStringLiteral("seito"), 16},     {QStringLiteral("氏　　名"), QStringLiteral("pname"), 34},
        {QStringLiteral("図書番号"), QStringLiteral("book"), 18},    {QStringLiteral("図　　　書"), QStringLiteral("title"), 54},
        {QStringLiteral("貸　出　日"), QStringLiteral("lent"), 23},  {QStringLiteral("返却予定日"), QStringLiteral("due"), 23},
        {QStringLiteral("予約"), QStringLiteral("reserved"), 12}};
    return c;
}

// The left margin is fixed at 20 mm and the caller picks the right one. On paper 210 mm wide, 10
// leaves 180 mm and 19 leaves 171 mm.
void a4List(report::Report &r, double right)
{
    r.page().paperMm = report::PageSetup::a4();
    r.page().setMargins(20, right, 10, 10);
}

// Headings start at top and run left to right, each beginning where the previous one ended; with
// listColumns the third starts at 16 + 34 = 50 mm. Pass the same columns to cells, or headings and
// values no longer line up.
void heads(report::Band &band, double top, const std::vector<Column> &cols)
{
    double x = 0;
    for (const Column &c : cols) {
        band.addText(QRectF(x, top, c.width, 6), c.head).setFontSize(9).setAlignment(Qt::AlignCenter)
            .setFrame(report::TopSide | report::BottomSide, 0.5);
        x += c.width;
    }
}

// Takes the cell height from the band, so the band must already have its final height. Wrapping is
// off, which keeps a long title on its single line.
void cells(report::Band &band, const std::vector<Column> &cols)
{
    double x = 0;
    for (const Column &c : cols) {
        band.addText(QRectF(x, 0, c.width, band.height())).setValue(report::field(c.field)).setFontSize(9)
            .setAlignment(Qt::AlignLeft | Qt::AlignVCenter).setWordWrap(false);
        x += c.width;
    }
}

// Takes up the top 17 mm of the band (11 + 6). The organisation is held to the left half, which
// leaves the right half free for the class name in classList.
void titleBlock(report::Band &band, double width, const QString &title, const QString &organisation)
{
    band.addText(QRectF(0, 0, width, 9), title).setFontSize(16).setBold().setAlignment(Qt::AlignCenter);
    band.addText(QRectF(0, 11, width / 2, 6), organisation).setFontSize(10).setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// The total is read when the text is printed, not when the report is built. The name is captured
// by value because the function outlives this call, and it must match a name given to addCount.
report::TextFn countText(const QString &name)
{
    return [name](const report::RowContext &row) -> QString {
        return QStringLiteral("件数　　") + QString::number(qint64(row.total(name)));
    };
}

// Needs 8 mm of band height: the rule at 1 mm, then the count from 2 to 8 mm.
void closingRule(report::Band &band, double width, const QString &count)
{
    band.addHLine(0, 1, width).setLineWidth(0.75);
    band.addText(QRectF(0, 2, 60, 6)).setValue(countText(count)).setFontSize(9).setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// Both joins are left joins, but the two conditions on name.seito_No fail for NULL, so a loan
// without a patron row drops out while one without a book row stays. ByNumber sorts by number and
// then NAME_ID, which keeps each class together and each patron's loans together even when two
// patrons share a number. classList and requestLetters rely on that.
QString overdueSql(OverdueOrder order)
{
    return QStringLiteral(
               "SELECT kashibo.NAME_ID AS nid, name.seito_No AS seito, name.NAME AS pname, kashibo.BOOK_ID AS bid, "
               "BOOK.syomei2 AS title, kashibo.kashidashibi AS lent, kashibo.henkyakuyotei AS due, BOOK.yoyakuF AS reserved "
               "FROM kashibo LEFT JOIN name ON kashibo.NAME_ID = name.NAME_ID "
               "LEFT JOIN BOOK ON kashibo.BOOK_ID = BOOK.BOOK_ID "
               "WHERE ") + openLoanSql() + QStringLiteral(" AND kashibo.henkyakuyotei <= :PM1 "
               "AND name.seito_No >= :SNo1 AND name.seito_No <= :SNo2 ORDER BY ")
        + (order == OverdueOrder::ByDueDate
               ? QStringLiteral("kashibo.henkyakuyotei, name.seito_No, kashibo.NAME_ID, kashibo.BOOK_ID")
               : QStringLiteral("name.seito_No, kashibo.NAME_ID, kashibo.henkyakuyotei, kashibo.BOOK_ID"));
}

}  // namespace

// A number shorter than three characters comes back whole; "10101" gives "101".
QString classOf(const QString &seitoNo)
{
    return seitoNo.left(3);
}

// The checks run from empty to too long to non-digit to reversed, and the first failure is the one
// reported. Surrounding spaces are ignored.
std::optional<QString> overdueRangeError(const QString &from, const QString &to)
{
    const QString f = from.trimmed(), t = to.trimmed();
    if (f.isEmpty() || t.isEmpty())
        return QStringLiteral("運用番号の範囲を入力してください。");
    if (f.size() > kRangeMaxLength || t.size() > kRangeMaxLength)
        return QStringLiteral("運用番号は%1桁までで入力してください。").arg(kRangeMaxLength);
    // Only ASCII 0 to 9 pass. Full-width digits are refused, which QChar::isDigit would have
    // accepted.
    for (const QString &s : {f, t})
        for (const QChar c : s)
            if (c < u'0' || c > u'9')
                return QStringLiteral("運用番号の範囲は数字で入力してください。（%1）").arg(s);
    // Compares text, as the query does, so "10101" to "99999" is valid but "9" to "10" is refused
    // because "9" sorts after "1". Equal ends are allowed and select a single number.
    if (f > t)
        return QStringLiteral("運用番号の範囲が正しくありません。開始番号が終了番号より大きくなっています。");
    return std::nullopt;
}

std::vector<OverdueRow> overdueLoans(Database &db, const QDate &cutoff, const QString &from, const QString &to,
                                     OverdueOrder order)
{
    // Checked before the query is built, so a bad range never reaches the database.
    if (const auto error = overdueRangeError(from, to))
        throw AppError(*error);
    Query q(db, overdueSql(order));
    // Trimmed again here because overdueRangeError trims only its own copies.
    q.bind(QStringLiteral("PM1"), cutoff)
        .bind(QStringLiteral("SNo1"), from.trimmed())
        .bind(QStringLiteral("SNo2"), to.trimmed())
        .exec();
    return readRows(q);
}

// Expects rows in ByNumber order, so that the rows of a class are adjacent and form one group.
// pageBreak decides three things together: a new page for each class, the heading repeated when a
// class runs over, and the class name in the heading.
report::Report classList(const std::vector<OverdueRow> &rows, const QString &organisation, bool pageBreak)
{
    using namespace report;
    Report r(QStringLiteral("未返却図書一覧表"));
    a4List(r, 10);
    const double width = r.page().printableWidth();
    Band &line = r.setMasterData(6, tableOf(rows));
    cells(line, listColumns());
    Group &g = r.addGroup([](const RowContext &row) { return row.value(QStringLiteral("class")); });
    g.setStartNewPage(pageBreak);
    g.setRepeatHeader(pageBreak);
    // The 28 mm hold the title block down to 17 mm and the column headings from 20 to 26 mm.
    Band &head = g.setHeader(28);
    titleBlock(head, width, QStringLiteral("未返却図書一覧表"), organisation);
    if (pageBreak)
        head.addText(QRectF(width / 2, 11, width / 2, 6))
            .setValue([](const RowContext &row) -> QString { return QStringLiteral("クラス　") + row.text(QStringLiteral("class")); })
            .setFontSize(11)
            .setBold()
            .setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    heads(head, 20, listColumns());
    r.addCount(QStringLiteral("rows"));
    closingRule(g.setFooter(12), width, QStringLiteral("rows"));
    r.setPageFooter(8).addText(QRectF(0, 1, width, 6), QStringLiteral("[PAGE#]")).setFontSize(9).setAlignment(Qt::AlignCenter);
    return r;
}

// Has no groups, so the title and headings belong to the page and the count appears once, at the
// end of the report. Rows are expected in ByDueDate order.
report::Report dueDateList(const std::vector<OverdueRow> &rows, const QString &organisation)
{
    using namespace report;
    Report r(QStringLiteral("未返却図書一覧表"));
    a4List(r, 10);
    const double width = r.page().printableWidth();
    titleBlock(r.setPageHeader(19), width, QStringLiteral("未返却図書一覧表"), organisation);
    heads(r.setColumnHeader(6), 0, listColumns());
    cells(r.setMasterData(6, tableOf(rows)), listColumns());
    r.addCount(QStringLiteral("rows"));
    closingRule(r.setReportSummary(10), width, QStringLiteral("rows"));
    r.setPageFooter(8).addText(QRectF(0, 1, width, 6), QStringLiteral("[PAGE#] of [TOTALPAGES#]")).setFontSize(9)
        .setAlignment(Qt::AlignCenter);
    return r;
}

// Expects ByNumber order, so that all loans of a patron follow one another and fall into a single
// letter.
report::Report requestLetters(const std::vector<OverdueRow> &rows, const QString &organisation,
                              const QString &preface, bool printTitles, const QDate &printedOn)
{
    using namespace report;
    Report r(QStringLiteral("個人別請求書"));
    r.page().paperMm = PageSetup::a5();
    r.page().setMargins(10, 10, 10, 10);
    const double width = r.page().printableWidth();
    // The title column takes what the others leave: 18 + 23 + 23 + 12 = 76.
    const std::vector<Column> cols{{QStringLiteral("図書番号"), QStringLiteral("book"), 18},
                                   {QStringLiteral("書　　名"), QStringLiteral("title"), width - 76},
                                   {QStringLiteral("貸出日"), QStringLiteral("lent"), 23},
                                   {QStringLiteral("返却予定日"), QStringLiteral("due"), 23},
                                   {QStringLiteral("予約"), QStringLiteral("reserved"), 12}};
    Band &line = r.setMasterData(7, tableOf(rows));
    double x = 0;
    for (const Column &c : cols) {
        TextObject &cell = line.addText(QRectF(x, 0, c.width, 7)).setFontSize(9)
                               .setAlignment(Qt::AlignLeft | Qt::AlignVCenter).setWordWrap(false).setFrame(AllSides, 0.5);
        // The framed cell is added either way and only its value is withheld, so the table keeps
        // its shape without titles.
        if (c.field != u"title" || printTitles)
            cell.setValue(field(c.field));
        x += c.width;
    }
    // One letter per patron: number and fixed number, so two patrons who
    // share a number by mistake still get a letter each.
    Group &g = r.addGroup([](const RowContext &row) {
        return QVariant(row.text(QStringLiteral("seito")) + u'/' + row.text(QStringLiteral("nid")));
    });
    g.setStartNewPage(true);
    Band &head = g.setHeader(52);
    // The preface starts at 38 mm with 12 mm of room and may grow beyond it, so the header has to
    // stretch with it.
    head.setStretch(true);
    head.addText(QRectF(0, 0, width, 11), QStringLiteral("未　返　却　図　書")).setFontSize(18).setBold().setAlignment(Qt::AlignCenter);
    head.addText(QRectF(width / 2, 13, width / 2, 5), printedOn.toString(kDateFormat)).setFontSize(9)
        .setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    head.addText(QRectF(width / 3, 18, width * 2 / 3, 5), organisation).setFontSize(9)
        .setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    head.addText(QRectF(0, 26, width, 9))
        .setValue([](const RowContext &row) -> QString {
            return row.text(QStringLiteral("seito")) + QStringLiteral("　　") + row.text(QStringLiteral("pname"));
        })
        .setFontSize(15)
        .setBold()
        .setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    head.addText(QRectF(0, 38, width, 12), preface).setFontSize(10).setCanGrow(true);
    // The table headings sit in a child band so that they follow the header at whatever height the
    // preface gives it; at a fixed position inside the header a long preface would run into them.
    Band &tableHead = head.addChild(8);
    x = 0;
    for (const Column &c : cols) {
        tableHead.addText(QRectF(x, 1, c.width, 7), c.head).setFontSize(9).setAlignment(Qt::AlignCenter)
            .setFrame(AllSides, 0.5).setBackground(QColor(235, 235, 235));
        x += c.width;
    }
    return r;
}

// The defaults are written only when both ends are null, then read back so that the result is what
// the database holds. If just one end is null it comes back as an empty string, which
// overdueRangeError refuses.
OverdueRange loadOverdueRange(Database &settings)
{
    QVariantMap row = settingsrows::regist(settings, kRangeRegistId);
    if (row.value(QStringLiteral("S1")).isNull() && row.value(QStringLiteral("S2")).isNull()) {
        settingsrows::writeRegist(settings, kRangeRegistId,
                                  {{QStringLiteral("S1"), QStringLiteral("10101")}, {QStringLiteral("S2"), QStringLiteral("99999")}});
        row = settingsrows::regist(settings, kRangeRegistId);
    }
    return {row.value(QStringLiteral("S1")).toString(), row.value(QStringLiteral("S2")).toString()};
}

void saveOverdueRange(Database &settings, const OverdueRange &range)
{
    settingsrows::writeRegist(settings, kRangeRegistId, {{QStringLiteral("S1"), range.from}, {QStringLiteral("S2"), range.to}});
}

// There are three outcomes: a missing file gives empty text and no error, a file that cannot be
// opened or looks damaged gives an error and empty text, and any other file gives its text.
// Callers must test error, since empty text alone does not tell these apart.
PrefaceLoad loadPreface(const QString &file)
{
    PrefaceLoad out;
    if (!QFile::exists(file))
        return out;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        out.error = QStringLiteral("請求書前文（%1）を読み込めません。\n%2").arg(file, f.errorString());
        return out;
    }
    const QByteArray bytes = f.readAll();
    // A preface is a short text: control bytes mean the file is not one, and
    // rich text whose groups never close was cut short.
    const bool damaged = rtf::looksDamaged(bytes);
    if (damaged) {
        out.error = QStringLiteral("請求書前文（%1）が壊れているため読み込めません。").arg(file);
        return out;
    }
    out.text = rtf::read(bytes).text;
    return out;
}

// Only the text survives a load and save, because loadPreface drops the formatting and this writes
// everything at 10 pt, the size the letters print it in.
bool savePreface(const QString &file, const QString &text, QString *error)
{
    rtf::RichText doc;
    doc.text = text;
    doc.fontSizePt = 10;
    return rtf::writeFile(file, doc, error);
}

// The titles must stay in the order of OnLoanOrder, since the position of a tab stands for its
// order.
const QStringList &onLoanTabTitles()
{
    static const QStringList t{QStringLiteral("運用番号順"), QStringLiteral("図書ｺｰﾄﾞ順"), QStringLiteral("貸出日順"),
                               QStringLiteral("返却予定順")};
    return t;
}

// The number comes from the loan and name is not filtered on, so unlike in overdueSql a loan whose
// patron row is gone is still listed. Loans that tie on the leading columns are settled by book
// and then patron.
QString onLoanSql(OnLoanOrder order)
{
    QString by;
    switch (order) {
    case OnLoanOrder::ByNumber: by = QStringLiteral("kashibo.seitoNo, kashibo.kashidashibi"); break;
    case OnLoanOrder::ByBook: by = QStringLiteral("kashibo.BOOK_ID"); break;
    case OnLoanOrder::ByLent: by = QStringLiteral("kashibo.kashidashibi"); break;
    case OnLoanOrder::ByDue: by = QStringLiteral("kashibo.henkyakuyotei"); break;
    }
    return QStringLiteral("SELECT kashibo.NAME_ID AS nid, kashibo.seitoNo AS seito, name.NAME AS pname, "
                          "kashibo.BOOK_ID AS bid, BOOK.syomei2 AS title, kashibo.kashidashibi AS lent, "
                          "kashibo.henkyakuyotei AS due, BOOK.yoyakuF AS reserved, kashibo.kashidashiF AS flag "
                          "FROM kashibo LEFT JOIN name ON kashibo.NAME_ID = name.NAME_ID "
                          "LEFT JOIN BOOK ON kashibo.BOOK_ID = BOOK.BOOK_ID "
                          "WHERE ") + openLoanSql() + QStringLiteral(" ORDER BY ")
        + by + QStringLiteral(", kashibo.BOOK_ID, kashibo.NAME_ID");
}

std::vector<OverdueRow> onLoanRows(Database &db, OnLoanOrder order)
{
    Query q(db, onLoanSql(order));
    q.exec();
    return readRows(q);
}

// The wider right margin leaves 171 mm. The five fixed columns take 16 + 34 + 18 + 23 + 23 = 114,
// so the title gets 57. There is no reservation column, although the rows carry the flag.
report::Report onLoanList(const std::vector<OverdueRow> &rows, const QString &organisation)
{
    using namespace report;
    Report r(QStringLiteral("貸出中図書一覧表"));
    a4List(r, 19);
    const double width = r.page().printableWidth();
    titleBlock(r.setPageHeader(19), width, QStringLiteral("貸 出 中 図 書 一 覧 表"), organisation);
    const std::vector<Column> cols{
        {QStringLiteral("番　号"), QStringLiteral("seito"), 16},    {QStringLiteral("氏　　名"), QStringLiteral("pname"), 34},
        {QStringLiteral("図書番号"), QStringLiteral("book"), 18},   {QStringLiteral("図　　　書"), QStringLiteral("title"), width - 114},
        {QStringLiteral("貸　出　日"), QStringLiteral("lent"), 23}, {QStringLiteral("返却予定日"), QStringLiteral("due"), 23}};
    heads(r.setColumnHeader(6), 0, cols);
    cells(r.setMasterData(6, tableOf(rows)), cols);
    r.addCount(QStringLiteral("rows"));
    closingRule(r.setReportSummary(10), width, QStringLiteral("rows"));
    r.setPageFooter(8).addText(QRectF(0, 1, width, 6), QStringLiteral("[PAGE#]")).setFontSize(9).setAlignment(Qt::AlignCenter);
    return r;
}

}  // namespace soramiru::circulation
