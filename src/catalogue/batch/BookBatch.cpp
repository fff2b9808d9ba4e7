/*
 * Changes books in bulk from typed or scanned numbers: it sets a field on a scanned book, replaces
 * a code within a number range, or deletes a range. Text first becomes a number, either by the
 * lenient scan rule or the strict typed one, and unusable input ends in a message before any row
 * is touched. The three scan actions meet in apply, which looks the book up and updates it. Range
 * deletion counts first, words its question from those counts, and deletes only after a Yes.
 */
#include "catalogue/batch/BookBatch.h"

#include "core/loans/LoanStore.h"

#include "catalogue/BookRemoval.h"

#include "core/books/BookStore.h"
#include "core/db/Query.h"
#include "core/ui/Prompter.h"

#include <algorithm>
#include <limits>

namespace soramiru::batch {
namespace {

// Limits for book numbers and codes. They are held as qint64 so that a wider typed value can be
// compared with them before it reaches a query.
constexpr qint64 kLowest = std::numeric_limits<qint32>::min();
constexpr qint64 kHighest = std::numeric_limits<qint32>::max();
// How many lent books the deletion question names.
constexpr int kLentNamed = 5;

// Keeps the digits and drops everything else, a minus sign included. digitValue turns full-width
// digits into ASCII, so "Ａ１２-3" gives "123".
QString digitsOf(const QString &text)
{
    QString digits;
    for (const QChar ch : text)
        if (ch.isDigit())
            digits += QChar(u'0' + ch.digitValue());
    return digits;
}

// The precision pads with zeros to seven digits without cutting longer numbers: 123 becomes
// 0000123.
QString bookNumberText(qint64 id)
{
    return QString::asprintf("%.7lld", static_cast<long long>(id));
}

const QString &rangeNotNumberMessage()
{
    static const QString m = QStringLiteral(u"開始番号と終了番号を数字で入力してください。");
    return m;
}

const QString &rangeReversedMessage()
{
    static const QString m = QStringLiteral(u"開始番号が終了番号より大きくなっています。");
    return m;
}

}  // namespace

// Twelve digits are taken as a label layout: "123450012349" keeps the six digits from index 5,
// "001234", and with a 1 in front gives 1001234. Other scans longer than nine digits keep their
// last nine, which also rules out overflow. Without digits the answer is 0, and apply then looks
// up book 0 like any other number.
qint64 scannedBookNumber(const QString &text)
{
    QString digits = digitsOf(text);
    if (digits.size() == 12)
        digits = u'1' + digits.mid(5, 6);
    else if (digits.size() > 9)
        digits = digits.right(9);
    return digits.isEmpty() ? 0 : digits.toLongLong();
}

// Stricter than the scan rule: one stray character makes the whole text invalid, so "12a" gives
// nullopt, not 12. A leading ASCII minus is accepted, and callers check the range themselves.
std::optional<qint64> wholeNumber(const QString &text)
{
    QString t = text.trimmed();
    // Full-width digits as the input method may leave them.
    for (QChar &ch : t)
        if (ch.unicode() >= 0xFF10 && ch.unicode() <= 0xFF19)
            ch = QChar(u'0' + (ch.unicode() - 0xFF10));
    // Eighteen characters stay below the qint64 limit, so the conversion cannot overflow.
    if (t.isEmpty() || t.size() > 18)
        return std::nullopt;
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

const QString &notFoundMessage()
{
    static const QString m = QStringLiteral(u"該当する本はありません。");
    return m;
}

// ---- scan and set ----

ScanAnswer BookScanner::apply(const QString &scan, const QVariantMap &changes, const QString &status)
{
    // The answer for an unknown book carries the number as it was parsed, not the raw scan, so the
    // desk sees what was looked up.
    const qint64 id = scannedBookNumber(scan);
    BookStore store(data_);
    if (id > kHighest || !store.exists(id)) {
        prompter_.warn(notFoundMessage());
        return {false, {}, QString::number(id)};
    }
    store.update(id, changes);
    return {true, status, {}};
}

// Flag and date go into one update. The flag is the one a deletion limited to discarded books
// selects by.
ScanAnswer BookScanner::discard(const QString &scan, const QDate &date)
{
    return apply(scan, {{QStringLiteral("haikiF"), true}, {QStringLiteral("haiki_date"), date}},
                 QStringLiteral(u"廃棄処理完了"));
}

ScanAnswer BookScanner::forbidLending(const QString &scan)
{
    return apply(scan, {{QStringLiteral("kintaiF"), true}}, QStringLiteral(u"禁貸処理完了"));
}

ScanAnswer BookScanner::setLocation(const QString &scan, const QString &location)
{
    // An empty location would clear the place of every book scanned after it.
    const auto code = wholeNumber(location);
    // Checked before the scan is even parsed, so a bad location changes no book. 0 passes as a
    // code; only a missing, non-numeric or too large value is refused.
    if (!code || *code < kLowest || *code > kHighest) {
        prompter_.warn(QStringLiteral(u"保管場所コードを指定してください。"));
        return {false, {}, scan};
    }
    return apply(scan, {{QStringLiteral("HKN_ID"), *code}}, QStringLiteral(u"処理完了"));
}

QList<Location> storageLocations(Database &data)
{
    QList<Location> all;
    Query q(data, QStringLiteral("SELECT HKN_ID, HKN FROM HKN ORDER BY HKN_ID"));
    q.exec();
    while (q.next())
        all.append({q.integer(QStringLiteral("HKN_ID")), q.text(QStringLiteral("HKN"))});
    return all;
}

// ---- code conversion ----

QString codeField(CodeKind kind)
{
    // None yields an empty name, which must not reach a query; convertCodes refuses that kind
    // beforehand.
    switch (kind) {
    case CodeKind::Ndc:
        return QStringLiteral("NDC_ID");
    case CodeKind::Place:
        return QStringLiteral("HKN_ID");
    case CodeKind::Funding:
        return QStringLiteral("ZAIGEN_ID");
    case CodeKind::Acquisition:
        return QStringLiteral("UKEIRE_ID");
    case CodeKind::None:
        break;
    }
    return {};
}

const QString &conversionQuestion()
{
    static const QString q = QStringLiteral(u"コード変換を実行します。");
    return q;
}

const QString &conversionRefusedMessage()
{
    static const QString m = QStringLiteral(u"設定項目に不備があるために実行できません。");
    return m;
}

ConversionResult convertCodes(Database &data, const ConversionInput &input, Prompter &prompter)
{
    // The question comes before the input is checked, so a Yes can still end in Refused. Neither
    // Declined nor Refused changes a book.
    if (prompter.ask(conversionQuestion(), AskButtons::YesNo, Tone::Warning) != Answer::Yes)
        return {ConversionResult::Declined, 0};
    const auto from = wholeNumber(input.from);
    const auto to = wholeNumber(input.to);
    const auto oldCode = wholeNumber(input.oldCode);
    const auto newCode = wholeNumber(input.newCode);
    // An unreadable code fails here as well as one outside 32 bits.
    const auto isCode = [](const std::optional<qint64> &c) { return c && *c >= kLowest && *c <= kHighest; };
    if (input.kind == CodeKind::None || !from || !to || *from > *to || !isCode(oldCode) || !isCode(newCode)) {
        prompter.warn(conversionRefusedMessage());
        return {ConversionResult::Refused, 0};
    }
    const int books = BookStore(data).replaceCode(codeField(input.kind), *oldCode, *newCode,
                                                  std::clamp(*from, kLowest, kHighest), std::clamp(*to, kLowest, kHighest));
    prompter.inform(QStringLiteral(u"%1冊のコードを変換しました。").arg(books));
    return {ConversionResult::Converted, books};
}

// ---- range deletion ----

const QString &deletionQuestion()
{
    static const QString q = QStringLiteral(u"データを削除します。ほんとうに削除してもよいですか。");
    return q;
}

const QString &keptHistoryNote()
{
    // The statistics of past years count the loans of deleted books too.
    static const QString n = QStringLiteral(u"貸出簿の記録は残ります（貸出中の図書は返却済みになります）。");
    return n;
}

namespace {

// The books of the range as a subquery; :PM1 and :PM2 are the range.
QString booksOfRange(bool discardedOnly)
{
    // Counting and deletion share this text, so both select by the same condition. Whoever embeds
    // it must bind both parameters. Both ends of the range belong to it.
    return discardedOnly ? QStringLiteral("SELECT BOOK_ID FROM BOOK WHERE BOOK_ID >= :PM1 AND BOOK_ID <= :PM2 AND haikiF = TRUE")
                         : QStringLiteral("SELECT BOOK_ID FROM BOOK WHERE BOOK_ID >= :PM1 AND BOOK_ID <= :PM2");
}

Query &range(Query &q, qint64 from, qint64 to)
{
    // Returns the query so that scalar or exec can follow directly.
    return q.bind(QStringLiteral("PM1"), from).bind(QStringLiteral("PM2"), to);
}

}  // namespace

DeletionPlan RangeDeletion::plan(qint64 from, qint64 to, bool discardedOnly)
{
    // Only reads. openLoans counts loan rows while lentBooks counts distinct books: one book with
    // two open rows gives 2 and 1.
    DeletionPlan p{from, to, discardedOnly, 0, 0, 0, {}};
    Query books(data_, QStringLiteral("SELECT COUNT(*) FROM (") + booksOfRange(discardedOnly) + QStringLiteral(") b"));
    p.books = int(range(books, from, to).scalar().toLongLong());
    Query loans(data_, QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE ") + openLoanSql()
                           + QStringLiteral(" AND BOOK_ID IN (") + booksOfRange(discardedOnly) + u')');
    p.openLoans = int(range(loans, from, to).scalar().toLongLong());
    if (p.openLoans > 0) {
        Query lent(data_, QStringLiteral("SELECT DISTINCT BOOK_ID FROM kashibo WHERE ") + openLoanSql() + QStringLiteral(" AND BOOK_ID IN (") +
                              booksOfRange(discardedOnly) + QStringLiteral(") ORDER BY BOOK_ID"));
        range(lent, from, to).exec();
        while (lent.next()) {
            // The counter runs on past the limit while the list stops: seven lent books give
            // lentBooks 7 and five names, and run sees from the difference that more exist.
            if (p.lentBooks++ < kLentNamed)
                p.lent << lent.value(0).toLongLong();
        }
    }
    return p;
}

DeletionResult RangeDeletion::execute(qint64 from, qint64 to, bool discardedOnly)
{
    // Asks nothing and does not check the range; run does both before calling it.
    const catalogue::BookRemovalCount r = catalogue::removeBooks(
        data_, {booksOfRange(discardedOnly), {{QStringLiteral("PM1"), from}, {QStringLiteral("PM2"), to}}});
    return {DeletionResult::Deleted, int(r.books), int(r.loans)};
}

DeletionResult RangeDeletion::run(const QString &fromText, const QString &toText, bool discardedOnly)
{
    const auto from = wholeNumber(fromText);
    const auto to = wholeNumber(toText);
    if (!from || !to) {
        prompter_.warn(rangeNotNumberMessage());
        return {DeletionResult::Refused, 0, 0};
    }
    if (*from > *to) {
        prompter_.warn(rangeReversedMessage());
        return {DeletionResult::Refused, 0, 0};
    }
    // Book numbers are 32-bit: a range beyond them holds no book.
    const DeletionPlan p = *from > kHighest || *to < kLowest
                               ? DeletionPlan{}
                               : plan(std::max(*from, kLowest), std::min(*to, kHighest), discardedOnly);
    // Also reached with the empty plan of a range wholly outside 32 bits, which never queries the
    // database.
    if (p.books == 0) {
        prompter_.inform(QStringLiteral(u"指定した範囲に削除する図書はありません。"));
        return {DeletionResult::Nothing, 0, 0};
    }
    QString question = deletionQuestion() + QStringLiteral(u"\n\n削除する図書：%1冊\n%2").arg(p.books).arg(keptHistoryNote());
    if (p.openLoans > 0) {
        QStringList named;
        for (qint64 id : p.lent)
            named << bookNumberText(id);
        // Seven lent books show as the count 7, five padded numbers and the closing "ほか"; with
        // five or fewer that word is left out.
        question += QStringLiteral(u"\n\n貸出中の図書が%1冊含まれています（%2%3）。")
                        .arg(QString::number(p.lentBooks), named.join(u'、'),
                             p.lentBooks > p.lent.size() ? QStringLiteral(u" ほか") : QString());
    }
    if (prompter_.ask(question, AskButtons::YesNo, Tone::Warning) != Answer::Yes)
        return {DeletionResult::Declined, 0, 0};
    // Uses the plan's clipped range, not the typed one. The books are selected afresh here, so the
    // closing message reports the removal's own counts, which can differ from those in the
    // question if the data changed meanwhile.
    const DeletionResult r = execute(p.from, p.to, discardedOnly);
    QString done = QStringLiteral(u"%1冊の図書を削除しました。").arg(r.books);
    if (r.loansClosed > 0)
        done += QStringLiteral(u"\n貸出中だった%1件の貸出は返却済みにしました。").arg(r.loansClosed);
    prompter_.inform(done);
    return r;
}

}  // namespace soramiru::batch
