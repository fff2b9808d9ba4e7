#include "ledgers/LoanCounts.h"

#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/Transaction.h"

#include <QFile>

#include <sqlite3.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace soramiru::ledgers {

namespace {

// A server's default working memory is too small to hash a hundred thousand
// groups, and the planner then walks the register in book-index order, one
// random read per loan. The setting lasts until the end of this read's own
// transaction.
void countOnServer(Database &db, const LoanFilter &filter, const QStringList &columns, const LoanCountProgress &progress,
                   const EachCount &each)
{
    Transaction tx(db);
    db.exec(QStringLiteral("SET LOCAL work_mem = '64MB'"));
    const QString list = columns.join(QStringLiteral(", "));
    Query q(db, QStringLiteral("SELECT ") + list + QStringLiteral(", COUNT(*) FROM kashibo") + filter.where +
                    QStringLiteral(" GROUP BY ") + list);
    for (const auto &[name, value] : filter.binds)
        q.bind(name, value);
    q.exec();
    const int n = static_cast<int>(columns.size());
    qint64 read = 0;
    QVariantList key;
    while (q.next()) {
        key.clear();
        for (int i = 0; i < n; ++i)
            key << q.value(i);
        const qint64 count = q.value(n).toLongLong();
        each(key, count);
        read += count;
    }
    tx.commit();
    if (progress)
        progress(read, read);
}

// SQLite runs in this process: its rows are stepped through here with the
// engine's own calls, a few tens of nanoseconds a row against a microsecond
// through the driver, and counted in a hash of their raw keys. A GROUP BY
// would sort the register (or walk the book index, one random read a loan).
// The reading connection is this count's own, opened read-only on the same
// file: the driver's handle may belong to another copy of the engine (one
// built into the driver), so it is not borrowed. It sees what is committed.
class Reader {
public:
    explicit Reader(const QString &file)
    {
        const int rc = sqlite3_open_v2(file.toUtf8().constData(), &db_, SQLITE_OPEN_READONLY, nullptr);
        if (rc != SQLITE_OK) {
            const QString why = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::number(rc);
            sqlite3_close(db_);
            throw DbError(QStringLiteral("%1: %2").arg(file, why));
        }
        sqlite3_busy_timeout(db_, 15000);
        // Pages straight from the file's mapping, not copied by a read each.
        sqlite3_exec(db_, "PRAGMA mmap_size = 268435456", nullptr, nullptr, nullptr);
    }
    ~Reader() { sqlite3_close(db_); }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;
    sqlite3 *get() const { return db_; }

private:
    sqlite3 *db_ = nullptr;
};

class Statement {
public:
    Statement(sqlite3 *db, const QString &sql) : db_(db)
    {
        const QByteArray text = sql.toUtf8();
        check(sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt_, nullptr), sql);
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void bind(const QString &name, const QVariant &raw)
    {
        const int at = sqlite3_bind_parameter_index(stmt_, (u':' + name).toUtf8().constData());
        if (at == 0)
            return;
        const QVariant v = value::forEngine(raw);
        int rc;
        if (v.isNull())
            rc = sqlite3_bind_null(stmt_, at);
        else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
            rc = sqlite3_bind_int64(stmt_, at, v.toLongLong());
        else {
            const QByteArray text = v.toString().toUtf8();
            rc = sqlite3_bind_text(stmt_, at, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        check(rc, name);
    }
    bool step()
    {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            check(rc, QStringLiteral("step"));
        return false;
    }
    sqlite3_stmt *get() const { return stmt_; }

private:
    void check(int rc, const QString &what) const
    {
        if (rc != SQLITE_OK)
            throw DbError(QStringLiteral("%1: %2").arg(what, QString::fromUtf8(sqlite3_errmsg(db_))));
    }
    sqlite3 *db_;
    sqlite3_stmt *stmt_ = nullptr;
};

// A row's key as bytes: per column a type mark, then the integer's eight
// bytes or the text's length and bytes.
void appendColumn(std::string &key, sqlite3_stmt *stmt, int c)
{
    switch (sqlite3_column_type(stmt, c)) {
    case SQLITE_NULL:
        key += 'n';
        return;
    case SQLITE_INTEGER: {
        const sqlite3_int64 v = sqlite3_column_int64(stmt, c);
        key += 'i';
        key.append(reinterpret_cast<const char *>(&v), sizeof v);
        return;
    }
    default: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
        const int bytes = sqlite3_column_bytes(stmt, c);
        key += 't';
        key.append(reinterpret_cast<const char *>(&bytes), sizeof bytes);
        key.append(text ? text : "", std::size_t(bytes));
        return;
    }
    }
}

QVariantList keyValues(std::string_view key)
{
    QVariantList out;
    std::size_t at = 0;
    while (at < key.size()) {
        const char mark = key[at++];
        if (mark == 'n') {
            out << QVariant();
        } else if (mark == 'i') {
            sqlite3_int64 v;
            std::memcpy(&v, key.data() + at, sizeof v);
            at += sizeof v;
            out << qint64(v);
        } else {
            int bytes;
            std::memcpy(&bytes, key.data() + at, sizeof bytes);
            at += sizeof bytes;
            out << QString::fromUtf8(key.data() + at, bytes);
            at += std::size_t(bytes);
        }
    }
    return out;
}

// Counts per raw key, open addressing over one block of key bytes: a
// million lookups into a node-per-key map spend most of their time missing
// the cache and allocating, more than the engine spends reading the rows.
class KeyCounter {
public:
    void add(std::string_view key)
    {
        if ((used_ + 1) * 4 > slots_.size() * 3)
            grow();
        const std::size_t h = std::hash<std::string_view>{}(key);
        for (std::size_t at = h & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
            Slot &s = slots_[at];
            if (s.count == 0) {
                s = {h, bytes_.size(), key.size(), 1};
                bytes_.append(key);
                ++used_;
                return;
            }
            if (s.hash == h && keyOf(s) == key) {
                ++s.count;
                return;
            }
        }
    }
    template<typename F>
    void forEach(F &&f) const
    {
        for (const Slot &s : slots_)
            if (s.count)
                f(keyOf(s), s.count);
    }

private:
    struct Slot {
        std::size_t hash = 0, at = 0, size = 0;
        qint64 count = 0;
    };
    std::string_view keyOf(const Slot &s) const { return std::string_view(bytes_).substr(s.at, s.size); }
    void grow()
    {
        std::vector<Slot> old(std::max<std::size_t>(1024, slots_.size() * 2));
        old.swap(slots_);
        for (const Slot &s : old) {
            if (!s.count)
                continue;
            std::size_t at = s.hash & (slots_.size() - 1);
            while (slots_[at].count)
                at = (at + 1) & (slots_.size() - 1);
            slots_[at] = s;
        }
    }
    std::vector<Slot> slots_;
    std::string bytes_;
    std::size_t used_ = 0;
};

void countInProcess(Database &db, const LoanFilter &filter, const QStringList &columns, const LoanCountProgress &progress,
                    const EachCount &each)
{
    const Reader reader(db.filePath());
    sqlite3 *lite = reader.get();
    qint64 all = 0;
    if (progress) {
        Statement count(lite, QStringLiteral("SELECT COUNT(*) FROM kashibo") + filter.where);
        for (const auto &[name, value] : filter.binds)
            count.bind(name, value);
        if (count.step())
            all = sqlite3_column_int64(count.get(), 0);
    }
    Statement q(lite, QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM kashibo") + filter.where);
    for (const auto &[name, value] : filter.binds)
        q.bind(name, value);
    const int n = static_cast<int>(columns.size());
    KeyCounter counts;
    std::string key;
    qint64 read = 0;
    while (q.step()) {
        key.clear();
        for (int c = 0; c < n; ++c)
            appendColumn(key, q.get(), c);
        counts.add(key);
        if (++read % 50000 == 0 && progress)
            progress(read, std::max(all, read));
    }
    counts.forEach([&each](std::string_view k, qint64 c) { each(keyValues(k), c); });
    if (progress)
        progress(read, std::max(all, read));
}

}  // namespace

void countLoansBy(Database &db, const LoanFilter &filter, const QStringList &columns, const LoanCountProgress &progress,
                  const EachCount &each)
{
    if (db.dialect().isSQLite())
        countInProcess(db, filter, columns, progress, each);
    else
        countOnServer(db, filter, columns, progress, each);
}

}  // namespace soramiru::ledgers
