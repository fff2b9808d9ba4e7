/*
 * Turns a list of book numbers into rows of fields, reading the database one page of 100 rows at a
 * time. The constructor learns the column names from a query that returns no rows, then adds five
 * columns worked out from the others. value() finds the page a row belongs to, page() takes it
 * from the cache or reads it, and the table model hands the cells to the views. Cached pages are
 * keyed by page number alone, so they must be dropped whenever the row list changes.
 */
#include "search/ResultPages.h"

#include "core/AppError.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "search/BookSearch.h"

#include <QSqlRecord>

#include <algorithm>

namespace soramiru::search {

namespace {

// At 100 rows a page this keeps at most 6,400 rows; the next new page then empties the whole cache
// instead of dropping one old page.
constexpr int kCachedPages = 64;

bool oneOf(const QString &name, std::initializer_list<const char *> names)
{
    return std::any_of(names.begin(), names.end(),
                       [&](const char *n) { return name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; });
}

}  // namespace

ResultPages::ResultPages(Database &db) : db_(db)
{
    Query q(db, statementHead() + QStringLiteral(" WHERE 1=0"));
    q.exec();
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i) {
        const QString name = rec.fieldName(i);
        columns_ << name;
        if (oneOf(name, {"tourokubi", "haiki_date", "kashidashibi", "henkyakuyotei", "henkyakubi"}))
            dateColumns_ << i;
        else if (oneOf(name, {"kashidashiF", "yoyakuF", "kintaiF", "heikaF", "tenkenF", "haikiF", "sakujoF"}))
            flagColumns_ << i;
    }
    engineColumns_ = int(columns_.size());
    // page() appends its five worked-out values in this same order, starting at position
    // engineColumns_, so a change here needs the same change there.
    columns_ << QStringLiteral("kashiF") << QStringLiteral("haiki") << QStringLiteral("kintai")
             << QStringLiteral("yoyaku") << QStringLiteral("登録番号");
    for (int i = 0; i < columns_.size(); ++i)
        index_.insert(columns_[i].toLower(), i);
}

void ResultPages::setRows(QList<qint64> rows)
{
    rows_ = std::move(rows);
    forgetPages();
}

void ResultPages::forgetPages() { pages_.clear(); }

const std::vector<QVariantList> &ResultPages::page(int number) const
{
    const auto found = pages_.constFind(number);
    if (found != pages_.constEnd())
        return *found;
    if (pages_.size() >= kCachedPages)
        pages_.clear();

    const int from = number * kPageRows;
    const int to = std::min(int(rows_.size()), from + kPageRows);
    QList<qint64> ids;
    // The list is ascending, so equal numbers stand together and a look at the last one is enough
    // to ask for each book once.
    for (int r = from; r < to; ++r)
        if (ids.isEmpty() || ids.last() != rows_[r])
            ids << rows_[r];
    QStringList names;
    for (int i = 0; i < ids.size(); ++i)
        names << QStringLiteral(":ID%1").arg(i);
    // Loan date and then NAME_ID put the loans of one book in a fixed order, which the k-th loan
    // lookup below depends on.
    Query q(db_, statementHead() + QStringLiteral(" WHERE BOOK.BOOK_ID IN (") + names.join(u',')
                     + QStringLiteral(") ORDER BY BOOK.BOOK_ID, kashibo.kashidashibi, kashibo.NAME_ID"));
    for (int i = 0; i < ids.size(); ++i)
        q.bind(names[i], ids[i]);
    q.exec();
    QHash<qint64, QList<QVariantList>> byId;
    while (q.next()) {
        QVariantList v;
        v.reserve(columns_.size());
        for (int c = 0; c < engineColumns_; ++c)
            v << q.value(c);
        for (const int c : dateColumns_)
            v[c] = value::toDate(v[c]);
        for (const int c : flagColumns_)
            v[c] = value::toFlag(v[c]);
        const auto flagOf = [&](const char *f) { return value::toFlag(v[index_.value(QLatin1String(f).toString().toLower())]); };
        // Column 0 serves as the book number; 42 becomes 0000042.
        v << (flagOf("kashidashiF") ? QStringLiteral("貸出中") : QString())
          << (flagOf("haikiF") ? QStringLiteral("〇") : QString())
          << (flagOf("kintaiF") ? QStringLiteral("〇") : QString())
          << (flagOf("yoyakuF") ? QStringLiteral("予約あり") : QString())
          << QStringLiteral("%1").arg(q.value(0).toLongLong(), 7, 10, QLatin1Char('0'));
        byId[q.value(0).toLongLong()] << v;
    }
    ++pagesRead_;

    std::vector<QVariantList> rows;
    rows.reserve(std::size_t(to - from));
    for (int r = from; r < to; ++r) {
        const qint64 id = rows_[r];
        const auto &answers = byId[id];
        if (answers.isEmpty()) {  // gone since the search
            // A full-width row of empty values keeps the following rows in place and lets value()
            // index any column.
            rows.emplace_back(QVariantList(columns_.size()));
            continue;
        }
        // The k-th row of a book with several open loans shows its k-th loan.
        const int k = r - int(std::lower_bound(rows_.begin(), rows_.end(), id) - rows_.begin());
        // The count starts at the book's first row in the whole list, not in this page. With book
        // 7 on rows 99 to 101, row 100 opens page 1 but has k = 1 and shows the second loan. If
        // fewer loans are left now, the last one is repeated.
        rows.push_back(answers[std::min<qsizetype>(k, answers.size() - 1)]);
    }
    // Stored only once complete, so a read that throws leaves no partial page behind. The
    // reference is good only until the cache changes, which is why value() copies its cell out at
    // once.
    return *pages_.insert(number, std::move(rows));
}

QVariant ResultPages::value(int row, int column) const
{
    // Row -1 and column -1 (what column() gives for an unknown field name) end here as an empty
    // value. Otherwise row 250 is entry 50 of page 2.
    if (row < 0 || row >= rows_.size() || column < 0 || column >= columns_.size())
        return {};
    return page(row / kPageRows)[std::size_t(row % kPageRows)][column];
}

// ---------------------------------------------------------------------------

ResultModel::ResultModel(ResultPages &pages, QObject *parent) : QAbstractTableModel(parent), pages_(pages) {}

// The reset makes views drop their indexes and ask for the row count again, so the new rows must
// already have been given to ResultPages.
void ResultModel::reload()
{
    beginResetModel();
    pages_.forgetPages();
    failed_ = false;
    endResetModel();
}

// Without a reset the views keep their current row and selection, so this suits only an unchanged
// row list. An empty list has no corner cells to name and sends no signal.
void ResultModel::refresh()
{
    pages_.forgetPages();
    failed_ = false;
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int ResultModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : pages_.rowCount(); }

int ResultModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(pages_.columns().size());
}

QVariant ResultModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    if (failed_ && strict_ == 0)
        return {};
    try {
        return pages_.value(index.row(), index.column());
    } catch (const AppError &e) {
        if (strict_ > 0)
            throw;
        failed_ = true;
        // The queued call runs from the event loop once the paint has returned, and is dropped if
        // the model is destroyed first. data() is const and the signal is not, hence the cast.
        auto *self = const_cast<ResultModel *>(this);
        QMetaObject::invokeMethod(
            self, [self, message = e.message()] { Q_EMIT self->readFailed(message); }, Qt::QueuedConnection);
        return {};
    }
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < pages_.columns().size())
        return pages_.columns()[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

}  // namespace soramiru::search
