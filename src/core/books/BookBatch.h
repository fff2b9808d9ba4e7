#pragma once
// Many new books in few statements, and changes to many, for the imports. The rows go to the
// engine in multi-row INSERTs, every value bound, inside the caller's
// Transaction, with no savepoint per book: a number already taken, or any
// other refusal, fails the statement with DbError, and the caller rolls back
// its whole transaction. So the caller checks the numbers before (an import
// does so in its review, and again inside its transaction).
//
// Whatever follows BOOK follows these rows too: the search's change log is
// written by the engine's triggers row by row, and the BookStore listeners
// hear of every book sent, inside the same transaction.

#include "core/books/BookStore.h"
#include "core/db/DbError.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace soramiru {

// A book converted to the values the engine takes, once.
struct EngineBook {
    qint64 id = 0;
    quint64 fields = 0;            // bit i: BOOK's field i is given
    std::vector<QVariant> values;  // the given fields' values, in BOOK's field order
    // The same book under another number.
    void renumber(qint64 newId);
};

// A queued change whose book another workstation removed meanwhile.
class BookGoneError : public DbError {
public:
    using DbError::DbError;
};

class BookBatchInsert {
public:
    // Throws DbError when no transaction is open on db.
    explicit BookBatchInsert(Database &db);
    // Books added and not yet sent are dropped: the caller is rolling back.
    ~BookBatchInsert() = default;
    BookBatchInsert(const BookBatchInsert &) = delete;
    BookBatchInsert &operator=(const BookBatchInsert &) = delete;

    // The row as the engine will take it; BookValueError when a value cannot
    // go into its field or the number is missing. What BookStore::insert
    // would write: a field not in the row is left empty (NULL).
    static EngineBook convert(const BookRow &row);

    // Queues a book; sends the queue when it is full.
    void add(EngineBook book);
    // Sends what is queued, new books and changes.
    void flush();
    qint64 written() const { return written_; }

    // Overwrites the given fields of the book with its number (the queue is
    // sent first: the book may be one queued). False when there is no such
    // book; nothing is written then.
    bool update(const EngineBook &book);
    // The same, queued: on a server a change a book costs a round trip, so
    // changes go many to a statement. A book found gone when they are sent
    // (by this call, add or flush) throws BookGoneError; the caller rolls
    // back, as some of the queue may be written.
    void queueUpdate(EngineBook book);

private:
    void send(std::size_t from, std::size_t count, quint64 fields);
    void flushInserts();
    void flushUpdates();
    void sendUpdates(std::size_t from, std::size_t count);
    QSqlQuery &updatesStatement(quint64 fields, int rows);
    // A statement prepared once and kept under key; sql makes its text.
    QSqlQuery &kept(std::pair<quint64, int> key, const std::function<QString()> &sql);
    QSqlQuery &statement(quint64 fields, int rows);
    QSqlQuery &updateStatement(quint64 fields);

    Database &db_;
    std::vector<EngineBook> queue_;
    std::vector<EngineBook> updates_;  // all of one field set, each book once
    QSet<qint64> updateIds_;
    QHash<std::pair<quint64, int>, std::shared_ptr<QSqlQuery>> statements_;
    qint64 written_ = 0;
};

namespace books_detail {
// Tells BookStore's listeners of db about ids (defined with them).
void notifyListeners(Database &db, const QList<qint64> &ids);
}  // namespace books_detail

}  // namespace soramiru
