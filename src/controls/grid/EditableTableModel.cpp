/*
 * Holds the rows of one table for a grid and keeps edits in memory until post() writes them.
 * setData turns typed text into the field's type first, so the pending edits hold typed values.
 * post() drops blank new rows, runs the caller's rule and the key check, and then submits all
 * changes at once; an empty string from it means success.
 */
#include "controls/grid/EditableTableModel.h"

#include "core/db/FieldText.h"
#include "core/text/Cp932.h"

#include <QSqlError>
#include <QSqlIndex>
#include <QSqlRecord>

namespace soramiru {

EditableTableModel::EditableTableModel(Database &db, const QString &table, QObject *parent)
    : QSqlTableModel(parent, db.handle()), db_(db), table_(table)
{
    setTable(db.dialect().tableName(table));
    setEditStrategy(QSqlTableModel::OnManualSubmit);
    if (primaryKey().count() > 0)
        setSort(fieldIndex(primaryKey().fieldName(0)), Qt::AscendingOrder);
    // A new row starts without values (not with a 0 in its number cells).
    connect(this, &QSqlTableModel::primeInsert, this, [](int, QSqlRecord &record) {
        for (int i = 0; i < record.count(); ++i) {
            record.setValue(i, QVariant());
            // Cells left untouched stay out of the INSERT.
            record.setGenerated(i, false);
        }
    });
}

bool EditableTableModel::reload()
{
    const bool ok = select();
    // Qt may load large results in blocks; fetching the rest makes rowCount() cover the whole
    // table.
    while (canFetchMore())
        fetchMore();
    return ok;
}

QVariant EditableTableModel::valueFor(const FieldInfo &field, const QString &typed, bool *ok)
{
    const auto v = fieldtext::toValue(typed, field);
    *ok = v.has_value();
    return v.value_or(QVariant());
}

bool EditableTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole)
        return QSqlTableModel::setData(index, value, role);
    const QString name = record().fieldName(index.column());
    const auto info = db_.fieldInfo(table_, name);
    if (!info)
        return false;
    bool ok = false;
    const QVariant v = valueFor(*info, value.toString(), &ok);
    if (!ok) {
        Q_EMIT conversionRefused(index, value.toString(), fieldtext::conversionError(value.toString(), *info));
        return false;
    }
    return QSqlTableModel::setData(index, v, role);
}

QString EditableTableModel::post()
{
    if (!isDirty())
        return {};
    const QSqlIndex key = primaryKey();
    // From the bottom up, because reverting a new row removes it and shifts the rows below.
    for (int row = rowCount() - 1; row >= 0; --row) {
        if (!isDirty(index(row, 0)))
            continue;
        const QSqlRecord rec = record(row);
        bool empty = true;
        for (int i = 0; i < rec.count(); ++i)
            empty = empty && (rec.isNull(i) || rec.value(i).toString().isEmpty());
        // A new row left without a value is dropped, as if never begun.
        if (empty && headerData(row, Qt::Vertical).toString() == u"*") {
            // Qt's vertical header shows "*" for an inserted row and "!" for a deleted one.
            revertRow(row);
            continue;
        }
        if (beforePost_ && headerData(row, Qt::Vertical).toString() != u"!") {
            const QString refused = beforePost_(*this, row);
            if (!refused.isEmpty())
                return refused;
        }
        // Read again, since the rule may have changed the row.
        const QSqlRecord checked = record(row);
        for (int i = 0; i < key.count(); ++i)
            if (checked.isNull(key.fieldName(i)))
                return QStringLiteral("%1 を入力してください。").arg(headerData(checked.indexOf(key.fieldName(i)), Qt::Horizontal).toString());
    }
    // The dropped rows may have been all there was to write.
    if (!isDirty())
        return {};
    if (submitAll())
        return {};
    // The refused row keeps what was typed, for the user to mend.
    return lastError().text();
}

int EditableTableModel::appendRow()
{
    // Rows count from zero, so the old count is the new row's index.
    const int row = rowCount();
    insertRow(row);
    return row;
}

}  // namespace soramiru
