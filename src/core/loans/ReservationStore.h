#pragma once
// The one writer of the reservations (yoyaku) and of BOOK.yoyakuF, true
// exactly while a reservation carries the book's number. Each write changes
// the flag in its own transaction (or the caller's).

#include "core/db/Database.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace soramiru {

struct ReservingPatron {
    QString nameId;
    QString seitoNo;
    QString name;
};

class ReservationStore {
public:
    explicit ReservationStore(Database &db) : db_(db) {}

    enum class Result { Done, AlreadyReserved, Failed };
    // Appends a reservation of the copy (number = highest of the copy + 1)
    // and flags the copy, in one transaction. isbn: the stored ISBN to
    // record; when nullopt it is taken from the copy. refuseDuplicate: the
    // patron may hold one reservation of the copy only.
    // beforeCommit runs inside the transaction once the reservation is written (tests).
    Result reserve(qint64 bookId, const ReservingPatron &patron, std::optional<QString> isbn, bool refuseDuplicate,
                   const QDateTime &now = QDateTime::currentDateTime(), const std::function<void()> &beforeCommit = {});
    void setMemo(qint64 bookId, int number, const QString &memo);
    // Every reservation of the patron for the copy; the copy's flag follows.
    void remove(qint64 bookId, const QString &nameId);
    // The operational numbers and names of every reservation from the
    // patrons' rows; reservations of patrons no longer registered keep theirs.
    void refreshPatrons();
    // The reservations stored with an operational number in the range (the
    // leavers of the new school year); the flags of their copies follow.
    qint64 removeOfNumbers(const QString &from, const QString &to);

    // Inside a loan's transaction: the patron's reservations of the book
    // number or of its ISBN end; every copy they were made on gets its flag
    // recomputed, the lent one included.
    void endForLoan(qint64 bookId, const QString &isbn12, const QString &nameId);
    // Inside a deletion's transaction: the books' reservations go.
    void forgetBooks(const QList<qint64> &ids);
    // Inside a renumbering's transaction: the reservations move along,
    // numbered after any the new number already carries.
    void carryBook(qint64 from, qint64 to);

    void recomputeFlag(qint64 bookId);

    // The reservations' table lock, taken first by each writing transaction
    // (see TableLock.h).
    static void lock(Database &db, bool exclusiveOfWriters = false);

private:
    Database &db_;
};

}  // namespace soramiru
