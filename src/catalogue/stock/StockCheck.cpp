/*
 * Runs the shelf check on the tenkenF column of BOOK: a reset clears the flag, a scanner file or a
 * single scan sets it, and the lists and reports select books by it. Both ways in pass through
 * scannedBookNumber, so a label means the same book in a file and at the shelf. A file becomes
 * rows, then distinct numbers, then one setFlag call, whereas a scan reads the book's state first
 * and answers with an outcome and a line of text. The statement built by listSql also serves count
 * and every report but that of item 0.
 */
#include "catalogue/stock/StockCheck.h"

#include "core/loans/LoanStore.h"

#include "core/books/BookStore.h"
#include "core/db/Query.h"
#include "core/db/Transaction.h"
#include "core/tables/CsvParser.h"
#include "core/tables/TextFile.h"
#include "reports/DataSource.h"

#include <QRegularExpression>
#include <QSet>

namespace soramiru::catalogue {

namespace stockmsg {
QString badRow(const QString &sno, const QString &bookId)
{
    return sno + u' ' + bookId + QStringLiteral(u"のBook_IDが正しくありません。");
}
}  // namespace stockmsg

namespace {

// COALESCE makes a NULL flag count as not lent; a bare kashidashiF = FALSE is unknown for NULL and
// would drop the book from the lists.
const QString kNotLent = QStringLiteral("COALESCE(BOOK.kashidashiF, FALSE) = FALSE");
// The table name in front of the column lets this condition also fit the joined statement of the
// loan report.
const QString kNotDiscarded = QStringLiteral("COALESCE(BOOK.haikiF, FALSE) = FALSE");

// A book number fits an integer of the engine; longer digit runs are no number.
constexpr int kMaxDigits = 9;

}  // namespace

// The position in this list is the item number that listSql and report work by, so moving an entry
// means moving the cases there too.
QStringList stockListItems()
{
    return {QStringLiteral(u"貸出中図書"), QStringLiteral(u"未確認図書(貸出除く・廃棄を除く)"),
            QStringLiteral(u"確認図書(貸出除く・廃棄を除く)"), QStringLiteral(u"確認図書(貸出除く・廃棄を含む)"),
            QStringLiteral(u"廃棄図書"), QStringLiteral(u"廃棄図書で確認できた図書")};
}

// Spaces around the code are dropped, then a single character outside 0 to 9 rejects the whole
// code, full-width digits included. Leading zeros do not matter: 0001234 gives 1234, and the
// ten-digit label 1230001234 is cut to 0001234 and gives 1234 too.
std::optional<qint64> scannedBookNumber(const QString &code)
{
    const QString t = code.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    for (const QChar c : t)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    // The ISBN barcode of a cover names a title, not a copy.
    if (t.size() == 13 && t.startsWith(QLatin1String("9784")))
        return std::nullopt;
    // The cut starts at ten digits: 123456789 stays whole, while 1234567890 becomes 4567890.
    const QString digits = t.size() >= 10 ? t.right(7) : t;
    if (digits.size() > kMaxDigits)
        return std::nullopt;
    return digits.toLongLong();
}

// Decodes the bytes, finds the separator, then passes each line through take, which both file
// forms share. Codes are not judged here: one that is no number is still returned, and loadFile
// reports it. error is written only on failure, and rows collected before a CSV fault are returned
// with it, so a caller must look at error before using the rows.
std::vector<StockFileRow> readStockFile(const QByteArray &bytes, QString *error)
{
    std::vector<StockFileRow> rows;
    const textfile::Decoded decoded = textfile::decode(bytes);
    if (!decoded.error.isEmpty()) {
        if (error)
            *error = decoded.error;
        return rows;
    }
    const QString &text = decoded.text;
    // The separator of the first line that holds one decides the form.
    QChar sep;
    // When no tab or comma turns up, sep stays null and each line is later taken as one code.
    for (const QChar c : text) {
        if (c == u'\t' || c == u',') {
            sep = c;
            break;
        }
        if (c == u'\n' || c == u'\r') {
            if (!sep.isNull())
                break;
        }
    }
    int idCol = 0, snoCol = 1;
    bool first = true;
    // The column positions and first are captured by reference, so a header met in the first call
    // steers the later ones.
    auto take = [&](int lineNo, QStringList values) {
        for (QString &v : values)
            v = v.trimmed();
        if (first) {
            first = false;
            // The line is a header only if one value is exactly BOOK_ID in upper or lower case;
            // the anchors keep a longer name such as BOOK_ID2 from matching. Otherwise the line
            // falls through and is read as data.
            const int id = values.indexOf(QRegularExpression(QStringLiteral("^book_id$"), QRegularExpression::CaseInsensitiveOption));
            if (id >= 0) {
                idCol = id;
                // Without an SNo column this becomes -1, and rows are then numbered by their line.
                snoCol = int(values.indexOf(QRegularExpression(QStringLiteral("^sno$"), QRegularExpression::CaseInsensitiveOption)));
                return;
            }
        }
        const QString id = values.value(idCol);
        // A line counts as blank only when all its values are empty. One with a row number but no
        // book number is kept, so that loadFile can report it.
        if (id.isEmpty() && values.join(QString()).isEmpty())
            return;
        // A line with a single code has no second value, so its line number stands in and a
        // warning can still point to the row.
        const QString sno = snoCol >= 0 && values.size() > snoCol ? values.value(snoCol) : QString::number(lineNo);
        rows.push_back({id, sno});
    };
    if (sep == u',') {
        const QString fault = csv::parse(text, [&](int lineNo, const QStringList &values) {
            take(lineNo, values);
            return true;
        });
        if (!fault.isEmpty() && error)
            *error = fault;
    } else {
        int lineNo = 0;
        // The pair \r\n must stand first in the pattern. Matched as two separate breaks, it would
        // number the lines of a three-line Windows file 1, 3 and 5.
        for (const QString &line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
            ++lineNo;
            take(lineNo, sep.isNull() ? QStringList{line} : line.split(sep));
        }
    }
    return rows;
}

// Declining returns before the transaction opens, so the question does not wait with one held. The
// transaction then spans the read, the setFlag call and the NULL clean-up, and is committed only
// after all three.
bool StockCheck::reset()
{
    if (prompter_.ask(stockmsg::kResetQuestion, AskButtons::YesNo, Tone::Warning) != Answer::Yes)
        return false;
    Transaction tx(data_);
    QList<qint64> ids;
    Query q(data_, QStringLiteral("SELECT BOOK_ID FROM BOOK WHERE tenkenF = TRUE"));
    q.exec();
    while (q.next())
        ids << q.value(0).toLongLong();
    BookStore(data_).setFlag(ids, QStringLiteral("tenkenF"), false);
    // A null flag reads as not checked already; the reset leaves none behind.
    data_.exec(QStringLiteral("UPDATE BOOK SET tenkenF = FALSE WHERE tenkenF IS NULL"));
    tx.commit();
    return true;
}

// A reading or parsing error ends the load before any flag is touched. After that a bad row costs
// only itself, and the good numbers are written together at the end. For the rows 12, 12, 99 and
// abc, with 99 not in the catalogue, rows is 3, bad 1, marked 1 and unknown 1.
StockLoadResult StockCheck::loadFile(const QString &path, Progress *progress)
{
    StockLoadResult result;
    QString error;
    const std::optional<QByteArray> bytes = textfile::readAll(path, &error);
    if (!bytes) {
        // The path stands in when no reason was given, so the warning still names something.
        result.error = error.isEmpty() ? path : error;
        prompter_.warn(result.error);
        return result;
    }
    const std::vector<StockFileRow> rows = readStockFile(*bytes, &error);
    if (!error.isEmpty()) {
        result.error = error;
        prompter_.warn(error);
        return result;
    }
    if (progress)
        progress->begin();
    QList<qint64> ids;
    // Keeps ids free of repeats; a repeated number would raise ids.size() and so inflate unknown.
    QSet<qint64> seen;
    const qint64 total = qint64(rows.size());
    for (qint64 i = 0; i < total; ++i) {
        const StockFileRow &row = rows[std::size_t(i)];
        if (progress && (i % 500 == 0))
            progress->step(i, total);
        const std::optional<qint64> id = scannedBookNumber(row.bookId);
        if (!id) {
            ++result.bad;
            prompter_.warn(stockmsg::badRow(row.sno, row.bookId));
            continue;
        }
        // Counted before the test for repeats, so rows includes them.
        ++result.rows;
        if (!seen.contains(*id)) {
            seen.insert(*id);
            ids << *id;
        }
    }
    result.marked = BookStore(data_).setFlag(ids, QStringLiteral("tenkenF"), true);
    // Relies on setFlag answering how many of the given books it found: 40 distinct numbers with
    // 38 found leave 2.
    result.unknown = qint64(ids.size()) - result.marked;
    if (progress) {
        progress->step(total, total);
        progress->end();
    }
    return result;
}

// A code that is no number, an unregistered book and a book already checked return before setFlag,
// so nothing is written for them. Any other book is marked, even a lent or discarded one, because
// it was found at the shelf; the outcome tells what else needs doing.
ScanAnswer StockCheck::scan(const QString &code)
{
    ScanAnswer a;
    const std::optional<qint64> id = scannedBookNumber(code);
    if (!id) {
        a.text = code.trimmed() + QStringLiteral(u"　図書番号ではありません。");
        return a;
    }
    a.bookId = *id;
    const QString number = QStringLiteral("%1").arg(*id, 7, 10, QLatin1Char('0'));
    // Opened before the read, so that testing the flag and setting it belong to one transaction.
    Transaction tx(data_);
    Query q(data_, QStringLiteral("SELECT syomei2, tenkenF, kashidashiF, haikiF FROM BOOK WHERE BOOK_ID = :PM1"));
    q.bind(QStringLiteral("PM1"), *id).exec();
    if (!q.next()) {
        a.outcome = ScanOutcome::NotRegistered;
        a.text = number + QStringLiteral(u"　登録されていない図書番号です。");
        return a;
    }
    a.title = q.text(QStringLiteral("syomei2"));
    if (q.flag(QStringLiteral("tenkenF"))) {
        a.outcome = ScanOutcome::AlreadyChecked;
        a.text = number + QStringLiteral(u"　点検済みです。　") + a.title;
        return a;
    }
    // An open loan in the register counts as lent even when the flag has drifted.
    bool lent = q.flag(QStringLiteral("kashidashiF"));
    // The register is asked only when the flag says not lent; a set flag is enough by itself.
    if (!lent) {
        lent = LoanStore(data_).isOpen(*id);
    }
    BookStore(data_).setFlag({*id}, QStringLiteral("tenkenF"), true);
    tx.commit();
    // Discarded is tested before lent, so a book that is both is reported as one to take off the
    // shelf.
    if (q.flag(QStringLiteral("haikiF"))) {
        a.outcome = ScanOutcome::Discarded;
        a.text = number + QStringLiteral(u"　廃棄図書です。書架から除いてください。　") + a.title;
    } else if (lent) {
        a.outcome = ScanOutcome::OnLoan;
        a.text = number + QStringLiteral(u"　貸出中の図書です。返却処理を確認してください。　") + a.title;
    } else {
        a.outcome = ScanOutcome::Confirmed;
        a.text = number + QStringLiteral(u"　確認しました。　") + a.title;
    }
    return a;
}

// Items 1 and 2 split the books that are neither lent nor discarded by their check flag. Item 3 is
// item 2 with discarded books let in, and item 5 is the checked part of item 4. Any other number
// gives an empty string, which count and report test for.
QString StockCheck::listSql(int item)
{
    const QString select = QStringLiteral(
        "SELECT BOOK.BOOK_ID, BOOK.seikyu, BOOK.syomei1, BOOK.syomei2, BOOK.tenkenF, BOOK.HKN_ID, HKN.HKN "
        "FROM BOOK LEFT JOIN HKN ON BOOK.HKN_ID = HKN.HKN_ID WHERE ");
    // Books without a storage place first on both engines.
    const QString byPlace = QStringLiteral(" ORDER BY COALESCE(BOOK.HKN_ID, -1), BOOK.BOOK_ID");
    // This needs no COALESCE: a NULL flag does not equal TRUE, so the book stays out here and is
    // picked up by item 1.
    const QString checked = QStringLiteral("BOOK.tenkenF = TRUE");
    switch (item) {
    case 0:
        return select + QStringLiteral("BOOK.kashidashiF = TRUE ORDER BY BOOK.BOOK_ID");
    case 1:
        return select + kNotLent + QStringLiteral(" AND COALESCE(BOOK.tenkenF, FALSE) = FALSE AND ") + kNotDiscarded + byPlace;
    case 2:
        return select + kNotLent + QStringLiteral(" AND ") + checked + QStringLiteral(" AND ") + kNotDiscarded + byPlace;
    case 3:
        return select + kNotLent + QStringLiteral(" AND ") + checked + byPlace;
    case 4:
        return select + QStringLiteral("BOOK.haikiF = TRUE") + byPlace;
    case 5:
        return select + QStringLiteral("BOOK.haikiF = TRUE AND ") + checked + byPlace;
    default:
        return {};
    }
}

// Reuses the listing from its FROM up to its ORDER BY, so count and list cannot differ in their
// conditions. The search depends on listSql writing both keywords in capitals with single spaces
// around them.
qint64 StockCheck::count(int item)
{
    const QString sql = listSql(item);
    if (sql.isEmpty())
        return 0;
    const QString from = sql.mid(sql.indexOf(QLatin1String(" FROM ")));
    return Query(data_, QStringLiteral("SELECT COUNT(*)") + from.left(from.indexOf(QLatin1String(" ORDER BY "))))
        .scalar()
        .toLongLong();
}

namespace {

using namespace report;

// Both column sets in report add up to a width of 180, the full body of the page.
struct Column {
    QString title;
    double width;
    TextFn value;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    double size = 9;
};

Report listReport(const QString &title, const QString &organisation, std::shared_ptr<const DataSource> rows,
                  const std::vector<Column> &columns)
{
    Report r(title);
    r.page().paperMm = PageSetup::a4();
    r.page().setMargins(15, 15, 10, 10);
    // A4 is 210 mm wide; 15 mm off each side leaves 180.
    const double width = 180;
    const FontSpec small{QStringLiteral(u"メイリオ"), 9};
    Band &head = r.setPageHeader(24);
    head.addText({0, 0, width, 9}, title)
        .setFont({QStringLiteral(u"メイリオ"), 16})
        .setAlignment(Qt::AlignHCenter | Qt::AlignVCenter)
        .setName(QStringLiteral("title"));
    head.addText({0, 10, 110, 6}, organisation).setFont(small).setName(QStringLiteral("organisation"));
    head.addText({120, 10, 60, 6}, QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")))
        .setFont(small)
        .setAlignment(Qt::AlignRight | Qt::AlignVCenter)
        .setName(QStringLiteral("date"));
    // The running left edge: widths of 20, 62 and 28 put the first three columns at 0, 20 and 82.
    // The value cells below repeat the same sum, which keeps them under their headings.
    double x = 0;
    for (const Column &c : columns) {
        head.addText({x, 17, c.width, 7}, c.title)
            .setFont(small)
            .setFrame(AllSides)
            .setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        x += c.width;
    }
    Band &band = r.setMasterData(6, std::move(rows));
    x = 0;
    for (const Column &c : columns) {
        band.addText({x, 0, c.width, 6}).setValue(c.value).setFont({QStringLiteral(u"ＭＳ Ｐ明朝"), c.size}).setAlignment(c.align);
        x += c.width;
    }
    band.addHLine(0, 6, width);
    Band &summary = r.setReportSummary(3);
    summary.addHLine(0, 1, width).setLineWidth(1.5);
    Band &foot = r.setPageFooter(8);
    foot.addText({0, 1, width, 5}, QStringLiteral("[PAGE#] of [TOTALPAGES#]")).setFont(small).setAlignment(Qt::AlignHCenter);
    foot.addText({width - 15, 1, 15, 5}, QStringLiteral("[PAGE#]")).setFont(small).setAlignment(Qt::AlignRight);
    return r;
}

// A NULL prints as blank, not as 0000000.
QString bookNumber(const RowContext &c)
{
    return c.isNull(QStringLiteral("BOOK_ID")) ? QString() : QStringLiteral("%1").arg(c.integer(QStringLiteral("BOOK_ID")), 7, 10, QLatin1Char('0'));
}

}  // namespace

// An item outside the list gets an empty title and a report without bands.
report::Report StockCheck::report(int item, const QString &organisation)
{
    const QString title = stockListItems().value(item);
    if (item == 0) {
        // Item 0 starts from the loan register, because the borrower and the due date are not in
        // the listing. The IS NOT NULL test leaves out loans whose book row is gone, while a loan
        // whose borrower is gone is still printed.
        Query q(data_, QStringLiteral(
                           "SELECT kashibo.BOOK_ID, BOOK.seikyu, BOOK.syomei1, BOOK.syomei2, BOOK.tenkenF, "
                           "name.NAME_ID, name.seito_No, name.Name, BOOK.HKN_ID, HKN.HKN, kashibo.kashidashiF, "
                           "kashibo.henkyakuyotei FROM kashibo "
                           "LEFT JOIN BOOK ON kashibo.BOOK_ID = BOOK.BOOK_ID "
                           "LEFT JOIN name ON kashibo.NAME_ID = name.NAME_ID "
                           "LEFT JOIN HKN ON BOOK.HKN_ID = HKN.HKN_ID "
                           "WHERE ") + openLoanSql() + QStringLiteral(" AND BOOK.BOOK_ID IS NOT NULL AND ") +
                           kNotDiscarded + QStringLiteral(" ORDER BY COALESCE(BOOK.HKN_ID, -1), kashibo.BOOK_ID"));
        q.exec();
        return listReport(title, organisation, RowTable::fromQuery(q),
                          {{QStringLiteral(u"図書番号"), 20, bookNumber},
                           {QStringLiteral(u"図　　　書"), 62, field(QStringLiteral("syomei2"))},
                           {QStringLiteral(u"保管場所"), 28, field(QStringLiteral("HKN"))},
                           {QStringLiteral(u"番　号"), 16, field(QStringLiteral("seito_No")), Qt::AlignHCenter | Qt::AlignVCenter},
                           {QStringLiteral(u"氏　　名"), 34, field(QStringLiteral("Name"))},
                           {QStringLiteral(u"返却予定日"), 20, [](const RowContext &c) {
                                const QDate d = c.date(QStringLiteral("henkyakuyotei"));
                                return d.isValid() ? d.toString(QStringLiteral("yy/MM/dd")) : QString();
                            }}});
    }
    const QString sql = listSql(item);
    if (sql.isEmpty())
        return report::Report(title);
    Query q(data_, sql);
    q.exec();
    return listReport(title, organisation, RowTable::fromQuery(q),
                      {{QStringLiteral(u"図書番号"), 20, bookNumber},
                       {QStringLiteral(u"図　　　書"), 48, field(QStringLiteral("syomei1")), Qt::AlignLeft | Qt::AlignVCenter, 7},
                       {QStringLiteral(u"図　　　書"), 62, field(QStringLiteral("syomei2"))},
                       {QStringLiteral(u"請求記号"), 24, field(QStringLiteral("seikyu"))},
                       {QStringLiteral(u"保管場所"), 26, field(QStringLiteral("HKN"))}});
}

}  // namespace soramiru::catalogue
