/*
 * Shows the books under a filter as a flat table model, ordered by BOOK_ID, without keeping the
 * whole list in memory. setFilter() fixes the row count and empties the cache; after that data()
 * and idAt() go through row(), which loads a block of 256 rows when it is first needed, so even
 * const methods run queries and change the cache. rowOf() goes the other way, from a book to its
 * row, and fills the block around it. Row numbers hold only while the count, the cache and the
 * table agree.
 */
#include "catalogue/BookListModel.h"

#include "core/db/Query.h"
#include "core/widgets/Guard.h"

#include <algorithm>

namespace soramiru {

namespace {
// The order is both the column order and the SELECT order. BOOK_ID must stay first: idAt() and
// loadBlock() take the key from the front of a row, and flags() and setData() lock column 0.
const char *const kFields[] = {"BOOK_ID", "ISBN", "tourokubi", "syomei1", "syomei2", "key1", "syomei3", "cyosya1",
                               "key2", "cyosya2", "cyosya3", "cyosya4", "NDC_ID", "HKN_ID", "ZAIGEN_ID", "UKEIRE_ID",
                               "syuppansya", "syuppannen", "ookisa", "pageSuu", "kakaku", "seikyu", "biko", "kintaiF",
                               "haikiF", "haiki_date"};
constexpr int kBlock = 256;
// Blocks kept at once: a long scroll or an export keeps only its neighbourhood.
constexpr int kKeptBlocks = 64;
}  // namespace

BookListModel::BookListModel(Database &db, Prompter &prompter, QObject *parent)
    : QAbstractTableModel(parent), db_(db), prompter_(prompter)
{
    for (const char *f : kFields)
        fields_ << QString::fromLatin1(f);
}

void BookListModel::setFilter(const catalogue::BookListFilter &filter)
{
    beginResetModel();
    filter_ = filter;
    blocks_.clear();
    count_ = 0;
    QVariantMap params;
    Query q(db_, QStringLiteral("SELECT COUNT(*) FROM BOOK") + filter.where(params, db_.kind()));
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.bind(it.key(), it.value());
    // The reset has to be closed before the exception leaves, or attached views would stay in the
    // middle of it. count_ is already 0 here, so they show an empty list.
    try {
        count_ = static_cast<int>(q.scalar().toLongLong());
    } catch (...) {
        endResetModel();
        throw;
    }
    endResetModel();
}

void BookListModel::loadBlock(int block) const
{
    if (blocks_.size() >= kKeptBlocks) {
        // Keep the previous block: it is where the next one starts reading.
        const QVector<Row> previous = blocks_.value(block - 1);
        blocks_.clear();
        if (!previous.isEmpty())
            blocks_.insert(block - 1, previous);
    }
    QVariantMap params;
    QString where = filter_.where(params, db_.kind());
    QString limit = QStringLiteral(" ORDER BY BOOK_ID LIMIT %1").arg(kBlock);
    // Only a full block before this one proves where this one starts. With block 1 cached, block 2
    // reads on after its last BOOK_ID; without it, the query skips 2 * 256 = 512 rows by OFFSET.
    const auto before = blocks_.constFind(block - 1);
    if (before != blocks_.cend() && before->size() == kBlock) {
        // From where the block before ended: the index, not a count of rows.
        where += (where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) + QStringLiteral("BOOK_ID > :PMLAST");
        params.insert(QStringLiteral("PMLAST"), before->back().front());
    } else {
        limit += QStringLiteral(" OFFSET %1").arg(qint64(block) * kBlock);
    }
    Query q(db_, QStringLiteral("SELECT ") + fields_.join(QStringLiteral(", ")) + QStringLiteral(" FROM BOOK") + where + limit);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.bind(it.key(), it.value());
    QVector<Row> rows;
    rows.reserve(kBlock);
    guarded(prompter_, [&] {
        q.exec();
        while (q.next()) {
            Row r(fields_.size());
            for (int c = 0; c < fields_.size(); ++c)
                r[c] = q.value(c);
            rows << r;
        }
    });
    // Stored even when short or empty, so that row() finds the block and does not query again for
    // each cell; places past its end simply have no row.
    blocks_.insert(block, rows);
}

// Row 600 is place 88 of block 2 (600 / 256 and 600 % 256). The pointer leads into the cache, so
// use it before anything loads another block or resets the model. It is nullptr outside the count
// or where the block came back short.
const BookListModel::Row *BookListModel::row(int r) const
{
    if (r < 0 || r >= count_)
        return nullptr;
    const int block = r / kBlock;
    if (!blocks_.contains(block))
        loadBlock(block);
    const QVector<Row> &rows = blocks_[block];
    const int at = r % kBlock;
    return at < rows.size() ? &rows[at] : nullptr;
}

qint64 BookListModel::idAt(int r) const
{
    const Row *values = row(r);
    return values ? values->front().toLongLong() : 0;
}

int BookListModel::rowOf(qint64 id)
{
    auto count = [&](const QString &condition) {
        QVariantMap params;
        QString where = filter_.where(params, db_.kind());
        where += (where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) + condition;
        params.insert(QStringLiteral("PMAT"), id);
        Query q(db_, QStringLiteral("SELECT COUNT(*) FROM BOOK") + where);
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            q.bind(it.key(), it.value());
        return q.scalar().toLongLong();
    };
    // A book that is missing or outside the filter has no row. These counts run outside guarded(),
    // so an exception from them reaches the caller.
    if (count(QStringLiteral("BOOK_ID = :PMAT")) == 0)
        return -1;
    // Count the listed books on the nearer side of it: the window opens on
    // the last book, whose row is the count less none.
    // Each end from the index on its own: SQLite reads the whole table for a
    // MIN and a MAX side by side in one select.
    Query ends(db_, QStringLiteral("SELECT (SELECT MIN(BOOK_ID) FROM BOOK), (SELECT MAX(BOOK_ID) FROM BOOK)"));
    // The ends are those of the whole table, not of the filtered list. They only decide which side
    // to count, so a filter can make the choice slower but not the result wrong.
    ends.exec();
    const bool nearEnd = ends.next() && ends.value(1).toLongLong() - id < id - ends.value(0).toLongLong();
    // In a list of 1000 books with 3 larger numbers, the row is 1000 - 1 - 3 = 996; counting the
    // 996 smaller ones gives the same.
    const qint64 at = nearEnd ? count_ - 1 - count(QStringLiteral("BOOK_ID > :PMAT")) : count(QStringLiteral("BOOK_ID < :PMAT"));
    if (at < 0 || at >= count_)
        return -1;
    const int r = static_cast<int>(at);
    if (!blocks_.contains(r / kBlock))
        loadBlockAround(r, id);
    // The row was worked out from count_, which may be older than the table, so it is given out
    // only if the book really stands there.
    return idAt(r) == id ? r : -1;
}

void BookListModel::loadBlockAround(int r, qint64 id) const
{
    // The block of a known book, read from the index on both sides of it
    // rather than by counting off every row before it.
    const int block = r / kBlock;
    // The number of rows the block needs ahead of the book. For row 600 that is 88, leaving 256 -
    // 88 = 168 rows from the book onwards.
    const int before = r % kBlock;
    auto read = [&](const QString &condition, const QString &order, int limit) {
        QVariantMap params;
        QString where = filter_.where(params, db_.kind());
        where += (where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) + condition;
        params.insert(QStringLiteral("PMAT"), id);
        Query q(db_, QStringLiteral("SELECT ") + fields_.join(QStringLiteral(", ")) + QStringLiteral(" FROM BOOK") + where +
                         QStringLiteral(" ORDER BY BOOK_ID ") + order + QStringLiteral(" LIMIT %1").arg(limit));
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            q.bind(it.key(), it.value());
        QVector<Row> rows;
        q.exec();
        while (q.next()) {
            Row values(fields_.size());
            for (int c = 0; c < fields_.size(); ++c)
                values[c] = q.value(c);
            rows << values;
        }
        return rows;
    };
    QVector<Row> rows;
    guarded(prompter_, [&] {
        if (before > 0) {
            // Descending order makes LIMIT take the nearest smaller numbers instead of the first
            // ones in the table; the reversal then restores the ascending order the cache needs.
            rows = read(QStringLiteral("BOOK_ID < :PMAT"), QStringLiteral("DESC"), before);
            std::reverse(rows.begin(), rows.end());
        }
        rows += read(QStringLiteral("BOOK_ID >= :PMAT"), QStringLiteral("ASC"), kBlock - before);
    });
    // Only the last block may be short: with 600 books, block 2 holds 88 rows. When nothing is
    // stored here, idAt() in rowOf() loads the block through loadBlock().
    if (rows.size() != kBlock && block != (count_ - 1) / kBlock)
        return;  // the table changed meanwhile: leave it to the ordinary read
    if (blocks_.size() >= kKeptBlocks)
        blocks_.clear();
    blocks_.insert(block, rows);
}

int BookListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count_;
}

int BookListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(fields_.size());
}

QVariant BookListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const Row *values = row(index.row());
    return values && index.column() < values->size() ? values->at(index.column()) : QVariant();
}

QVariant BookListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < fields_.size())
        return fields_[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags BookListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!index.isValid())
        return f;
    const QString &field = fields_[index.column()];
    // The key stays fixed because it identifies the row being written. The two flags get no
    // editor; BookForm::toggleFlag() switches them.
    if (editable_ && index.column() > 0 && field.compare(QStringLiteral("kintaiF"), Qt::CaseInsensitive) != 0 &&
        field.compare(QStringLiteral("haikiF"), Qt::CaseInsensitive) != 0)
        f |= Qt::ItemIsEditable;
    return f;
}

bool BookListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!editable_ || role != Qt::EditRole || !index.isValid() || index.column() == 0)
        return false;
    const qint64 id = idAt(index.row());
    const QString field = fields_[index.column()];
    const bool ok = guarded(prompter_, [&] { BookStore(db_).update(id, {{field, value}}); });
    // The cached block still holds the old value, so the list is read again after a successful
    // write. A failure in this step does not change the result, which tells only whether the write
    // succeeded.
    if (ok)
        guarded(prompter_, [&] { reload(); });
    return ok;
}

}  // namespace soramiru
