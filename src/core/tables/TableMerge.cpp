/*
 * Copies rows from a second SQLite connection into the target database, one at a time. One outer
 * transaction on the target holds the whole merge, the creation of a lacking table included, and a
 * nested one around each write lets a refused row drop out alone. For each source row a count by
 * first field picks the insert or the update statement; both take the same positional values.
 */
#include "core/tables/TableMerge.h"

#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/db/Transaction.h"
#include "core/schema/Schema.h"
#include "core/startup/TDM.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

namespace soramiru::tableio {

ImportResult mergeTable(Database &target, const QString &sourceFolder, const QString &table, MergeMode mode,
                        Progress *progress)
{
    ImportResult result;
    const QString sourceFile = QDir(sourceFolder).filePath(TDM::dataFileName());
    if (!QFileInfo::exists(sourceFile)) {
        result.error = QStringLiteral("%1 がありません。").arg(QDir::toNativeSeparators(sourceFile));
        return result;
    }
    try {
        auto source = Database::openSqlite(sourceFile, QStringLiteral("merge"));
        const std::vector<FieldInfo> sourceFields = source->fields(table);
        if (sourceFields.empty()) {
            result.error = QStringLiteral("%1 に %2 がありません。").arg(QDir::toNativeSeparators(sourceFile), table);
            return result;
        }
        Transaction t(target);
        if (!tables::exists(target, table)) {
            TableDef def;
            if (const TableDef *known = schema::find(table)) {
                def = *known;
            } else {
                // A table the schema does not know gets the source's fields, with the first one as
                // its key, because the matching below goes by the first field too.
                def.name = table;
                for (const FieldInfo &f : sourceFields)
                    def.fields.push_back({f.name, f.type, f.size});
                def.primaryKey = {sourceFields.front().name};
            }
            tables::create(target, def);
        }
        const std::vector<FieldInfo> targetFields = target.fields(table);
        // Only positions both layouts have are copied: with 5 source fields and 7 target fields,
        // the statements name the target's first 5 and leave the last 2 out.
        const int count = static_cast<int>(std::min(sourceFields.size(), targetFields.size()));
        QStringList names, params, sets;
        for (int i = 0; i < count; ++i) {
            names << targetFields[i].name;
            params << QStringLiteral(":v%1").arg(i);
            sets << QStringLiteral("%1 = :v%2").arg(targetFields[i].name).arg(i);
        }
        const QString name = target.dialect().tableName(tables::checkedName(table));
        const QString key = targetFields.front().name;
        // Runs on the target inside the open transaction, so it also counts rows merged earlier in
        // this run. If two source rows share a first value and the first was inserted, Add passes
        // over the second and Update overwrites with it.
        Query find(target, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = :PM1").arg(name, key));
        Query insert(target, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(name, names.join(u", "), params.join(u", ")));
        Query update(target, QStringLiteral("UPDATE %1 SET %2 WHERE %3 = :PM1").arg(name, sets.join(u", "), key));
        const qint64 total = progress ? tables::rowCount(*source, table) : 0;
        if (progress) {
            progress->begin();
            progress->step(0, total);
        }
        // The guard ends the progress on every way out of the block: the last row, a cancel or an
        // exception.
        const auto ended = qScopeGuard([&] {
            if (progress)
                progress->end();
        });
        Query rows(*source, QStringLiteral("SELECT * FROM %1").arg(tables::checkedName(table)));
        rows.exec();
        qint64 seen = 0;
        while (rows.next()) {
            if (progress) {
                // Steps with the rows already handled, so the first row reports 0.
                progress->step(seen++, total);
                if (progress->cancelled()) {
                    result.cancelled = true;
                    // Leaves only the loop, so the commit after it still runs and keeps what was
                    // merged.
                    break;
                }
            }
            const bool found = find.bind(QStringLiteral("PM1"), rows.value(0)).scalar().toLongLong() > 0;
            // Such a row counts neither as merged nor as skipped.
            if (found && mode == MergeMode::Add)
                continue;
            Query &q = found ? update : insert;
            for (int i = 0; i < count; ++i)
                q.bind(QStringLiteral("v%1").arg(i), rows.value(i));
            if (found)
                q.bind(QStringLiteral("PM1"), rows.value(0));
            // Without its own nested transaction a failed statement would, on PostgreSQL, void the
            // outer one and every row before it.
            Transaction row(target);
            try {
                q.exec();
                row.commit();
                ++result.rows;
            } catch (const DbError &) {
                row.rollback();
                ++result.skipped;
            }
        }
        t.commit();
    } catch (const DbError &e) {
        result.error = e.message();
    }
    return result;
}

}  // namespace soramiru::tableio
