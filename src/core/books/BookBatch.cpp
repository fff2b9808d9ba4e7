#include "core/books/BookBatch.h"

#include "core/db/DbError.h"
#include "core/db/EngineMessage.h"
#include "core/schema/Schema.h"

#include <QSqlError>
#include <QStringList>

#include <array>
#include <bit>
#include <functional>

namespace soramiru {
namespace {

// Books queued before a send.
constexpr std::size_t kQueue = 1000;

// Bound values per statement. SQLite: within the 999 of its older builds,
// and the Qt driver matches each bound value to its placeholder by a search
// through the statement's, so the cost per value grows with their number.
// PostgreSQL: the driver sends the values in the text of an EXECUTE, whose
// parsing on the server grows faster than its length; about two thousand
// values a statement cost the server least (measured on 100,000 books).
int valuesPerStatement(const Database &db) { return db.dialect().isSQLite() ? 999 : 2000; }

// BOOK's field index by name.
int fieldIndex(const QString &name)
{
    const FieldDef *f = schema::bookField(name);
    if (!f)
        throw BookValueError(QStringLiteral("BOOK has no field ") + name);
    return int(f - schema::book().fields.data());
}

int idField()
{
    static const int at = fieldIndex(QStringLiteral("BOOK_ID"));
    return at;
}

// "row,row,…" for a multi-row VALUES list.
QString repeated(const QString &row, int rows)
{
    QString out;
    out.reserve(rows * (row.size() + 1));
    for (int r = 0; r < rows; ++r) {
        if (r > 0)
            out += u',';
        out += row;
    }
    return out;
}

}  // namespace

BookBatchInsert::BookBatchInsert(Database &db) : db_(db)
{
    static_assert(sizeof(EngineBook::fields) * 8 >= 64);
    if (schema::book().fields.size() > 64)
        throw DbError(QStringLiteral("BOOK has more fields than a batch can name"));
    if (db_.transactionDepth() < 1)
        throw DbError(QStringLiteral("A batch of books is written inside a transaction"));
    queue_.reserve(kQueue);
}

EngineBook BookBatchInsert::convert(const BookRow &row)
{
    const auto &fields = schema::book().fields;
    // The values by field, on the stack: BOOK has at most 64 fields (checked
    // when a batch starts). No thread_local buffer: in a mingw-w64 build a
    // thread_local with a destructor crashes the import's worker threads as
    // they end.
    std::array<QVariant, 64> byField;
    if (fields.size() > byField.size())
        throw DbError(QStringLiteral("BOOK has more fields than a batch can name"));
    EngineBook out;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        const int i = fieldIndex(it.key());
        byField[std::size_t(i)] = BookStore::engineValue(fields[std::size_t(i)].name, it.value());
        out.fields |= quint64(1) << i;
    }
    const int id = idField();
    if (!(out.fields & (quint64(1) << id)) || byField[std::size_t(id)].isNull())
        throw BookValueError(QStringLiteral("登録番号がありません。"));
    out.id = byField[std::size_t(id)].toLongLong();
    out.values.reserve(std::size_t(std::popcount(out.fields)));
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (out.fields & (quint64(1) << i))
            out.values.push_back(std::move(byField[i]));
    return out;
}

void EngineBook::renumber(qint64 newId)
{
    // The number's place among the given fields: those before it.
    values[std::size_t(std::popcount(fields & ((quint64(1) << idField()) - 1)))] = newId;
    id = newId;
}

void BookBatchInsert::add(EngineBook book)
{
    flushUpdates();  // a queued change may be to the number this book takes
    queue_.push_back(std::move(book));
    if (queue_.size() >= kQueue)
        flushInserts();
}

void BookBatchInsert::flush()
{
    flushInserts();
    flushUpdates();
}

void BookBatchInsert::flushInserts()
{
    if (queue_.empty())
        return;
    // One column list for the queue: the fields any of its books gives; a
    // book without one of them gets NULL there, as its own INSERT would.
    quint64 fields = 0;
    for (const EngineBook &b : queue_)
        fields |= b.fields;
    const int columns = std::popcount(fields);
    const std::size_t perStatement = std::size_t(std::max(1, valuesPerStatement(db_) / std::max(1, columns)));
    for (std::size_t at = 0; at < queue_.size(); at += perStatement)
        send(at, std::min(perStatement, queue_.size() - at), fields);
    QList<qint64> ids;
    ids.reserve(qsizetype(queue_.size()));
    for (const EngineBook &b : queue_)
        ids << b.id;
    written_ += qint64(queue_.size());
    queue_.clear();
    books_detail::notifyListeners(db_, ids);
}

QSqlQuery &BookBatchInsert::kept(std::pair<quint64, int> key, const std::function<QString()> &sql)
{
    auto &q = statements_[key];
    if (q)
        return *q;
    auto made = std::make_shared<QSqlQuery>(db_.handle());
    if (!made->prepare(sql())) {
        const QString error = engineMessage(made->lastError());
        statements_.remove(key);
        throw DbError(error);
    }
    q = std::move(made);
    return *q;
}

QSqlQuery &BookBatchInsert::statement(quint64 fields, int rows)
{
    return kept({fields, rows}, [fields, rows]() -> QString {
        const auto &defs = schema::book().fields;
        QStringList names;
        for (std::size_t i = 0; i < defs.size(); ++i)
            if (fields & (quint64(1) << i))
                names << defs[i].name;
        const QString row = u'(' + QStringList(names.size(), QStringLiteral("?")).join(u',') + u')';
        return QStringLiteral("INSERT INTO BOOK (") + names.join(u',') + QStringLiteral(") VALUES ") + repeated(row, rows);
    });
}

QSqlQuery &BookBatchInsert::updateStatement(quint64 fields)
{
    // Kept beside the inserts, under a row count no insert has.
    return kept({fields, -1}, [fields]() -> QString {
        const auto &defs = schema::book().fields;
        QStringList sets;
        for (std::size_t i = 0; i < defs.size(); ++i)
            if ((fields & (quint64(1) << i)) && int(i) != idField())
                sets << defs[i].name + QStringLiteral(" = ?");
        return QStringLiteral("UPDATE BOOK SET ") + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE BOOK_ID = ?");
    });
}

bool BookBatchInsert::update(const EngineBook &book)
{
    flush();
    // Only the number given: nothing to change, as long as the book is there.
    if (book.fields == (quint64(1) << idField()))
        return BookStore(db_).exists(book.id);
    QSqlQuery &q = updateStatement(book.fields);
    const auto &defs = schema::book().fields;
    int pos = 0;
    std::size_t given = 0;
    for (std::size_t i = 0; i < defs.size(); ++i) {
        if (!(book.fields & (quint64(1) << i)))
            continue;
        const QVariant &v = book.values[given++];
        if (int(i) != idField())
            q.bindValue(pos++, v);
    }
    q.bindValue(pos, book.id);
    if (!q.exec())
        throw DbError(engineMessage(q.lastError()));
    const bool found = q.numRowsAffected() > 0;
    q.finish();
    if (found)
        books_detail::notifyListeners(db_, {book.id});
    return found;
}

void BookBatchInsert::send(std::size_t from, std::size_t count, quint64 fields)
{
    QSqlQuery &q = statement(fields, int(count));
    const auto &defs = schema::book().fields;
    int pos = 0;
    for (std::size_t r = from; r < from + count; ++r) {
        const EngineBook &b = queue_[r];
        std::size_t given = 0;
        for (std::size_t i = 0; i < defs.size(); ++i) {
            const quint64 bit = quint64(1) << i;
            if (!(fields & bit))
                continue;
            q.bindValue(pos++, (b.fields & bit) ? b.values[given++] : QVariant());
        }
    }
    if (!q.exec())
        throw DbError(engineMessage(q.lastError()));
    q.finish();
}

void BookBatchInsert::queueUpdate(EngineBook book)
{
    // SQLite runs in this process: a change a statement costs no trip. A
    // book given by its number alone changes nothing and is only looked for.
    if (db_.dialect().isSQLite() || book.fields == (quint64(1) << idField())) {
        if (!update(book))
            throw BookGoneError(QStringLiteral("図書番号 %1 の本がありません。").arg(book.id));
        return;
    }
    flushInserts();  // the book may be one queued
    // One field set a statement, and each book once in it: a statement that
    // named a book twice would change it once, with either set of values.
    if (!updates_.empty() && (updates_.front().fields != book.fields || updateIds_.contains(book.id)))
        flushUpdates();
    updateIds_.insert(book.id);
    updates_.push_back(std::move(book));
    if (updates_.size() >= kQueue)
        flushUpdates();
}

void BookBatchInsert::flushUpdates()
{
    if (updates_.empty())
        return;
    const std::size_t columns = std::size_t(std::popcount(updates_.front().fields));
    const std::size_t perStatement = std::max<std::size_t>(1, std::size_t(valuesPerStatement(db_)) / columns);
    for (std::size_t at = 0; at < updates_.size(); at += perStatement)
        sendUpdates(at, std::min(perStatement, updates_.size() - at));
    QList<qint64> ids;
    ids.reserve(qsizetype(updates_.size()));
    for (const EngineBook &b : updates_)
        ids << b.id;
    updates_.clear();
    updateIds_.clear();
    books_detail::notifyListeners(db_, ids);
}

QSqlQuery &BookBatchInsert::updatesStatement(quint64 fields, int rows)
{
    // Kept beside the inserts and the single change, under negative counts.
    return kept({fields, -1 - rows}, [this, fields, rows]() -> QString {
        const auto &defs = schema::book().fields;
        // Each value cast to its column's type, as the VALUES list has none of
        // its own; texts as TEXT, so that a value too long is refused as an
        // INSERT refuses it rather than cut by the cast.
        QStringList names, sets, casts;
        for (std::size_t i = 0; i < defs.size(); ++i) {
            if (!(fields & (quint64(1) << i)))
                continue;
            const FieldDef &f = defs[i];
            names << f.name;
            if (int(i) != idField())
                sets << f.name + QStringLiteral(" = v.") + f.name;
            const bool text = f.type == FieldType::Text || f.type == FieldType::Memo;
            casts << QStringLiteral("?::") + (text                                ? QStringLiteral("TEXT")
                                              : f.type == FieldType::AutoInc ? QStringLiteral("INTEGER")
                                                                             : db_.dialect().columnType(f, false));
        }
        return QStringLiteral("UPDATE BOOK SET ") + sets.join(QStringLiteral(", ")) + QStringLiteral(" FROM (VALUES ") +
               repeated(u'(' + casts.join(u',') + u')', rows) + QStringLiteral(") AS v(") + names.join(u',') +
               QStringLiteral(") WHERE BOOK.BOOK_ID = v.BOOK_ID");
    });
}

void BookBatchInsert::sendUpdates(std::size_t from, std::size_t count)
{
    QSqlQuery &q = updatesStatement(updates_.front().fields, int(count));
    int pos = 0;
    for (std::size_t r = from; r < from + count; ++r)
        for (const QVariant &v : updates_[r].values)
            q.bindValue(pos++, v);
    if (!q.exec())
        throw DbError(engineMessage(q.lastError()));
    const int changed = q.numRowsAffected();
    q.finish();
    if (changed != int(count))
        throw BookGoneError(QStringLiteral("変更する本のうち %1 冊がありません。").arg(int(count) - changed));
}

}  // namespace soramiru
