/*
 * Copies one table's rows out of another catalogue's SQLite file into the target, all under one
 * outer transaction. A missing table is created first; then the two layouts are paired by
 * position, and three prepared statements look up, insert or update by the first field. Each write
 * also has an inner transaction, so a refused row undoes only itself. The keys written are
 * collected and handed to recount just before the outer commit, which makes the rows and their
 * recounted values permanent together.
 */
#include "core/tables/TableMerge.h"

#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/db/Transaction.h"
#include "core/loans/LoanStore.h"
#include "core/loans/ReservationStore.h"
#include "core/schema/Schema.h"
#include "core/tables/DerivedFields.h"
#include "core/startup/TDM.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

namespace soramiru::tableio {

namespace {

// The lent and reserved flags of the books written, the open loans of the
// patrons written, from this catalogue's own register.
void recount(Database &target, const QString &table, const QVariantList &keys)
{
    // With no key written the register is left alone; past this point the list passed to resync
    // has at least one entry.
    if (keys.isEmpty())
        return;
    if (table.compare(u"BOOK", Qt::CaseInsensitive) == 0) {
        QList<qint64> books;
        for (const QVariant &k : keys)
            books << k.toLongLong();
        LoanStore(target).resync(books, {});
        ReservationStore reservations(target);
        for (const qint64 id : books)
            reservations.recomputeFlag(id);
    } else if (table.compare(u"name", Qt::CaseInsensitive) == 0) {
        // Patron keys stay text while book keys become numbers, so a text key such as 0012 keeps
        // its zeros.
        QStringList patrons;
        for (const QVariant &k : keys)
            patrons << k.toString();
        LoanStore(target).resync({}, patrons);
    }
}

}  // namespace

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
            // The program's own definition wins over the source's layout, so the pairing below can
            // meet tables of different lengths.
            if (const TableDef *known = schema::find(table)) {
                def = *known;
            } else {
                def.name = table;
                for (const FieldInfo &f : sourceFields)
                    def.fields.push_back({f.name, f.type, f.size});
                // The lookup below matches on the first field, so that field becomes the key.
                def.primaryKey = {sourceFields.front().name};
            }
            tables::create(target, def);
        }
        const std::vector<FieldInfo> targetFields = target.fields(table);
        // Fields past the shorter layout are left out: with 12 in the source and 10 in the target,
        // the last two source fields are not copied; the other way round, an update leaves the
        // target's last two as they are.
        const int count = static_cast<int>(std::min(sourceFields.size(), targetFields.size()));
        QStringList names, params, sets;
        // The register's own values are recounted here after, not taken.
        std::vector<int> copied;
        for (int i = 0; i < count; ++i)
            if (!derivedField(table, targetFields[i].name))
                copied.push_back(i);
        // Placeholders carry the field's position, not its place in copied: if field 2 of four is
        // derived, the statements hold :v0, :v1 and :v3. The binding loop below must use the same
        // numbers.
        for (const int i : copied) {
            names << targetFields[i].name;
            params << QStringLiteral(":v%1").arg(i);
            sets << QStringLiteral("%1 = :v%2").arg(targetFields[i].name).arg(i);
        }
        const QString name = target.dialect().tableName(tables::checkedName(table));
        const QString key = targetFields.front().name;
        Query find(target, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = :PM1").arg(name, key));
        Query insert(target, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(name, names.join(u", "), params.join(u", ")));
        Query update(target, QStringLiteral("UPDATE %1 SET %2 WHERE %3 = :PM1").arg(name, sets.join(u", "), key));
        const qint64 total = progress ? tables::rowCount(*source, table) : 0;
        if (progress) {
            progress->begin();
            progress->step(0, total);
        }
        // Ends the progress on every way out of this block, a thrown DbError included.
        const auto ended = qScopeGuard([&] {
            if (progress)
                progress->end();
        });
        Query rows(*source, QStringLiteral("SELECT * FROM %1").arg(tables::checkedName(table)));
        rows.exec();
        qint64 seen = 0;
        QVariantList written;
        while (rows.next()) {
            if (progress) {
                progress->step(seen++, total);
                if (progress->cancelled()) {
                    // Leaves only the loop, so the recount and the commit still run for the rows
                    // already written.
                    result.cancelled = true;
                    break;
                }
            }
            // Asked afresh for each row within the same transaction, so a key that the source
            // holds twice is found the second time once its first row went in.
            const bool found = find.bind(QStringLiteral("PM1"), rows.value(0)).scalar().toLongLong() > 0;
            if (found && mode == MergeMode::Add)
                continue;
            Query &q = found ? update : insert;
            for (const int i : copied)
                q.bind(QStringLiteral("v%1").arg(i), rows.value(i));
            if (found)
                q.bind(QStringLiteral("PM1"), rows.value(0));
            Transaction row(target);
            try {
                q.exec();
                row.commit();
                ++result.rows;
                // Reached only after the inner commit, so recount gets no key of a skipped row.
                written << rows.value(0);
            } catch (const DbError &) {
                row.rollback();
                ++result.skipped;
            }
        }
        recount(target, table, written);
        t.commit();
    } catch (const DbError &e) {
        result.error = e.message();
    }
    return result;
}

}  // namespace soramiru::tableio
