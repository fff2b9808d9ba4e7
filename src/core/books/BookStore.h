#pragma once
// The one path for writes to BOOK's own data. Registration, quick
// registration, imports and batch work all go through it, so whatever is
// derived from the catalogue is told about every change inside the same
// transaction as the change itself. The two flags derived from circulation,
// kashidashiF and yoyakuF, are written by LoanStore and ReservationStore
// with the rows they derive from; a deleted book closes its open loans
// (its returned ones stay as history) and takes its reservations with it,
// and a renumbered one carries them along.

#include "core/AppError.h"
#include "core/db/Database.h"

#include <QList>
#include <QVariantMap>

#include <optional>

namespace soramiru {

// A book row: field name (BOOK's spelling, any case on input) to value.
// Empty text and a missing value are the same.
using BookRow = QVariantMap;

// Told of every change to BOOK, inside the transaction that made it; ids of
// inserted, updated and deleted books alike (a renumbered book: both numbers).
class BookChangeListener {
public:
    virtual ~BookChangeListener() = default;
    virtual void booksChanged(Database &db, const QList<qint64> &ids) = 0;
};

// A value that cannot go into its field (letters in a number field).
class BookValueError : public AppError {
public:
    using AppError::AppError;
};

// Why a write of one book did not happen.
enum class BookRefusal { None, NumberTaken, NoSuchBook };

class BookStore {
public:
    explicit BookStore(Database &db) : db_(db) {}

    // Listeners of one database's book changes; removed before that
    // database is closed.
    static void addListener(Database &db, BookChangeListener *listener);
    static void removeListener(Database &db, BookChangeListener *listener);

    std::optional<BookRow> read(qint64 id);
    bool exists(qint64 id);
    qint64 count();
    // The highest book number, or nullopt on an empty catalogue.
    std::optional<qint64> lastNumber();
    qint64 nextNumber() { return lastNumber().value_or(0) + 1; }
    // The book with this stored (twelve-digit) ISBN that has the lowest number.
    std::optional<qint64> findByIsbn(const QString &isbn12);

    // Each of these happens whole or not at all, and a failed one leaves the
    // caller's transaction usable: a single statement needs nothing more on
    // SQLite; on PostgreSQL inside a transaction, or with listeners, it runs
    // in its own Transaction (a savepoint in the caller's). insert and update
    // answer false (nothing written) when the book number is already taken
    // by another book.
    bool insert(const BookRow &row);
    // Inserts row under the next free number and answers it. Another
    // workstation may take that number between reading the last one and the
    // insert: then the next one is tried.
    qint64 insertNext(BookRow row);
    // changes: only the fields to change; a BOOK_ID among them renumbers.
    // Also false when there is no book id (another workstation deleted it);
    // why, when given, tells the two apart.
    bool update(qint64 id, const BookRow &changes, BookRefusal *why = nullptr);
    // Answers whether a row was deleted.
    bool remove(qint64 id);
    // One flag of many books at once (the stock check, the deletion marks):
    // written in batches inside one Transaction. Answers how many books
    // exist among ids; unknown numbers change nothing.
    qint64 setFlag(const QList<qint64> &ids, const QString &field, bool value);
    // Many books at once, in one Transaction; answers how many were deleted
    // (and, in loansClosed, how many open loans were closed with them).
    qint64 removeMany(const QList<qint64> &ids, qint64 *loansClosed = nullptr);
    // Rows left without a number, and null flags read as false.
    void tidy();

    // Bulk changes of the batch windows over the numbers from..to (both
    // included), each one transaction that nests in the caller's; they answer
    // how many books changed. discardedOnly narrows to books with haikiF.
    QList<qint64> idsInRange(qint64 from, qint64 to, bool discardedOnly = false);
    // field := newCode where field = oldCode (a code field such as HKN_ID).
    int replaceCode(const QString &field, const QVariant &oldCode, const QVariant &newCode, qint64 from, qint64 to);
    int removeRange(qint64 from, qint64 to, bool discardedOnly = false);

    // The value a field holds in the engine for a given program value; throws
    // BookValueError for a value that is not of the field's kind.
    static QVariant engineValue(const QString &field, const QVariant &value);

private:
    bool needsOwnTransaction() const;
    void notify(const QList<qint64> &ids);
    Database &db_;
};

// The program values of a row read from the engine (dates as QDate, flags as
// bool, numbers as numbers, null for empty).
BookRow bookRowFromRecord(const class QSqlRecord &record);

}  // namespace soramiru
