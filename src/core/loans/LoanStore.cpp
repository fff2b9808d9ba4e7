/*
 * Keeps the loan register kashibo in step with two values derived from it: the kashidashiF flag on
 * BOOK and the count mihenkyakuSU on name. Methods that write register rows open a Transaction,
 * lock the register, change the rows and then bring the derived values up to date before commit().
 * lend(), close() and forgetBooks() adjust the count by steps, while the row editor's methods have
 * resync() count it afresh. A return before commit() leaves the rest to the Transaction's
 * destructor, which rolls back. The look-ups take no locks, so their answer may be out of date by
 * the time it is used.
 */
#include "core/loans/LoanStore.h"

#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/Transaction.h"
#include "core/loans/ReservationStore.h"
#include "core/loans/TableLock.h"

namespace soramiru {

// A loan is open while its kashidashiF is '1'; closing it writes ''. The table name in front is
// needed because BOOK has a kashidashiF as well, and the joined selects would find the bare name
// ambiguous.
QString openLoanSql(const QString &table)
{
    return table + QStringLiteral(".kashidashiF = '1'");
}

namespace {

// The stored form: twelve characters, without the check digit.
QString storedIsbn(const QString &isbn)
{
    // Trimmed before cutting, so leading blanks do not use up places: " 9781234567897" becomes
    // 978123456789. A shorter text is kept whole.
    return isbn.trimmed().left(12);
}

}  // namespace

// The register comes first, then the reservations. Methods that touch both go through here so that
// the order stays the same; the reverse order elsewhere could leave two desks waiting for each
// other.
void LoanStore::lockForWrite()
{
    lockRegister();
    ReservationStore::lock(db_);
}

void LoanStore::lockRegister()
{
    lockTable(db_, QStringLiteral("kashibo"));
}

// Lends all the books or none. If the third of three is refused, the answer carries that book's id
// and the two loans already written are rolled back. beforeEach runs inside the transaction,
// before the book is read.
LendResult LoanStore::lend(const QString &nameId, const QList<qint64> &books, const QDate &lentOn, const QDate &due,
                           const std::function<void(qint64)> &beforeEach)
{
    if (books.isEmpty())
        return {LendResult::NoBooks, 0};
    Transaction t(db_);
    lockForWrite();
    const QString rowLock = db_.dialect().rowLockClause();
    // The patron's row is locked before any book, the order that close() and resync() also keep.
    Query who(db_, QStringLiteral("SELECT seito_No FROM name WHERE NAME_ID = :PM1") + rowLock);
    who.bind(QStringLiteral("PM1"), nameId).exec();
    if (!who.next())
        return {LendResult::NoPatron, 0};
    // Copied into each loan row, so the register holds the number the patron had at the time of
    // lending, even if the name row changes later.
    const QString seitoNo = who.text(QStringLiteral("seito_No"));
    who.finish();
    // Kept prepared: a loan of five books runs each of these five times.
    const auto book = db_.cachedQuery(QStringLiteral("SELECT ISBN, kashidashiF FROM BOOK WHERE BOOK_ID = :PM1") + rowLock);
    const auto open = db_.cachedQuery(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE BOOK_ID = :PM1 AND ") + openLoanSql());
    const auto insert = db_.cachedQuery(QStringLiteral(
        "INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashidashibi, henkyakuyotei, kashidashiF, henkyakubi, ISBN_ID) "
        "VALUES (:PM1, :PM2, :PM3, :PM4, :PM5, '1', NULL, :PM6)"));
    const auto mark = db_.cachedQuery(QStringLiteral("UPDATE BOOK SET kashidashiF = TRUE WHERE BOOK_ID = :PM1"));
    ReservationStore reservations(db_);
    for (const qint64 id : books) {
        if (beforeEach)
            beforeEach(id);
        // The book may have been lent by another desk since it was scanned:
        // the row lock (PostgreSQL) or the write lock (SQLite) makes this
        // read the last word.
        book->bind(QStringLiteral("PM1"), id).exec();
        if (!book->next())
            return {LendResult::BookGone, id};
        // The fields are read before finish(), which gives up the answer they come from.
        const bool flagged = book->flag(QStringLiteral("kashidashiF"));
        const QString isbn = storedIsbn(book->text(QStringLiteral("ISBN")));
        book->finish();
        const bool registered = open->bind(QStringLiteral("PM1"), id).scalar().toLongLong() > 0;
        open->finish();
        // The flag is tested first. FlagDrift is therefore left for one case: the register has an
        // open loan although the book's flag is clear.
        if (flagged)
            return {LendResult::LentMeanwhile, id};
        if (registered)
            return {LendResult::FlagDrift, id};
        insert->bind(QStringLiteral("PM1"), id)
            .bind(QStringLiteral("PM2"), nameId)
            .bind(QStringLiteral("PM3"), seitoNo)
            .bind(QStringLiteral("PM4"), lentOn)
            .bind(QStringLiteral("PM5"), due)
            .bind(QStringLiteral("PM6"), isbn)
            .exec();
        // Set inside the loop, so an id that occurs twice in the list finds its own flag on the
        // second pass and the whole loan is refused as LentMeanwhile.
        mark->bind(QStringLiteral("PM1"), id).exec();
        reservations.endForLoan(id, isbn, nameId);
    }
    ReadingRecord(db_).recordLoansOf(nameId, reading_);
    // Every book in the list has added exactly one row by now, since any refusal has already
    // returned, so the size of the list is the right step. A missing count is taken as 0: three
    // books make it 3.
    Query(db_, QStringLiteral("UPDATE name SET mihenkyakuSU = COALESCE(mihenkyakuSU, 0) + :PM1 WHERE NAME_ID = :PM2"))
        .bind(QStringLiteral("PM1"), qint64(books.size()))
        .bind(QStringLiteral("PM2"), nameId)
        .exec();
    t.commit();
    return {LendResult::Lent, 0};
}

// Ends the open loan that was lent first, and answers nullopt when the book has none. Return keeps
// the row with its return date; Cancel deletes it, as if the book had never been lent.
std::optional<ClosedLoan> LoanStore::close(qint64 bookId, const QDate &on, CloseHow how)
{
    Transaction t(db_);
    lockRegister();
    Query loan(db_, QStringLiteral("SELECT LOAN_ID, NAME_ID, kashidashibi FROM kashibo WHERE BOOK_ID = :PM1 AND %1 "
                                   "ORDER BY kashidashibi, LOAN_ID LIMIT 1")
                        .arg(openLoanSql())
                        + db_.dialect().rowLockClause());
    loan.bind(QStringLiteral("PM1"), bookId).exec();
    if (!loan.next())
        return std::nullopt;
    ClosedLoan closed{bookId, loan.text(QStringLiteral("NAME_ID")), loan.date(QStringLiteral("kashidashibi"))};
    const qint64 key = loan.integer(QStringLiteral("LOAN_ID"));
    loan.finish();
    // Only the row found: a book with two open rows (carried over from older
    // systems) is returned one loan, and one borrower, at a time.
    Query write(db_, how == CloseHow::Cancel ? QStringLiteral("DELETE FROM kashibo WHERE LOAN_ID = :KEY")
                                             : QStringLiteral("UPDATE kashibo SET kashidashiF = '', henkyakubi = :PM1 "
                                                              "WHERE LOAN_ID = :KEY"));
    // The DELETE has no :PM1, so the date is bound for a return only.
    if (how == CloseHow::Return)
        write.bind(QStringLiteral("PM1"), on);
    write.bind(QStringLiteral("KEY"), key).exec();
    // The row was read and locked in this transaction, so one row must match. Throwing here rolls
    // everything back before the count and the flag are touched.
    if (write.rowsAffected() != 1)
        throw DbError(QStringLiteral("the loan row moved while it was locked"));
    if (how == CloseHow::Cancel)
        ReadingRecord(db_).forgetLoan(key);
    // Lowered by one but never below 0: 3 becomes 2, while 0 and NULL both give 0.
    Query(db_, QStringLiteral("UPDATE name SET mihenkyakuSU = CASE WHEN COALESCE(mihenkyakuSU, 0) > 0 "
                              "THEN mihenkyakuSU - 1 ELSE 0 END WHERE NAME_ID = :PM1"))
        .bind(QStringLiteral("PM1"), closed.nameId)
        .exec();
    // Whether another open loan keeps the book lent is judged once the book
    // is ours (see lockRows).
    lockRows(db_, QStringLiteral("BOOK"), QStringLiteral("BOOK_ID = :PM1"), {bookId});
    // The flag is worked out from the rows that remain. With two open rows, the first return
    // leaves it TRUE and the second makes it FALSE.
    Query(db_, QStringLiteral("UPDATE BOOK SET kashidashiF = CASE WHEN EXISTS (SELECT 1 FROM kashibo WHERE "
                              "kashibo.BOOK_ID = :PM1 AND %1) THEN TRUE ELSE FALSE END WHERE BOOK_ID = :PM2")
                   .arg(openLoanSql()))
        .bind(QStringLiteral("PM1"), bookId)
        .bind(QStringLiteral("PM2"), bookId)
        .exec();
    t.commit();
    return closed;
}

// Asks the register, not the flag on BOOK, so the answer holds even where the two disagree.
bool LoanStore::isOpen(qint64 bookId)
{
    const auto q = db_.cachedQuery(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE BOOK_ID = :PM1 AND ") + openLoanSql());
    const bool open = q->bind(QStringLiteral("PM1"), bookId).scalar().toLongLong() > 0;
    q->finish();
    return open;
}

namespace {

// Builds the select whose column aliases readLoans() looks up. The left joins keep a loan whose
// book or patron row is gone, with those columns NULL. The condition is joined on with AND, so one
// that contains OR needs its own brackets; condition and order are spliced in as SQL, and values
// belong in parameters.
QString openLoanSelect(const QString &where, const QString &order)
{
    return QStringLiteral("SELECT kashibo.BOOK_ID AS book_id, kashibo.NAME_ID AS name_id, kashibo.seitoNo AS seito, "
                          "kashibo.kashidashibi AS lent, kashibo.henkyakuyotei AS due, BOOK.syomei2 AS title, "
                          "name.seito_No AS p_seito, name.NAME AS p_name FROM kashibo "
                          "LEFT JOIN BOOK ON kashibo.BOOK_ID = BOOK.BOOK_ID "
                          "LEFT JOIN name ON kashibo.NAME_ID = name.NAME_ID WHERE ")
           + openLoanSql() + QStringLiteral(" AND ") + where + QStringLiteral(" ORDER BY ") + order;
}

// The values are listed in the order of OpenLoan's members, so a change to that struct has to be
// matched here. The query must already have been executed.
std::vector<OpenLoan> readLoans(Query &q)
{
    std::vector<OpenLoan> out;
    while (q.next())
        out.push_back({q.integer(QStringLiteral("book_id")), q.text(QStringLiteral("name_id")),
                       q.text(QStringLiteral("seito")), q.date(QStringLiteral("lent")), q.date(QStringLiteral("due")),
                       q.text(QStringLiteral("title")), q.text(QStringLiteral("p_seito")),
                       q.text(QStringLiteral("p_name"))});
    return out;
}

}  // namespace

std::optional<OpenLoan> LoanStore::openLoanOf(qint64 bookId)
{
    // Sorted by loan date, so of two open rows the one lent first is returned, as close() would
    // choose it.
    Query q(db_, openLoanSelect(QStringLiteral("kashibo.BOOK_ID = :PM1"), QStringLiteral("kashibo.kashidashibi")));
    q.bind(QStringLiteral("PM1"), bookId).exec();
    auto all = readLoans(q);
    if (all.empty())
        return std::nullopt;
    return all.front();
}

std::vector<OpenLoan> LoanStore::openLoansOfPatron(const QString &nameId)
{
    Query q(db_, openLoanSelect(QStringLiteral("kashibo.NAME_ID = :PM1"), QStringLiteral("kashibo.BOOK_ID")));
    q.bind(QStringLiteral("PM1"), nameId).exec();
    return readLoans(q);
}

// Matches the ISBN held in the register, for which lend() stores twelve characters; a
// thirteen-digit number would not find those loans. Loans whose patron no longer exists are left
// out.
std::vector<OpenLoan> LoanStore::openLoansOfIsbn(const QString &isbn12)
{
    Query q(db_, openLoanSelect(QStringLiteral("kashibo.ISBN_ID = :PM1 AND name.NAME_ID IS NOT NULL"),
                                QStringLiteral("name.seito_No, kashibo.BOOK_ID")));
    q.bind(QStringLiteral("PM1"), isbn12).exec();
    return readLoans(q);
}

namespace {

// Lists n ids starting at index at: {4, 7, 9} with at 1 and n 2 gives (7,9). n must be at least 1
// and stay within the list, which the loop in forgetBooks() sees to.
QString inList(const QList<qint64> &ids, int at, int n)
{
    QStringList parts;
    for (int i = 0; i < n; ++i)
        parts << QString::number(ids[at + i]);  // numbers, never operator text
    return u'(' + parts.join(u',') + u')';
}

// Bounds the length of one IN list: 1200 books are handled as 500, 500 and 200.
constexpr int kBatch = 500;

}  // namespace

// Closes every open loan of the given books as returned on the given day, and tells how many that
// were. The BOOK rows are locked but not changed here.
qint64 LoanStore::forgetBooks(const QList<qint64> &ids, const QDate &on)
{
    Transaction t(db_);
    lockForWrite();
    qint64 closed = 0;
    for (int at = 0; at < ids.size(); at += kBatch) {
        const QString in = inList(ids, at, int(std::min<qsizetype>(kBatch, ids.size() - at)));
        // The books first: a desk lending one of them holds it, and its loan
        // is read below once committed; a desk that comes later finds the
        // book gone (see lockRows).
        lockRows(db_, QStringLiteral("BOOK"), QStringLiteral("BOOK_ID IN ") + in);
        QList<std::pair<QString, qint64>> borrowers;
        {
            // Counted per borrower before the rows are closed, because afterwards they no longer
            // pass the open test. The inner block ends this query before the updates begin.
            Query q(db_, QStringLiteral("SELECT NAME_ID, COUNT(*) FROM kashibo WHERE ") + openLoanSql()
                             + QStringLiteral(" AND BOOK_ID IN ") + in + QStringLiteral(" GROUP BY NAME_ID"));
            q.exec();
            while (q.next())
                borrowers.append({q.value(0).toString(), q.value(1).toLongLong()});
        }
        Query lower(db_, QStringLiteral("UPDATE name SET mihenkyakuSU = CASE WHEN COALESCE(mihenkyakuSU, 0) > :PM2 "
                                        "THEN COALESCE(mihenkyakuSU, 0) - :PM3 ELSE 0 END WHERE NAME_ID = :PM1"));
        // PM2 and PM3 both carry the number of loans being closed. A count of 5 with 2 closed
        // becomes 3; a count of 1 with 2 closed stops at 0.
        for (const auto &[nameId, count] : borrowers)
            lower.bind(QStringLiteral("PM1"), nameId).bind(QStringLiteral("PM2"), count).bind(QStringLiteral("PM3"), count).exec();
        // Restricted to open rows, so loans returned earlier keep their own return date.
        Query closing(db_, QStringLiteral("UPDATE kashibo SET kashidashiF = '', henkyakubi = :PM1 WHERE ") + openLoanSql()
                               + QStringLiteral(" AND BOOK_ID IN ") + in);
        closing.bind(QStringLiteral("PM1"), on).exec();
        closed += closing.rowsAffected();
    }
    ReservationStore(db_).forgetBooks(ids);
    t.commit();
    return closed;
}

// Moves all register rows of one book to another, returned ones included, so the history goes
// along with the open loans.
void LoanStore::carryBook(qint64 from, qint64 to)
{
    if (from == to)
        return;
    Transaction t(db_);
    lockForWrite();
    Query(db_, QStringLiteral("UPDATE kashibo SET BOOK_ID = :PM1 WHERE BOOK_ID = :PM2"))
        .bind(QStringLiteral("PM1"), to)
        .bind(QStringLiteral("PM2"), from)
        .exec();
    ReservationStore(db_).carryBook(from, to);
    // No patrons are passed: the rows keep their NAME_ID, so nobody's count changes.
    resync({to}, {});
    t.commit();
}

// The condition is SQL text that must use both :PM1 and :PM2. A NULL kashidashiF counts as
// returned, just as '' does, since bindField() stores a blank as NULL. Open rows are not matched,
// so neither flags nor counts need a resync.
qint64 LoanStore::removeReturned(const QString &condition, const QVariant &from, const QVariant &to)
{
    Transaction t(db_);
    lockRegister();
    Query q(db_, QStringLiteral("DELETE FROM kashibo WHERE COALESCE(kashidashiF, '') = '' AND ") + condition);
    q.bind(QStringLiteral("PM1"), from).bind(QStringLiteral("PM2"), to).exec();
    const qint64 n = q.rowsAffected();
    t.commit();
    return n;
}

// Both days are included. A row without a return date fails the comparison and stays.
qint64 LoanStore::removeReturnedBetween(const QDate &from, const QDate &to)
{
    return removeReturned(QStringLiteral("henkyakubi >= :PM1 AND henkyakubi <= :PM2"), from, to);
}

// Both ends are included. The numbers are compared as text, so 10 comes before 9 unless they are
// written to the same width.
qint64 LoanStore::removeReturnedOfNumbers(const QString &from, const QString &to)
{
    return removeReturned(QStringLiteral("seitoNo >= :PM1 AND seitoNo <= :PM2"), from, to);
}

// The fields the row editor may write. They go into statements both as column names and as
// parameter names, and this list is what keeps other names out. LOAN_ID is absent, so a row's key
// cannot be edited.
const QStringList &LoanStore::rowFields()
{
    static const QStringList f{QStringLiteral("seitoNo"),      QStringLiteral("NAME_ID"),
                               QStringLiteral("BOOK_ID"),      QStringLiteral("kashidashiF"),
                               QStringLiteral("kashidashibi"), QStringLiteral("henkyakuyotei"),
                               QStringLiteral("henkyakubi"),   QStringLiteral("ISBN_ID")};
    return f;
}

namespace {

bool isDateField(const QString &f)
{
    return f == u"kashidashibi" || f == u"henkyakuyotei" || f == u"henkyakubi";
}

// The limits bindField() cuts to. Any name not listed gets 15, so a new text field needs a line of
// its own; dates and BOOK_ID are dealt with before this is asked.
int textBytes(const QString &f)
{
    if (f == u"seitoNo")
        return 5;
    if (f == u"NAME_ID")
        return 6;
    if (f == u"kashidashiF")
        return 1;
    return 15;  // ISBN_ID
}

// Empty and missing are the same; a date compares as a date.
QString comparable(const QString &field, const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return {};
    if (isDateField(field))
        return value::toDate(v).toString(Qt::ISODate);
    // Goes through a number so that 12 and the text "0012" compare equal.
    if (field == u"BOOK_ID")
        return v.toString().trimmed().isEmpty() ? QString() : QString::number(v.toLongLong());
    return v.toString().trimmed();
}

bool blank(const QVariant &v)
{
    return v.isNull() || !v.isValid() || v.toString().trimmed().isEmpty();
}

// Binds a value in the type its column needs. A blank, which includes text of spaces only, is
// stored as NULL and not as an empty text.
void bindField(Query &q, const QString &holder, const QString &field, const QVariant &v)
{
    if (blank(v))
        q.bind(holder, QVariant());
    else if (isDateField(field))
        q.bind(holder, value::toDate(v));
    else if (field == u"BOOK_ID")
        q.bind(holder, v.toLongLong());
    else
        q.bindText(holder, v.toString().trimmed(), textBytes(field));
}

}  // namespace

// Adds a row by hand. Book and patron are required; other fields may be absent and are then left
// out of the INSERT. Names outside rowFields() are ignored here, whereas changeRow() throws on
// them.
LoanStore::RowEdit LoanStore::addRow(const QVariantMap &fields, qint64 *key)
{
    if (blank(fields.value(QStringLiteral("BOOK_ID"))) || blank(fields.value(QStringLiteral("NAME_ID"))))
        return RowEdit::Incomplete;
    QStringList names, holders;
    for (const QString &f : rowFields())
        if (fields.contains(f)) {
            names << f;
            holders << u':' + f;
        }
    Transaction t(db_);
    lockRegister();
    // The key of this row, not the highest one: another workstation may add
    // a row meanwhile.
    Query q(db_, QStringLiteral("INSERT INTO kashibo (%1) VALUES (%2) RETURNING LOAN_ID")
                     .arg(names.join(u','), holders.join(u',')));
    for (const QString &f : names)
        bindField(q, f, f, fields.value(f));
    q.exec();
    // RETURNING makes the INSERT answer with a row, so the key is fetched like the result of a
    // select.
    if (!q.next())
        throw DbError(QStringLiteral("the new register row gave no key"));
    if (key)
        *key = q.value(0).toLongLong();
    q.finish();
    // Runs after the INSERT so that the new row is counted. If it was entered as already returned,
    // it changes neither the flag nor the count.
    resync({fields.value(QStringLiteral("BOOK_ID")).toLongLong()}, {fields.value(QStringLiteral("NAME_ID")).toString().trimmed()});
    t.commit();
    return RowEdit::Done;
}

namespace {

// The row as it is now, locked until the transaction ends; empty when gone.
std::optional<QVariantMap> lockedRow(Database &db, qint64 key)
{
    Query q(db, QStringLiteral("SELECT ") + LoanStore::rowFields().join(u',')
                    + QStringLiteral(" FROM kashibo WHERE LOAN_ID = :KEY") + db.dialect().rowLockClause());
    q.bind(QStringLiteral("KEY"), key).exec();
    if (!q.next())
        return std::nullopt;
    QVariantMap row;
    // Stored under the spelling of rowFields(), which is how sameAsShown() looks the values up.
    for (const QString &f : LoanStore::rowFields())
        row.insert(f, q.value(f));
    return row;
}

// Compares only the fields present in shown, so an empty map accepts any row. Both sides pass
// through comparable(), so a difference in form alone, such as NULL against '', is no change.
bool sameAsShown(const QVariantMap &now, const QVariantMap &shown)
{
    for (auto it = shown.cbegin(); it != shown.cend(); ++it)
        if (comparable(it.key(), now.value(it.key())) != comparable(it.key(), it.value()))
            return false;
    return true;
}

}  // namespace

// Writes only if the row still is what the editor displayed. If the screen showed seitoNo 12 and
// another desk has made it 15, the answer is Changed and nothing is written. A row deleted
// meanwhile gives the same answer.
LoanStore::RowEdit LoanStore::changeRow(qint64 key, const QVariantMap &shown, const QVariantMap &changes)
{
    QStringList sets;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        // The keys become part of the SQL text, so an unknown one is refused before the
        // transaction starts. The match is case-sensitive.
        if (!rowFields().contains(it.key()))
            throw DbError(QStringLiteral("kashibo.%1 is not the editor's to write").arg(it.key()));
        sets << it.key() + QStringLiteral(" = :") + it.key();
    }
    Transaction t(db_);
    lockRegister();
    const auto now = lockedRow(db_, key);
    if (!now || !sameAsShown(*now, shown))
        return RowEdit::Changed;
    if (sets.isEmpty())
        return RowEdit::Done;
    Query q(db_, QStringLiteral("UPDATE kashibo SET %1 WHERE LOAN_ID = :KEY").arg(sets.join(u',')));
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        bindField(q, it.key(), it.key(), it.value());
    q.bind(QStringLiteral("KEY"), key).exec();
    // Both the old and the new owner need correcting. When a loan moves from book 7 to book 9, 7
    // may become free and 9 becomes lent; the same holds for the two patrons' counts.
    QList<qint64> books{now->value(QStringLiteral("BOOK_ID")).toLongLong()};
    QStringList patrons{now->value(QStringLiteral("NAME_ID")).toString()};
    if (!blank(changes.value(QStringLiteral("BOOK_ID"))))
        books << changes.value(QStringLiteral("BOOK_ID")).toLongLong();
    if (!blank(changes.value(QStringLiteral("NAME_ID"))))
        patrons << changes.value(QStringLiteral("NAME_ID")).toString().trimmed();
    resync(books, patrons);
    t.commit();
    return RowEdit::Done;
}

// Removes the row, open or returned, under the same check against the displayed values as
// changeRow(). The resync follows the DELETE so that the row no longer counts.
LoanStore::RowEdit LoanStore::removeRow(qint64 key, const QVariantMap &shown)
{
    Transaction t(db_);
    lockRegister();
    const auto now = lockedRow(db_, key);
    if (!now || !sameAsShown(*now, shown))
        return RowEdit::Changed;
    Query(db_, QStringLiteral("DELETE FROM kashibo WHERE LOAN_ID = :KEY")).bind(QStringLiteral("KEY"), key).exec();
    resync({now->value(QStringLiteral("BOOK_ID")).toLongLong()}, {now->value(QStringLiteral("NAME_ID")).toString()});
    t.commit();
    return RowEdit::Done;
}

// Replaces missing counts only; a count that is present is left alone even if it disagrees with
// the register.
void LoanStore::tidyCounts()
{
    db_.exec(QStringLiteral("UPDATE name SET mihenkyakuSU = 0 WHERE mihenkyakuSU IS NULL"));
}

// Works the values out from the register instead of adding or subtracting, so a count that had
// drifted is put right as well. Call it after the register rows are written and inside the same
// transaction, which holds the row locks until its end. An id listed twice just gets the same
// result again.
void LoanStore::resync(const QList<qint64> &bookIds, const QStringList &nameIds)
{
    // Each row is locked before its value is counted, so a loan or return
    // another desk commits meanwhile is counted (see lockRows). Patrons
    // before books, in the order the desk takes them.
    Query count(db_, QStringLiteral("UPDATE name SET mihenkyakuSU = (SELECT COUNT(*) FROM kashibo WHERE "
                                    "kashibo.NAME_ID = :PM1 AND %1) WHERE NAME_ID = :PM2")
                         .arg(openLoanSql()));
    for (const QString &id : nameIds) {
        lockRows(db_, QStringLiteral("name"), QStringLiteral("NAME_ID = :PM1"), {id});
        count.bind(QStringLiteral("PM1"), id).bind(QStringLiteral("PM2"), id).exec();
    }
    Query book(db_, QStringLiteral("UPDATE BOOK SET kashidashiF = CASE WHEN EXISTS (SELECT 1 FROM kashibo WHERE "
                                   "kashibo.BOOK_ID = :PM1 AND %1) THEN TRUE ELSE FALSE END WHERE BOOK_ID = :PM2")
                        .arg(openLoanSql()));
    for (const qint64 id : bookIds) {
        lockRows(db_, QStringLiteral("BOOK"), QStringLiteral("BOOK_ID = :PM1"), {id});
        book.bind(QStringLiteral("PM1"), id).bind(QStringLiteral("PM2"), id).exec();
    }
}

}  // namespace soramiru
