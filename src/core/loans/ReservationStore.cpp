/*
 * Writes the reservations in yoyaku and keeps BOOK.yoyakuF in step with them. reserve, remove and
 * removeOfNumbers open their own transaction and take the table lock before touching rows;
 * endForLoan, forgetBooks and carryBook do neither and count on the caller's transaction. Where
 * rows are deleted or moved, recomputeFlag runs afterwards, because it derives the flag from the
 * rows then present. forgetBooks alone leaves the flags, as its books are being deleted too.
 */
#include "core/loans/ReservationStore.h"

#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/Transaction.h"
#include "core/loans/TableLock.h"

#include <set>

namespace soramiru {

namespace {

// The stored form: twelve characters, without the check digit.
QString stored(const QString &isbn)
{
    // Trimming comes first so that blanks do not use up the twelve places: " 9784000000017 "
    // becomes 978400000001. A shorter text comes back whole.
    return isbn.trimmed().left(12);
}

}  // namespace

void ReservationStore::lock(Database &db, bool exclusiveOfWriters)
{
    lockTable(db, QStringLiteral("yoyaku"), exclusiveOfWriters);
}

void ReservationStore::recomputeFlag(qint64 bookId)
{
    // The book first: a reservation being made holds it, and is seen here
    // once committed (see lockRows).
    lockRows(db_, QStringLiteral("BOOK"), QStringLiteral("BOOK_ID = :PM1"), {bookId});
    // Derived from the rows rather than simply cleared: when one of two reservations of a copy
    // goes, the flag stays true. It must stay a separate statement after lockRows, or it could
    // miss a reservation committed during the wait.
    const auto q = db_.cachedQuery(QStringLiteral(
        "UPDATE BOOK SET yoyakuF = CASE WHEN EXISTS (SELECT 1 FROM yoyaku WHERE yoyaku.Book_ID = :PM1) "
        "THEN TRUE ELSE FALSE END WHERE BOOK_ID = :PM2"));
    q->bind(QStringLiteral("PM1"), bookId).bind(QStringLiteral("PM2"), bookId).exec();
}

ReservationStore::Result ReservationStore::reserve(qint64 bookId, const ReservingPatron &patron,
                                                   std::optional<QString> isbn, bool refuseDuplicate,
                                                   const QDateTime &now, const std::function<void()> &beforeCommit)
{
    // The transaction lives inside the try block, so it is already gone when a handler runs.
    // Failed therefore means that the commit was not completed normally.
    try {
        Transaction t(db_);
        lock(db_);
        // Locking the copy first keeps two workstations from taking one number.
        Query book(db_, QStringLiteral("SELECT ISBN FROM BOOK WHERE BOOK_ID = :PM1") + db_.dialect().rowLockClause());
        book.bind(QStringLiteral("PM1"), bookId).exec();
        const bool found = book.next();
        if (refuseDuplicate) {
            Query dup(db_, QStringLiteral("SELECT COUNT(*) FROM yoyaku WHERE Book_ID = :PM1 AND Name_ID = :PM2"));
            dup.bind(QStringLiteral("PM1"), bookId).bind(QStringLiteral("PM2"), patron.nameId);
            // Checked under the copy's row lock, so a second reservation by the same patron from
            // another workstation is either committed and counted here, or still waiting for the
            // lock.
            if (dup.scalar().toLongLong() > 0)
                return Result::AlreadyReserved;
        }
        // A passed isbn wins, even an empty one; otherwise the copy's own is used. found guards
        // the read, as there is no row to take a text from when the book is missing.
        const QString recorded = isbn ? stored(*isbn) : (found ? stored(book.text(QStringLiteral("ISBN"))) : QString());
        Query top(db_, QStringLiteral("SELECT MAX(yoyaku_No) FROM yoyaku WHERE Book_ID = :PM1"));
        // MAX over no rows is NULL, which reads as 0, so the first reservation gets 1. With 1 and
        // 3 present the next is 4: gaps are not filled, and the order of the queue holds.
        const qint64 number = top.bind(QStringLiteral("PM1"), bookId).scalar().toLongLong() + 1;
        Query(db_, QStringLiteral("INSERT INTO yoyaku (Book_ID, yoyaku_No, Name_ID, Seito_No, Name, yoyakubi, "
                                  "yoyakuDTime, ISBN_ID) VALUES (:PM1, :PM2, :PM3, :PM4, :PM5, :PM6, :PM7, :PM8)"))
            .bind(QStringLiteral("PM1"), bookId)
            .bind(QStringLiteral("PM2"), number)
            .bind(QStringLiteral("PM3"), patron.nameId)
            .bind(QStringLiteral("PM4"), patron.seitoNo)
            .bindText(QStringLiteral("PM5"), patron.name, 20)
            .bind(QStringLiteral("PM6"), now.date())
            .bind(QStringLiteral("PM7"), now)
            .bind(QStringLiteral("PM8"), recorded)
            .exec();
        // No recompute is needed: the row just inserted proves the flag true, and this transaction
        // already holds the copy's row.
        Query(db_, QStringLiteral("UPDATE BOOK SET yoyakuF = TRUE WHERE BOOK_ID = :PM1"))
            .bind(QStringLiteral("PM1"), bookId)
            .exec();
        // An empty function must not be called, as that throws. A DbError thrown by the callback
        // ends as Failed, like one from the statements above.
        if (beforeCommit)
            beforeCommit();
        t.commit();
    } catch (const ConnectionLost &) {
        // Handled ahead of DbError so that a lost connection reaches the caller instead of turning
        // into Failed.
        throw;  // told as such; the next entry connects again
    } catch (const DbError &) {
        return Result::Failed;
    }
    return Result::Done;
}

void ReservationStore::setMemo(qint64 bookId, int number, const QString &memo)
{
    // Copy and number together pick the reservation. If it is gone, no row changes and the caller
    // is not told. The flag is left alone, since a memo adds or removes no reservation.
    Query(db_, QStringLiteral("UPDATE yoyaku SET Memo = :PM1 WHERE Book_ID = :PM2 AND yoyaku_No = :PM3"))
        .bindText(QStringLiteral("PM1"), memo, 40)
        .bind(QStringLiteral("PM2"), bookId)
        .bind(QStringLiteral("PM3"), number)
        .exec();
}

void ReservationStore::remove(qint64 bookId, const QString &nameId)
{
    Transaction t(db_);
    lock(db_);
    Query(db_, QStringLiteral("DELETE FROM yoyaku WHERE Book_ID = :PM1 AND Name_ID = :PM2"))
        .bind(QStringLiteral("PM1"), bookId)
        .bind(QStringLiteral("PM2"), nameId)
        .exec();
    // After the delete, so that EXISTS no longer sees the patron's rows; other patrons'
    // reservations keep the flag true.
    recomputeFlag(bookId);
    t.commit();
}

void ReservationStore::refreshPatrons()
{
    // Without the final EXISTS, both subqueries would give NULL for a patron with no name row and
    // wipe the number and name kept in the reservation.
    Query(db_, QStringLiteral("UPDATE yoyaku SET "
                              "Seito_No = (SELECT name.seito_No FROM name WHERE name.NAME_ID = yoyaku.Name_ID), "
                              "Name = (SELECT name.NAME FROM name WHERE name.NAME_ID = yoyaku.Name_ID) "
                              "WHERE EXISTS (SELECT 1 FROM name WHERE name.NAME_ID = yoyaku.Name_ID)"))
        .exec();
}

qint64 ReservationStore::removeOfNumbers(const QString &from, const QString &to)
{
    Transaction t(db_);
    lock(db_);
    // The copies of exactly the rows deleted, not of those read before: a
    // reservation made in between is deleted too, and its copy's flag follows.
    Query del(db_, QStringLiteral("DELETE FROM yoyaku WHERE Seito_No >= :PM1 AND Seito_No <= :PM2 RETURNING Book_ID"));
    // Both ends belong to the range.
    del.bind(QStringLiteral("PM1"), from).bind(QStringLiteral("PM2"), to).exec();
    qint64 n = 0;
    // n counts reservations, the set counts copies: three reservations on two copies return 3 and
    // recompute two flags. The set's ascending order also means that two such runs lock the BOOK
    // rows in the same order, so they do not block each other crosswise.
    std::set<qint64> copies;
    while (del.next()) {
        ++n;
        copies.insert(del.value(0).toLongLong());
    }
    del.finish();
    for (const qint64 copy : copies)
        recomputeFlag(copy);
    t.commit();
    return n;
}

void ReservationStore::endForLoan(qint64 bookId, const QString &isbn12, const QString &nameId)
{
    // The copies of exactly the rows deleted (see removeOfNumbers).
    const auto del = db_.cachedQuery(QStringLiteral("DELETE FROM yoyaku WHERE (Book_ID = :PM1 OR "
                                                    "(ISBN_ID <> '' AND ISBN_ID = :PM2)) AND Name_ID = :PM3 "
                                                    "RETURNING Book_ID"));
    // A patron who reserved copy 7 and borrows copy 9 of the same ISBN loses the reservation of 7,
    // and it is 7 whose flag is recomputed. isbn12 must have the twelve-character form that
    // reserve stores. The test for '' keeps an empty isbn12 from ending all the patron's
    // reservations without an ISBN.
    del->bind(QStringLiteral("PM1"), bookId).bind(QStringLiteral("PM2"), isbn12).bind(QStringLiteral("PM3"), nameId).exec();
    std::set<qint64> copies;
    while (del->next())
        copies.insert(del->value(0).toLongLong());
    del->finish();
    for (const qint64 copy : copies)
        recomputeFlag(copy);
}

namespace {

// The caller keeps at + n within the list and n above 0. For ids 4, 8, 15 with at 1 and n 2 the
// result is (8,15).
QString inList(const QList<qint64> &ids, int at, int n)
{
    QStringList parts;
    for (int i = 0; i < n; ++i)
        parts << QString::number(ids[at + i]);  // numbers from the engine, not from an operator
    return u'(' + parts.join(u',') + u')';
}

}  // namespace

void ReservationStore::forgetBooks(const QList<qint64> &ids)
{
    constexpr int kBatch = 500;
    for (int at = 0; at < ids.size(); at += kBatch) {
        // The last batch takes what is left: 1200 ids go as 500, 500 and 200. An empty list runs
        // no statement.
        const int n = int(std::min<qsizetype>(kBatch, ids.size() - at));
        db_.exec(QStringLiteral("DELETE FROM yoyaku WHERE Book_ID IN ") + inList(ids, at, n));
    }
}

void ReservationStore::carryBook(qint64 from, qint64 to)
{
    Query top(db_, QStringLiteral("SELECT COALESCE(MAX(yoyaku_No), 0) FROM yoyaku WHERE Book_ID = :PM1"));
    // Shifting by the highest number keeps the moved rows in order behind those present: if the
    // target has 1 to 3, the moved 1 and 2 become 4 and 5. COALESCE makes the shift 0 for a target
    // without reservations.
    const qint64 offset = top.bind(QStringLiteral("PM1"), to).scalar().toLongLong();
    Query(db_, QStringLiteral("UPDATE yoyaku SET Book_ID = :PM1, yoyaku_No = yoyaku_No + :PM2 WHERE Book_ID = :PM3"))
        .bind(QStringLiteral("PM1"), to)
        .bind(QStringLiteral("PM2"), offset)
        .bind(QStringLiteral("PM3"), from)
        .exec();
    recomputeFlag(to);
}

}  // namespace soramiru
