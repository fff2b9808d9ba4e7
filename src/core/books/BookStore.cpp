#include "core/books/BookStore.h"

#include "core/books/BookBatch.h"

#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/Transaction.h"
#include "core/loans/LoanStore.h"
#include "core/schema/Schema.h"
#include "core/text/Cp932.h"

#include <QSqlField>
#include <QSqlRecord>

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace soramiru {
namespace {

// Listeners by the database they listen to: a change on one connection is
// nothing to a listener of another.
std::vector<BookChangeListener *> &listeners(const Database &db)
{
    // Keyed by the address of the Database object. The first lookup makes an empty list, and
    // references into the map stay valid when other databases are added.
    static std::unordered_map<const Database *, std::vector<BookChangeListener *>> all;
    return all[&db];
}

// Turns an unknown name into BookValueError, so the callers can use the reference without a check.
// They put its name, not the caller's string, into the SQL text.
const FieldDef &bookField(const QString &name)
{
    const FieldDef *f = schema::bookField(name);
    if (!f)
        throw BookValueError(QStringLiteral("BOOK has no field ") + name);
    return *f;
}

// A string of nothing but spaces counts as blank, as null does. Zero and false are values and do
// not.
bool isBlank(const QVariant &v)
{
    return v.isNull() || !v.isValid() || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty());
}

// Evens out what the two drivers return: the same field comes back as the same type whichever
// engine holds it. NULL becomes an invalid QVariant, also for a flag, so a reader can still tell
// an unset flag from false.
QVariant readValue(const FieldDef &f, const QVariant &v)
{
    if (v.isNull())
        return {};
    switch (f.type) {
    case FieldType::Integer:
    case FieldType::SmallInt:
    case FieldType::AutoInc:
        return v.toLongLong();
    case FieldType::Float:
    case FieldType::Money:
        return v.toDouble();
    case FieldType::Boolean:
        return value::toFlag(v);
    case FieldType::Date:
        return value::toDate(v);
    case FieldType::Timestamp:
        return value::toDateTime(v);
    default:
        return v.toString();
    }
}

}  // namespace

void BookStore::addListener(Database &db, BookChangeListener *listener)
{
    auto &all = listeners(db);
    // Registering the same listener twice still gets it one call per change.
    if (std::find(all.begin(), all.end(), listener) == all.end())
        all.push_back(listener);
}

void BookStore::removeListener(Database &db, BookChangeListener *listener)
{
    std::erase(listeners(db), listener);
}

// The one conversion on the way into BOOK, shared with the batch writer. A blank becomes NULL,
// except in a flag, where it becomes false. What cannot be converted to a number or a date throws
// BookValueError before any statement runs.
QVariant BookStore::engineValue(const QString &field, const QVariant &v)
{
    const FieldDef &f = bookField(field);
    if (f.type == FieldType::Boolean)
        return isBlank(v) ? QVariant(false) : QVariant(value::toFlag(v));
    if (isBlank(v))
        return {};
    bool ok = true;
    switch (f.type) {
    case FieldType::Integer:
    case FieldType::SmallInt:
    case FieldType::AutoInc: {
        // Text is parsed here because it may have spaces around it; " 42 " gives 42, while "42a"
        // fails. The limits are those of a 32-bit column: 2147483647 passes and 2147483648 is
        // refused.
        const qint64 n = v.typeId() == QMetaType::QString ? v.toString().trimmed().toLongLong(&ok) : v.toLongLong(&ok);
        if (!ok || n > 2147483647LL || n < -2147483648LL)
            throw BookValueError(QStringLiteral("数値として使用できません：") + v.toString());
        return n;
    }
    case FieldType::Float:
    case FieldType::Money: {
        // Thousands separators are taken out first, so "1,234.5" is read as 1234.5. Whole-number
        // fields above do not allow them.
        QString s = v.toString().trimmed();
        s.remove(u',');
        const double d = s.toDouble(&ok);
        if (!ok)
            throw BookValueError(QStringLiteral("数値として使用できません：") + v.toString());
        return d;
    }
    case FieldType::Date: {
        // Text may use slashes and may carry a time: "2024/04/01 10:30" becomes "2024-04-01
        // 10:30", is cut to its first ten characters and read as 2024-04-01. The engine gets ISO
        // text, not a QDate.
        const QDate d = v.typeId() == QMetaType::QDate ? v.toDate()
                        : v.typeId() == QMetaType::QDateTime
                            ? v.toDateTime().date()
                            : QDate::fromString(v.toString().trimmed().replace(u'/', u'-').left(10), Qt::ISODate);
        if (!d.isValid())
            throw BookValueError(QStringLiteral("日付として使用できません：") + v.toString());
        return d.toString(Qt::ISODate);
    }
    case FieldType::Timestamp:
        return value::forEngine(v);
    case FieldType::Text:
        // The size limits bytes in CP932, not characters, so a text of double-byte characters
        // reaches it at half as many. A longer text is cut rather than refused, and a size of 0
        // means no limit.
        return f.size > 0 ? cp932::truncateToBytes(v.toString(), f.size) : v.toString();
    default:
        return v.toString();
    }
}

// Columns the schema does not know are left out, and the keys take the schema's spelling rather
// than the one the driver reports.
BookRow bookRowFromRecord(const QSqlRecord &record)
{
    BookRow row;
    for (int i = 0; i < record.count(); ++i) {
        const FieldDef *f = schema::book().field(record.fieldName(i));
        if (f)
            row.insert(f->name, readValue(*f, record.value(i)));
    }
    return row;
}

std::optional<BookRow> BookStore::read(qint64 id)
{
    Query q(db_, QStringLiteral("SELECT * FROM BOOK WHERE BOOK_ID = :PM1"));
    q.bind(QStringLiteral("PM1"), id).exec();
    if (!q.next())
        return std::nullopt;
    return bookRowFromRecord(q.record());
}

bool BookStore::exists(qint64 id)
{
    const auto q = db_.cachedQuery(QStringLiteral("SELECT COUNT(*) FROM BOOK WHERE BOOK_ID = :PM1"));
    const bool found = q->bind(QStringLiteral("PM1"), id).scalar().toLongLong() > 0;
    // The statement is kept for the next call, so its result is closed once the number has been
    // taken from it.
    q->finish();
    return found;
}

qint64 BookStore::count()
{
    // Kept prepared, as lastNumber: the server is asked once, not three times
    // (prepare, run, let go) on each F2 of the book window.
    const auto q = db_.cachedQuery(QStringLiteral("SELECT COUNT(*) FROM BOOK"));
    const qint64 n = q->scalar().toLongLong();
    q->finish();
    return n;
}

std::optional<qint64> BookStore::lastNumber()
{
    // MAX over the primary key is answered from the index end on both engines.
    const auto q = db_.cachedQuery(QStringLiteral("SELECT MAX(BOOK_ID) FROM BOOK"));
    const QVariant v = q->scalar();
    q->finish();
    // MAX over an empty table still returns a row, holding NULL. That is how "no books" stays
    // apart from a real number.
    if (v.isNull())
        return std::nullopt;
    return v.toLongLong();
}

std::optional<qint64> BookStore::findByIsbn(const QString &isbn12)
{
    // MIN settles on the lowest number when several copies share an ISBN, and gives NULL when none
    // has it.
    Query q(db_, QStringLiteral("SELECT MIN(BOOK_ID) FROM BOOK WHERE ISBN = :PM1"));
    const QVariant v = q.bind(QStringLiteral("PM1"), isbn12).scalar();
    if (v.isNull())
        return std::nullopt;
    return v.toLongLong();
}

// Returns false, with nothing written, when the number is already taken; a missing number or an
// unusable value throws. Fields absent from the row are not named in the statement.
bool BookStore::insert(const BookRow &row)
{
    // Converted ahead of the loop because the number is needed twice: once as a column's value and
    // once in the check that it is free. A row of three fields uses :PM1 to :PM3 for the values
    // and :PM4 for the check.
    const QVariant idValue = engineValue(QStringLiteral("BOOK_ID"), row.value(QStringLiteral("BOOK_ID")));
    if (idValue.isNull())
        throw BookValueError(QStringLiteral("登録番号がありません。"));
    QStringList names, params;
    QVariantList values;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        const FieldDef &f = bookField(it.key());
        names << f.name;
        params << QStringLiteral(":PM%1").arg(params.size() + 1);
        values << engineValue(f.name, it.value());
    }
    // The number check rides in the insert itself: one statement, which
    // writes nothing when the number is taken.
    const QString idParam = QStringLiteral(":PM%1").arg(params.size() + 1);
    std::optional<Transaction> tx;
    if (needsOwnTransaction())
        tx.emplace(db_);
    const auto q = db_.cachedQuery(QStringLiteral("INSERT INTO BOOK (") + names.join(u',') + QStringLiteral(") SELECT ") +
                                   params.join(u',') + QStringLiteral(" WHERE NOT EXISTS (SELECT 1 FROM BOOK WHERE BOOK_ID = ") +
                                   idParam + u')');
    for (int i = 0; i < values.size(); ++i)
        q->bind(params[i], values[i]);
    q->bind(idParam, idValue);
    q->exec();
    // No row written means the number exists. If a transaction was opened here, returning without
    // a commit rolls it back.
    if (q->rowsAffected() < 1)
        return false;
    notify({idValue.toLongLong()});
    if (tx)
        tx->commit();
    return true;
}

// Takes a fresh number and tries again whenever another writer got there first, in either of the
// two ways a collision shows. A failure that leaves the number free is no collision and goes on to
// the caller. The transaction insert may have opened is already unwound when the handler runs, so
// exists can query even inside a caller's PostgreSQL transaction.
qint64 BookStore::insertNext(BookRow row)
{
    // Bounded, so that a fault that is no collision cannot spin for ever.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const qint64 id = nextNumber();
        row.insert(QStringLiteral("BOOK_ID"), id);
        try {
            if (insert(row))
                return id;
        } catch (const DbError &) {
            // On PostgreSQL a concurrent insert of the same number ends in a
            // unique violation rather than in "not inserted".
            if (!exists(id))
                throw;
        }
    }
    throw DbError(QStringLiteral("登録番号を確保できませんでした。"));
}

// Changes only the fields given, and may move the book to another number. On false nothing has
// been changed and why, if passed, tells whether the book is missing or the new number is taken.
bool BookStore::update(qint64 id, const BookRow &changes, BookRefusal *why)
{
    if (why)
        *why = BookRefusal::None;
    QStringList sets;
    QVariantList values;
    std::optional<qint64> newId;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        const FieldDef &f = bookField(it.key());
        const QVariant v = engineValue(f.name, it.value());
        if (f.name == u"BOOK_ID") {
            if (v.isNull())
                throw BookValueError(QStringLiteral("登録番号がありません。"));
            // A form may send the number back unchanged. Dropping it here avoids the lock and the
            // loan work of a renumbering.
            if (v.toLongLong() == id)
                continue;
            newId = v.toLongLong();
        }
        // :PM1 is kept for the book's current number in the WHERE, so the first changed field is
        // :PM2, matching the i + 2 used when binding.
        sets << f.name + QStringLiteral(" = :PM%1").arg(sets.size() + 2);
        values << v;
    }
    // Nothing is left to set, and an UPDATE with an empty SET list would be a syntax error. Only
    // the book's existence decides the answer.
    if (sets.isEmpty()) {
        if (exists(id))
            return true;
        if (why)
            *why = BookRefusal::NoSuchBook;
        return false;
    }
    std::optional<Transaction> tx;
    // A new number touches the loans as well as BOOK, so it needs a transaction even when no
    // listener is registered.
    if (needsOwnTransaction() || newId)
        tx.emplace(db_);
    if (newId) {
        // Before the book's row lock, as every writer of the register does.
        LoanStore(db_).lockForWrite();
        // Looked up here so that a taken number comes back as a refusal rather than as a key
        // violation from the UPDATE.
        if (exists(*newId)) {
            if (why)
                *why = BookRefusal::NumberTaken;
            return false;
        }
    }
    const auto q = db_.cachedQuery(QStringLiteral("UPDATE BOOK SET ") + sets.join(QStringLiteral(", ")) +
                                   QStringLiteral(" WHERE BOOK_ID = :PM1"));
    // The old number finds the row even when BOOK_ID is among the fields set, as WHERE is tested
    // against the row before the change.
    q->bind(QStringLiteral("PM1"), id);
    for (int i = 0; i < values.size(); ++i)
        q->bind(QStringLiteral("PM%1").arg(i + 2), values[i]);
    q->exec();
    if (q->rowsAffected() < 1) {
        // Nothing to change: the transaction, if any, rolls back unused.
        if (why)
            *why = BookRefusal::NoSuchBook;
        return false;
    }
    // After a move from 120 to 125 the listeners hear of both: 120 no longer exists and 125 now
    // does.
    QList<qint64> ids{id};
    if (newId) {
        ids << *newId;
        // The loans and reservations follow the book to its new number.
        LoanStore(db_).carryBook(id, *newId);
    }
    notify(ids);
    if (tx)
        tx->commit();
    return true;
}

bool BookStore::needsOwnTransaction() const
{
    // A listener writes after the row is written, so its failure must undo
    // the row too.
    if (!listeners(db_).empty())
        return true;
    // Otherwise the one write is a single statement, whole or not at all on
    // both engines. On SQLite a failed statement leaves the caller's
    // transaction usable; on PostgreSQL it poisons it, and only a savepoint
    // lets a caller that goes on after a failed book (an import skipping a
    // line) keep the books before it.
    return db_.kind() == EngineKind::PostgreSQL && db_.transactionDepth() > 0;
}

// The loans go first, then the book, in one transaction, so a failed delete brings the loans back.
// Listeners are told only if a row was really deleted.
bool BookStore::remove(qint64 id)
{
    Transaction tx(db_);
    LoanStore(db_).forgetBooks({id});
    Query q(db_, QStringLiteral("DELETE FROM BOOK WHERE BOOK_ID = :PM1"));
    q.bind(QStringLiteral("PM1"), id).exec();
    const bool removed = q.rowsAffected() > 0;
    if (removed)
        notify({id});
    tx.commit();
    return removed;
}

namespace {

// Bound numbers per statement: well under the parameter limits of both engines.
constexpr int kBatch = 500;

// For n = 3 this gives "(:PM1,:PM2,:PM3)". n must be at least 1; the callers' loops never reach it
// with an empty part.
QString inList(int n)
{
    QStringList params;
    for (int i = 0; i < n; ++i)
        params << QStringLiteral(":PM%1").arg(i + 1);
    return u'(' + params.join(u',') + u')';
}

}  // namespace

// Sets one flag on many books and returns how many rows were matched, including those that already
// had the value. Numbers without a book are not an error; they only make the result smaller than
// the list.
qint64 BookStore::setFlag(const QList<qint64> &ids, const QString &field, bool value)
{
    const FieldDef &f = bookField(field);
    if (f.type != FieldType::Boolean)
        throw BookValueError(QStringLiteral("BOOK.") + f.name + QStringLiteral(" is no flag"));
    qint64 found = 0;
    Transaction tx(db_);
    // 1200 numbers go out as 500, 500 and 200. The transaction around the loop makes the parts one
    // change, so a failure in the last undoes the others.
    for (qsizetype at = 0; at < ids.size(); at += kBatch) {
        const QList<qint64> part = ids.mid(at, kBatch);
        Query q(db_, QStringLiteral("UPDATE BOOK SET ") + f.name + (value ? QStringLiteral(" = TRUE") : QStringLiteral(" = FALSE")) +
                         QStringLiteral(" WHERE BOOK_ID IN ") + inList(int(part.size())));
        for (int i = 0; i < part.size(); ++i)
            q.bind(QStringLiteral("PM%1").arg(i + 1), part[i]);
        q.exec();
        found += q.rowsAffected();
    }
    notify(ids);
    tx.commit();
    return found;
}

qint64 BookStore::removeMany(const QList<qint64> &ids, qint64 *loansClosed)
{
    qint64 removed = 0;
    Transaction tx(db_);
    const qint64 loans = LoanStore(db_).forgetBooks(ids);
    if (loansClosed)
        *loansClosed = loans;
    for (qsizetype at = 0; at < ids.size(); at += kBatch) {
        const QList<qint64> part = ids.mid(at, kBatch);
        Query q(db_, QStringLiteral("DELETE FROM BOOK WHERE BOOK_ID IN ") + inList(int(part.size())));
        for (int i = 0; i < part.size(); ++i)
            q.bind(QStringLiteral("PM%1").arg(i + 1), part[i]);
        q.exec();
        removed += q.rowsAffected();
    }
    notify(ids);
    tx.commit();
    return removed;
}

// A NULL flag matches neither = TRUE nor = FALSE, so such rows would drop out of conditions on the
// flag until they are set to FALSE. Listeners are not told of these repairs.
void BookStore::tidy()
{
    Transaction tx(db_);
    db_.exec(QStringLiteral("UPDATE BOOK SET haikiF = FALSE WHERE haikiF IS NULL"));
    db_.exec(QStringLiteral("UPDATE BOOK SET kintaiF = FALSE WHERE kintaiF IS NULL"));
    db_.exec(QStringLiteral("DELETE FROM BOOK WHERE BOOK_ID IS NULL"));
    tx.commit();
}

namespace {

// The condition of the bulk changes; :PM1 and :PM2 are the range.
QString rangeWhere(bool discardedOnly)
{
    // Both ends belong to the range, and from greater than to selects nothing. A row whose haikiF
    // is NULL is not matched by the narrower form.
    return discardedOnly ? QStringLiteral(" WHERE BOOK_ID >= :PM1 AND BOOK_ID <= :PM2 AND haikiF = TRUE")
                         : QStringLiteral(" WHERE BOOK_ID >= :PM1 AND BOOK_ID <= :PM2");
}

}  // namespace

QList<qint64> BookStore::idsInRange(qint64 from, qint64 to, bool discardedOnly)
{
    QList<qint64> ids;
    Query q(db_, QStringLiteral("SELECT BOOK_ID FROM BOOK") + rangeWhere(discardedOnly) + QStringLiteral(" ORDER BY BOOK_ID"));
    q.bind(QStringLiteral("PM1"), from).bind(QStringLiteral("PM2"), to).exec();
    while (q.next())
        ids << q.value(0).toLongLong();
    return ids;
}

// Replaces one value of a field by another within a range and returns how many books had it. Both
// codes are converted as for storing, so the search compares with the form the column holds.
int BookStore::replaceCode(const QString &field, const QVariant &oldCode, const QVariant &newCode, qint64 from, qint64 to)
{
    const FieldDef &f = bookField(field);
    const QVariant oldValue = engineValue(f.name, oldCode);
    const QVariant newValue = engineValue(f.name, newCode);
    // A comparison with NULL matches no row, so a blank old code is refused instead of quietly
    // finding nothing. A blank new code is allowed and empties the field.
    if (oldValue.isNull())
        throw BookValueError(QStringLiteral("変換前のコードがありません。"));
    Transaction tx(db_);
    const QString where = rangeWhere(false) + QStringLiteral(" AND ") + f.name + QStringLiteral(" = :PM3");
    QList<qint64> ids;
    // The numbers are collected before the UPDATE, because afterwards the changed rows no longer
    // hold the old code and could not be found by it.
    Query find(db_, QStringLiteral("SELECT BOOK_ID FROM BOOK") + where);
    find.bind(QStringLiteral("PM1"), from).bind(QStringLiteral("PM2"), to).bind(QStringLiteral("PM3"), oldValue).exec();
    while (find.next())
        ids << find.value(0).toLongLong();
    Query q(db_, QStringLiteral("UPDATE BOOK SET ") + f.name + QStringLiteral(" = :PM4") + where);
    q.bind(QStringLiteral("PM1"), from)
        .bind(QStringLiteral("PM2"), to)
        .bind(QStringLiteral("PM3"), oldValue)
        .bind(QStringLiteral("PM4"), newValue)
        .exec();
    if (!ids.isEmpty())
        notify(ids);
    tx.commit();
    return int(ids.size());
}

int BookStore::removeRange(qint64 from, qint64 to, bool discardedOnly)
{
    Transaction tx(db_);
    // Exactly the books whose loans were closed: a book another workstation
    // registers in the range meanwhile is not deleted with loans of its own.
    const QList<qint64> ids = idsInRange(from, to, discardedOnly);
    const qint64 removed = ids.isEmpty() ? 0 : removeMany(ids);
    tx.commit();
    return int(removed);
}

namespace books_detail {
// For writers outside BookStore, such as the batch, which have a Database and a list of numbers.
// It must be called before their commit if the listeners' work is to share the transaction.
void notifyListeners(Database &db, const QList<qint64> &ids)
{
    // A copy: a listener may unregister itself.
    const auto all = listeners(db);
    for (BookChangeListener *l : all)
        l->booksChanged(db, ids);
}
}  // namespace books_detail

// Listeners run one after another in the order they were added. An exception from one skips the
// rest and reaches the writing method before its commit.
void BookStore::notify(const QList<qint64> &ids)
{
    // A copy: a listener may unregister itself.
    const auto all = listeners(db_);
    for (BookChangeListener *l : all)
        l->booksChanged(db_, ids);
}

}  // namespace soramiru
