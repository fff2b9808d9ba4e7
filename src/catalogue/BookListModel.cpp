#include "catalogue/BookListModel.h"

#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/widgets/Guard.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace soramiru {

namespace {
const QString kColumns = QStringLiteral(
    "BOOK_ID, ISBN, tourokubi, syomei1, syomei2, key1, syomei3, cyosya1, key2, cyosya2, cyosya3, cyosya4, "
    "NDC_ID, HKN_ID, ZAIGEN_ID, UKEIRE_ID, syuppansya, syuppannen, ookisa, pageSuu, kakaku, seikyu, biko, "
    "kintaiF, haikiF, haiki_date");
}

BookListModel::BookListModel(Database &db, Prompter &prompter, QObject *parent)
    : QSqlQueryModel(parent), db_(db), prompter_(prompter)
{
}

void BookListModel::setFilter(const catalogue::BookListFilter &filter)
{
    filter_ = filter;
    QVariantMap params;
    const QString sql =
        QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM BOOK") + filter.where(params, db_.kind()) +
        QStringLiteral(" ORDER BY BOOK_ID");
    QSqlQuery q(db_.handle());
    if (!q.prepare(sql))
        throw DbError(q.lastError().text());
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.bindValue(u':' + it.key(), it.value());
    if (!q.exec())
        throw DbError(q.lastError().text());
    setQuery(std::move(q));
    if (lastError().isValid())
        throw DbError(lastError().text());
}

qint64 BookListModel::idAt(int row) const
{
    return record(row).value(0).toLongLong();
}

int BookListModel::rowOf(qint64 id)
{
    QVariantMap params;
    const QString where = filter_.where(params, db_.kind());
    // One pass over the index: how many listed books come before it, and
    // whether it is listed itself.
    Query q(db_, QStringLiteral("SELECT COUNT(*), COALESCE(SUM(CASE WHEN BOOK_ID = :PMID1 THEN 1 ELSE 0 END), 0) FROM BOOK") +
                     where + (where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) +
                     QStringLiteral("BOOK_ID <= :PMID2"));
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.bind(it.key(), it.value());
    q.bind(QStringLiteral("PMID1"), id);
    q.bind(QStringLiteral("PMID2"), id);
    q.exec();
    if (!q.next() || q.value(1).toLongLong() == 0)
        return -1;
    const int row = static_cast<int>(q.value(0).toLongLong() - 1);
    while (rowCount() <= row && canFetchMore())
        fetchMore();
    return row < rowCount() && idAt(row) == id ? row : -1;
}

Qt::ItemFlags BookListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QSqlQueryModel::flags(index);
    const QString field = record().fieldName(index.column());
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
    const QString field = record().fieldName(index.column());
    const bool ok = guarded(prompter_, [&] { BookStore(db_).update(id, {{field, value}}); });
    if (ok)
        guarded(prompter_, [&] { reload(); });
    return ok;
}

}  // namespace soramiru
