#include "core/db/TableKeys.h"

#include "core/db/DbError.h"
#include "core/db/EngineMessage.h"
#include "core/db/Query.h"
#include "core/db/TableOps.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace soramiru::tables {

std::vector<KeyColumn> primaryKey(Database &db, const QString &table)
{
    std::vector<std::pair<int, KeyColumn>> found;
    if (db.kind() == EngineKind::SQLite) {
        QSqlQuery q(db.handle());
        if (!q.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(checkedName(table))))
            throw DbError(engineMessage(q.lastError()));
        bool integerKey = false;
        while (q.next()) {
            // Field 5 is the column's place in the key, counted from 1, and 0 for a column outside
            // it. With PRIMARY KEY (b, a) on a table declared as a, b the rows give a=2 and b=1,
            // and the sort returns b, a.
            const int position = q.value(5).toInt();
            if (position == 0)
                continue;
            integerKey = q.value(2).toString().compare(u"INTEGER", Qt::CaseInsensitive) == 0;
            found.push_back({position, {q.value(1).toString(), q.value(3).toInt() == 0}});
        }
        // A sole INTEGER key is the row number, which is never missing.
        if (found.size() == 1 && integerKey)
            found.front().second.acceptsNull = false;
    } else {
        Query q(db, QStringLiteral(
                        "SELECT k.column_name, k.ordinal_position FROM information_schema.table_constraints t "
                        "JOIN information_schema.key_column_usage k ON k.constraint_schema = t.constraint_schema "
                        "AND k.constraint_name = t.constraint_name "
                        "WHERE t.constraint_type = 'PRIMARY KEY' AND t.table_schema = current_schema() AND t.table_name = :PM1"));
        // PostgreSQL keeps unquoted names in lower case, and its key columns are implicitly NOT
        // NULL, hence the fixed false below.
        q.bind(QStringLiteral("PM1"), table.toLower()).exec();
        while (q.next())
            found.push_back({q.value(1).toInt(), {q.value(0).toString(), false}});
    }
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<KeyColumn> out;
    for (auto &[position, column] : found)
        out.push_back(std::move(column));
    return out;
}

}  // namespace soramiru::tables
