/*
 * Carries rows from one table layout to another by matching field names and passing each value
 * through text, so a field may change its type on the way. Rows the target will not take are
 * counted apart instead of stopping the run. copyReplace and copyDrop build on copyRows, then
 * retire the source, and hold these steps in one outer transaction, so they are committed
 * together.
 */
#include "core/schema/TableCopy.h"

#include "core/db/DbError.h"
#include "core/db/FieldText.h"
#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/db/Transaction.h"

namespace soramiru::tablecopy {
namespace {

// Deletes the source, unless rows were dropped: then it is kept under a free
// name, so the rows that did not fit can still be seen and mended.
void retireSource(Database &db, const QString &source, Result &result)
{
    // The source gives up its name in both cases, which copyReplace relies on for its rename.
    if (result.dropped.isEmpty()) {
        tables::drop(db, source);
        return;
    }
    const QString name = keptName(db, source);
    tables::rename(db, source, name);
    result.keptAs = name;
}

}  // namespace

QString keptName(Database &db, const QString &table)
{
    // With BOOK_OLD1 and BOOK_OLD2 present the answer is BOOK_OLD3. A gap is filled first, so a
    // higher number does not prove a later copy.
    for (int i = 1;; ++i) {
        const QString name = QStringLiteral("%1_OLD%2").arg(table).arg(i);
        if (!tables::exists(db, name))
            return name;
    }
}

Result copyRows(Database &db, const QString &source, const QString &target)
{
    const std::vector<FieldInfo> sourceFields = db.fields(source);
    // An empty field list is taken to mean that there is no such table.
    if (sourceFields.empty())
        throw DbError(QStringLiteral("Table %1 does not exist").arg(source));
    QStringList names;
    std::vector<FieldInfo> targetFields;
    std::vector<int> sourceIndex;
    // names, targetFields and sourceIndex stay parallel: entry k of each describes the same
    // column. If the second of three source fields is unknown to the target, sourceIndex becomes
    // 0, 2.
    for (int i = 0; i < static_cast<int>(sourceFields.size()); ++i) {
        if (const auto t = db.fieldInfo(target, sourceFields[i].name)) {
            names << t->name;
            targetFields.push_back(*t);
            sourceIndex.push_back(i);
        }
    }

    Result result;
    Transaction whole(db);
    tables::RowInserter inserter(db, target, names);
    // sourceIndex is used as a position in this result, so the SELECT must keep the column order
    // of db.fields.
    Query rows(db, QStringLiteral("SELECT * FROM %1").arg(db.dialect().tableName(tables::checkedName(source))));
    rows.exec();
    while (rows.next()) {
        QVariantList values;
        bool convertible = true;
        for (size_t k = 0; k < targetFields.size() && convertible; ++k) {
            const QVariant v = rows.value(sourceIndex[k]);
            // Null skips the text step and stays null.
            if (v.isNull()) {
                values << QVariant();
                continue;
            }
            const auto converted =
                fieldtext::toValue(fieldtext::fromValue(v, sourceFields[sourceIndex[k]].type), targetFields[k]);
            // A failed conversion ends the loop with values too short, so the insert below depends
            // on convertible.
            convertible = converted.has_value();
            if (convertible)
                values << *converted;
        }
        bool written = false;
        if (convertible) {
            Transaction row(db);  // a savepoint: a failed insert must not abort the whole copy
            try {
                inserter.insert(values);
                row.commit();
                written = true;
            } catch (const DbError &) {
            }
        }
        if (written)
            ++result.copied;
        else
            result.dropped << rows.value(0);
    }
    whole.commit();
    return result;
}

Result copyReplace(Database &db, const QString &source, const QString &target)
{
    Transaction t(db);
    Result result = copyRows(db, source, target);
    // Must come before the rename, which needs the source's name to be free.
    retireSource(db, source, result);
    tables::rename(db, target, source);
    t.commit();
    return result;
}

Result copyDrop(Database &db, const QString &source, const QString &target)
{
    Transaction t(db);
    Result result = copyRows(db, source, target);
    retireSource(db, source, result);
    t.commit();
    return result;
}

}  // namespace soramiru::tablecopy
