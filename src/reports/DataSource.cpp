/*
 * Keeps rows in memory so they can be read repeatedly and in any order once the query has moved
 * on. A table is given its columns first and its rows after; a field name is turned into a column
 * number, and values are fetched by row and number. A failed lookup gives -1 or a null value, not
 * an error.
 */
#include "reports/DataSource.h"

#include "core/db/Query.h"

#include <QSqlRecord>

namespace soramiru::report {

RowTable::RowTable(const QStringList &columns) : columns_(columns)
{
    // Of two columns with the same name, the later one wins the lookup.
    for (int i = 0; i < columns_.size(); ++i)
        index_.insert(columns_[i].toLower(), i);
}

std::shared_ptr<RowTable> RowTable::fromQuery(Query &query)
{
    const QSqlRecord rec = query.record();
    QStringList names;
    for (int i = 0; i < rec.count(); ++i)
        names << rec.fieldName(i);
    auto table = std::make_shared<RowTable>(names);
    while (query.next()) {
        QVariantList row;
        row.reserve(names.size());
        for (int i = 0; i < names.size(); ++i)
            row << query.value(i);
        table->addRow(std::move(row));
    }
    return table;
}

std::shared_ptr<RowTable> RowTable::ofCount(int n)
{
    auto table = std::make_shared<RowTable>();
    for (int i = 0; i < n; ++i)
        table->addRow({});
    return table;
}

void RowTable::addRow(QVariantList values)
{
    rows_.push_back(std::move(values));
}

int RowTable::column(const QString &field) const
{
    // A joined query may carry "Book.syomei2"; the bare field name finds it too.
    auto it = index_.constFind(field.toLower());
    if (it != index_.constEnd())
        return *it;
    // The retry holds no dot any more, so it goes no deeper.
    const int dot = field.lastIndexOf(u'.');
    if (dot >= 0)
        return column(field.mid(dot + 1));
    return -1;
}

// A row shorter than the column list reads as null past its end.
QVariant RowTable::value(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0)
        return {};
    const QVariantList &r = rows_[static_cast<size_t>(row)];
    return column < r.size() ? r[column] : QVariant();
}

}  // namespace soramiru::report
