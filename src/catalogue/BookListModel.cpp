#include "catalogue/BookListModel.h"

#include "core/db/DbError.h"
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
