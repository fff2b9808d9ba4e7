/*
 * Keeps a patron's lending history in the table dokusyo, copied from the register kashibo by a
 * single INSERT ... SELECT that both the desk's lending and the bulk take-in go through. A policy
 * read from the settings database decides whether lines are written and whether they name the
 * book. Lines are matched to loans by LOAN_ID, so a repeated run adds only what is absent. The
 * rest reads lines back, strips titles when the policy changes, and deletes lines of cancelled
 * loans or departed patrons.
 */
#include "core/loans/ReadingRecord.h"

#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/db/Transaction.h"
#include "core/loans/LoanStore.h"
#include "core/schema/AppConfig.h"

namespace soramiru {
namespace {

const QString kEnabled = QStringLiteral("ReadingRecordEnabled");
const QString kRemoveOnLeaving = QStringLiteral("ReadingRecordRemoveOnLeaving");
const QString kTitles = QStringLiteral("ReadingRecordTitles");

// Only a stored "0", spaces around it ignored, means off; other text counts as on. The fallback is
// passed as text, so it goes through the same test.
bool flagSetting(Database &settings, const QString &name, bool fallback)
{
    const QString v = appconfig::get(settings, name, fallback ? QStringLiteral("1") : QStringLiteral("0"));
    return v.trimmed() != u"0";
}

QString flagText(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

}  // namespace

ReadingPolicy ReadingPolicy::read(Database &settings)
{
    // The member initialisers supply the fallbacks, so a changed default in the struct reaches
    // schools that never stored a setting.
    ReadingPolicy p;
    p.enabled = flagSetting(settings, kEnabled, p.enabled);
    p.removeOnLeaving = flagSetting(settings, kRemoveOnLeaving, p.removeOnLeaving);
    p.titles = flagSetting(settings, kTitles, p.titles);
    return p;
}

void ReadingPolicy::write(Database &settings) const
{
    appconfig::set(settings, kEnabled, flagText(enabled));
    appconfig::set(settings, kRemoveOnLeaving, flagText(removeOnLeaving));
    appconfig::set(settings, kTitles, flagText(titles));
}

QString ReadingPolicy::description() const
{
    if (!enabled)
        return QStringLiteral("読書記録をとりません。貸出簿には、返却された本も新年度処理まで残ります。"
                              "これまでにとった記録は消さずに残します。");
    QString text = titles ? QStringLiteral("児童・生徒が本を借りるたびに、貸出日・書名・著者名・分類・ページ数を、"
                                           "固定番号ごとに記録します。学年が変わっても記録は続きます。")
                          : QStringLiteral("児童・生徒が本を借りるたびに、貸出日・分類・ページ数だけを記録します。"
                                           "書名など、どの本を読んだかは残しません（冊数だけ数えられます）。");
    text += removeOnLeaving ? QStringLiteral("卒業・転出で利用者を削除するとき（新年度処理(1)）、その人の記録も削除します。")
                            : QStringLiteral("卒業・転出で利用者を削除しても、その人の記録は残します。"
                                             "読書記録は個人情報ですので、不要になったら削除してください。");
    return text;
}

const TableDef &ReadingRecord::table()
{
    static const TableDef def{
        QStringLiteral("dokusyo"),
        {field(QStringLiteral("DOKUSYO_ID"), FieldType::AutoInc), textField(QStringLiteral("NAME_ID"), 6),
         // The loan the line was written for; the register may lose it, the line stays.
         field(QStringLiteral("LOAN_ID"), FieldType::Integer), field(QStringLiteral("BOOK_ID"), FieldType::Integer),
         // Copied at the loan: a deleted or renumbered book leaves the line as it was read.
         textField(QStringLiteral("syomei"), 60), textField(QStringLiteral("cyosya"), 30),
         field(QStringLiteral("NDC_ID"), FieldType::Float), textField(QStringLiteral("pageSuu"), 10),
         field(QStringLiteral("kashidashibi"), FieldType::Date)},
        {QStringLiteral("DOKUSYO_ID")},
        {{QStringLiteral("dokusyo_name"), {QStringLiteral("NAME_ID"), QStringLiteral("kashidashibi")}},
         {QStringLiteral("dokusyo_loan"), {QStringLiteral("LOAN_ID")}, true}}};
    return def;
}

bool ReadingRecord::createIfMissing(Database &data)
{
    return tables::createIfMissing(data, table());
}

// The condition is SQL text placed directly after WHERE, so it may not be empty, and its
// placeholders must be the keys of values. The inner join on name drops loans of unregistered
// patrons; the left join on BOOK keeps loans whose book is gone, with empty book columns. When the
// policy is off, written is left untouched, so the caller must initialise it.
void ReadingRecord::insertFromRegister(const QString &condition, const QVariantMap &values, const ReadingPolicy &policy,
                                       qint64 *written)
{
    if (!policy.enabled)
        return;
    // Counts only: the day, the class and the pages; nothing that names the book.
    const QString book = policy.titles ? QStringLiteral("kashibo.BOOK_ID, BOOK.syomei2, BOOK.cyosya1")
                                       : QStringLiteral("NULL, NULL, NULL");
    // Sorting by loan date, then LOAN_ID, lets the new DOKUSYO_ID values follow the order of
    // lending, which linesOf uses to order loans of one day.
    const auto q = db_.cachedQuery(
        QStringLiteral("INSERT INTO dokusyo (NAME_ID, LOAN_ID, BOOK_ID, syomei, cyosya, NDC_ID, pageSuu, kashidashibi) "
                       "SELECT kashibo.NAME_ID, kashibo.LOAN_ID, %1, BOOK.NDC_ID, BOOK.pageSuu, kashibo.kashidashibi "
                       "FROM kashibo JOIN name ON name.NAME_ID = kashibo.NAME_ID "
                       "LEFT JOIN BOOK ON BOOK.BOOK_ID = kashibo.BOOK_ID "
                       "WHERE %2 AND NOT EXISTS (SELECT 1 FROM dokusyo WHERE dokusyo.LOAN_ID = kashibo.LOAN_ID) "
                       "ORDER BY kashibo.kashidashibi, kashibo.LOAN_ID")
            .arg(book, condition));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        q->bind(it.key(), it.value());
    q->exec();
    if (written)
        *written = q->rowsAffected();
    q->finish();
}

// Call this once the new loan rows are in the register, since it reads them from there. It looks
// at all open loans of the patron: with two already recorded and one new, one line is added; an
// older open loan without a line is caught up too.
void ReadingRecord::recordLoansOf(const QString &nameId, const ReadingPolicy &policy)
{
    insertFromRegister(QStringLiteral("kashibo.NAME_ID = :PM1 AND ") + openLoanSql(), {{QStringLiteral("PM1"), nameId}},
                       policy, nullptr);
}

void ReadingRecord::forgetLoan(qint64 loanId)
{
    Query(db_, QStringLiteral("DELETE FROM dokusyo WHERE LOAN_ID = :PM1")).bind(QStringLiteral("PM1"), loanId).exec();
}

qint64 ReadingRecord::takeInRegister(const ReadingPolicy &policy)
{
    qint64 n = 0;
    // A row without LOAN_ID would never match an existing line and would be added again on each
    // run, so such rows are left out.
    insertFromRegister(QStringLiteral("kashibo.LOAN_ID IS NOT NULL"), {}, policy, &n);
    return n;
}

qint64 ReadingRecord::applyPolicy(Database &settings, Database &data, const ReadingPolicy &policy)
{
    // Read before the new policy is stored; otherwise switching on could not be told from staying
    // on.
    const ReadingPolicy before = ReadingPolicy::read(settings);
    qint64 taken = 0;
    Transaction t(data);
    // Class, pages, date and LOAN_ID stay, so the counts hold and the loan is not taken in again.
    // For the same reason, switching titles back on does not refill stripped lines.
    if (!policy.titles)
        data.exec(QStringLiteral("UPDATE dokusyo SET BOOK_ID = NULL, syomei = NULL, cyosya = NULL "
                                 "WHERE BOOK_ID IS NOT NULL OR syomei IS NOT NULL OR cyosya IS NOT NULL"));
    if (policy.enabled && !before.enabled)
        taken = ReadingRecord(data).takeInRegister(policy);
    t.commit();
    // The setting last: a failure above leaves the school's old choice in force.
    policy.write(settings);
    return taken;
}

// Run it after the patrons have been removed from name: a line goes when its NAME_ID is no longer
// found there, whichever year the patron left.
qint64 ReadingRecord::forgetLeavers(const ReadingPolicy &policy)
{
    if (!policy.removeOnLeaving)
        return 0;
    Query q(db_, QStringLiteral("DELETE FROM dokusyo WHERE NOT EXISTS (SELECT 1 FROM name WHERE name.NAME_ID = dokusyo.NAME_ID)"));
    q.exec();
    return q.rowsAffected();
}

std::vector<ReadingLine> ReadingRecord::linesOf(const QString &nameId, const QDate &from)
{
    // The date condition and its bind depend on the same test, so :PM2 is bound only when it is in
    // the text. The given day itself is included.
    Query q(db_, QStringLiteral("SELECT DOKUSYO_ID, NAME_ID, BOOK_ID, syomei, cyosya, NDC_ID, pageSuu, kashidashibi "
                                "FROM dokusyo WHERE NAME_ID = :PM1%1 ORDER BY kashidashibi, DOKUSYO_ID")
                     .arg(from.isValid() ? QStringLiteral(" AND kashidashibi >= :PM2") : QString()));
    q.bind(QStringLiteral("PM1"), nameId);
    if (from.isValid())
        q.bind(QStringLiteral("PM2"), from);
    q.exec();
    std::vector<ReadingLine> out;
    while (q.next())
        out.push_back({q.integer(QStringLiteral("DOKUSYO_ID")), q.text(QStringLiteral("NAME_ID")),
                       q.integer(QStringLiteral("BOOK_ID")), q.text(QStringLiteral("syomei")),
                       q.text(QStringLiteral("cyosya")), q.number(QStringLiteral("NDC_ID")),
                       pagesOf(q.text(QStringLiteral("pageSuu"))), q.date(QStringLiteral("kashidashibi"))});
    return out;
}

// Takes the first run of half-width or full-width digits. "全１２３ページ" skips 全, builds 1, 12, 123 and
// stops at ペ; "12-30" gives 12.
int ReadingRecord::pagesOf(const QString &pageText)
{
    int pages = 0;
    bool any = false;
    for (const QChar ch : pageText.trimmed()) {
        int digit = -1;
        if (ch >= u'0' && ch <= u'9')
            digit = ch.unicode() - u'0';
        else if (ch >= u'０' && ch <= u'９')
            digit = ch.unicode() - u'０';
        if (digit < 0) {
            if (any)
                break;
            continue;  // a leading "p." or "全"
        }
        any = true;
        // Tested before the multiplication, so the value never passes 1000009 and a long digit
        // string cannot overflow the int.
        if (pages > 100000)
            return 0;  // not a page count
        pages = pages * 10 + digit;
    }
    return pages;
}

}  // namespace soramiru
