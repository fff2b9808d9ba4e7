/*
 * Creates, changes, inspects and fills tables on SQLite or PostgreSQL, with SQL that comes from
 * the dialect or is chosen by engine kind. Names cannot be bound as parameters, so checkedName()
 * and engineName() vet those that are spliced into statement text. Operations that change which
 * fields a table name stands for end with forgetLayout(), because hasField(), fieldSize() and
 * RowInserter all rely on fieldInfo() and must not be given the layout from before the change.
 */
#include "core/db/TableOps.h"

#include "core/db/DbError.h"
#include "core/db/EngineMessage.h"
#include "core/db/Query.h"
#include "core/text/Cp932.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace soramiru::tables {

// Returns the name so that the check can sit inside the arg() that builds a statement. ASCII
// letters, digits, _ and $ are accepted, but neither a digit nor $ in first place: name_2 passes,
// 2name and a-b throw.
QString checkedName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    if (!re.match(name).hasMatch())
        throw DbError(QStringLiteral("Invalid table or field name: %1").arg(name));
    return name;
}

namespace {

QString engineName(Database &db, const QString &table)
{
    return db.dialect().tableName(checkedName(table));
}

struct IndexInfo {
    QString name;
    QStringList columns;
    bool unique = false;
};

// Explicit indexes of a SQLite table (not the automatic ones of a key).
std::vector<IndexInfo> sqliteIndexes(Database &db, const QString &table)
{
    std::vector<IndexInfo> out;
    QSqlQuery q(db.handle());
    if (!q.exec(QStringLiteral("PRAGMA index_list(\"%1\")").arg(checkedName(table))))
        throw DbError(engineMessage(q.lastError()));
    while (q.next()) {
        if (q.value(3).toString() != u"c")  // origin: c = CREATE INDEX
            continue;
        // In index_list, field 1 is the index name and field 2 its unique flag. index_info then
        // gives the columns in index order, which has to be kept for the index to be rebuilt the
        // same.
        IndexInfo info{q.value(1).toString(), {}, q.value(2).toInt() != 0};
        QSqlQuery cols(db.handle());
        if (!cols.exec(QStringLiteral("PRAGMA index_info(\"%1\")").arg(checkedName(info.name))))
            throw DbError(engineMessage(cols.lastError()));
        while (cols.next())
            info.columns << cols.value(2).toString();
        out.push_back(info);
    }
    return out;
}

}  // namespace

// Compares without case because PostgreSQL lists unquoted names in lower case while callers may
// pass them in mixed case.
bool exists(Database &db, const QString &table)
{
    return list(db).contains(table, Qt::CaseInsensitive);
}

QStringList list(Database &db)
{
    if (db.kind() == EngineKind::SQLite) {
        QStringList names;
        // Names beginning with sqlite_ belong to the engine, such as sqlite_sequence, and are not
        // tables of the program.
        Query q(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'"));
        q.exec();
        while (q.next())
            names << q.value(0).toString();
        return names;
    }
    QStringList names;
    Query q(db, QStringLiteral("SELECT table_name FROM information_schema.tables "
                               "WHERE table_schema = current_schema() AND table_type = 'BASE TABLE'"));
    q.exec();
    while (q.next())
        names << q.value(0).toString();
    return names;
}

void create(Database &db, const TableDef &def)
{
    // All field names are vetted before the first statement runs, so a bad one throws before
    // anything has been created.
    checkedName(def.name);
    for (const auto &f : def.fields)
        checkedName(f.name);
    db.exec(db.dialect().createTableSql(def));
    for (const auto &index : def.indexes)
        db.exec(db.dialect().createIndexSql(def.name, index));
    db.forgetLayout(def.name);
}

bool createIfMissing(Database &db, const TableDef &def)
{
    if (exists(db, def.name))
        return false;
    create(db, def);
    return true;
}

void drop(Database &db, const QString &table)
{
    db.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(engineName(db, table)));
    db.forgetLayout(table);
}

// Deletes the rows only. The table, its indexes and its fields stay, so the cached layout remains
// valid.
void empty(Database &db, const QString &table)
{
    db.exec(QStringLiteral("DELETE FROM %1").arg(engineName(db, table)));
}

// Index names carry the table name as a prefix, so they have to follow the table. Only indexes
// with the old prefix are touched; others keep their names.
void rename(Database &db, const QString &from, const QString &to)
{
    const QString oldPrefix = (from + u'_').toLower();
    const QString newPrefix = (to + u'_').toLower();
    db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(engineName(db, from), engineName(db, to)));
    if (db.kind() == EngineKind::SQLite) {
        // SQLite keeps index names on a rename; they would clash with the
        // indexes of a new table of the old name.
        for (const auto &index : sqliteIndexes(db, to)) {
            if (!index.name.toLower().startsWith(oldPrefix))
                continue;
            db.exec(QStringLiteral("DROP INDEX %1").arg(checkedName(index.name)));
            // Cutting off the prefix gives back the logical name: for a table t1, t1_isbn becomes
            // isbn, and the dialect builds the physical name again from the new table name.
            db.exec(db.dialect().createIndexSql(
                to, IndexDef{index.name.mid(oldPrefix.size()), index.columns, index.unique}));
        }
    } else {
        Query q(db, QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = current_schema() "
                                   "AND tablename = :PM1"));
        q.bind(QStringLiteral("PM1"), to.toLower()).exec();
        QStringList names;
        while (q.next())
            names << q.value(0).toString();
        // PostgreSQL can rename an index in place, so nothing is rebuilt. The new prefix needs no
        // check here, because engineName() has already vetted the new table name above.
        for (const QString &name : names)
            if (name.startsWith(oldPrefix))
                db.exec(QStringLiteral("ALTER INDEX %1 RENAME TO %2")
                            .arg(checkedName(name), newPrefix + name.mid(oldPrefix.size())));
    }
    // Both names now mean something else: the old one is gone and the new one has just appeared.
    db.forgetLayout(from);
    db.forgetLayout(to);
}

bool hasField(Database &db, const QString &table, const QString &field)
{
    return db.fieldInfo(table, field).has_value();
}

int fieldSize(Database &db, const QString &table, const QString &field)
{
    const auto info = db.fieldInfo(table, field);
    return info ? info->size : -1;
}

void addField(Database &db, const QString &table, const FieldDef &field)
{
    db.exec(QStringLiteral("ALTER TABLE %1 ADD %2 %3")
                .arg(engineName(db, table), checkedName(field.name), db.dialect().columnType(field, false)));
    db.forgetLayout(table);
}

bool hasIndex(Database &db, const QString &table, const QString &index)
{
    // Only the stored side is folded to lower case in the queries below, so the physical name has
    // to come from the dialect in lower case.
    const QString physical = db.dialect().physicalIndexName(table, index);
    if (db.kind() == EngineKind::SQLite) {
        Query q(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='index' "
                                   "AND lower(tbl_name) = lower(:PM1) AND lower(name) = :PM2"));
        return q.bind(QStringLiteral("PM1"), table).bind(QStringLiteral("PM2"), physical).scalar().toInt() > 0;
    }
    Query q(db, QStringLiteral("SELECT COUNT(*) FROM pg_indexes WHERE schemaname = current_schema() "
                               "AND tablename = :PM1 AND indexname = :PM2"));
    return q.bind(QStringLiteral("PM1"), table.toLower()).bind(QStringLiteral("PM2"), physical).scalar().toInt() > 0;
}

void addIndex(Database &db, const QString &table, const IndexDef &index)
{
    checkedName(index.name);
    for (const auto &f : index.fields)
        checkedName(f);
    db.exec(db.dialect().createIndexSql(table, index));
}

qint64 rowCount(Database &db, const QString &table)
{
    return Query(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(engineName(db, table))).scalar().toLongLong();
}

void repair(Database &db, const QString &table)
{
    if (db.kind() == EngineKind::SQLite)
        db.exec(QStringLiteral("REINDEX %1").arg(engineName(db, table)));
    else
        db.exec(QStringLiteral("REINDEX TABLE %1").arg(engineName(db, table)));
}

void optimise(Database &db, const QString &table)
{
    if (db.kind() == EngineKind::SQLite)
        db.exec(QStringLiteral("ANALYZE %1").arg(engineName(db, table)));
    else
        db.exec(QStringLiteral("VACUUM ANALYZE %1").arg(engineName(db, table)));
}

void compact(Database &db)
{
    if (db.kind() == EngineKind::SQLite)
        db.exec(QStringLiteral("VACUUM"));
}

// Looks up each field once, so that insert() knows which values to cut without asking the engine
// again. A field the table lacks throws here, before any row is written.
RowInserter::RowInserter(Database &db, const QString &table, const QStringList &fields) : db_(db)
{
    QStringList placeholders;
    for (int i = 0; i < fields.size(); ++i) {
        checkedName(fields[i]);
        placeholders << QStringLiteral(":v%1").arg(i);
        placeholders_ << placeholders.last();
        const auto info = db.fieldInfo(table, fields[i]);
        if (!info)
            throw DbError(QStringLiteral("No field %1 in %2").arg(fields[i], table));
        // 0 marks a value that is bound as it stands, without cutting.
        textSizes_.push_back(info->type == FieldType::Text ? info->size : 0);
    }
    query_ = std::make_unique<Query>(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                             .arg(engineName(db, table), fields.join(u", "), placeholders.join(u", ")));
}

RowInserter::~RowInserter() = default;

// Values pair with the constructor's fields by position. A list that is too short leaves the
// remaining fields NULL, and values beyond the last field are ignored.
void RowInserter::insert(const QVariantList &values)
{
    for (int i = 0; i < static_cast<int>(textSizes_.size()); ++i) {
        const QVariant v = i < values.size() ? values[i] : QVariant();
        const QString &name = placeholders_[i];
        if (textSizes_[i] > 0 && !v.isNull())
            query_->bindText(name, v.toString(), textSizes_[i]);
        else
            query_->bind(name, v);
    }
    query_->exec();
}

// keys() and values() of a QVariantMap both run in key order, so each value meets its own field.
// The statement is prepared anew on each call; for many rows, keep one RowInserter.
void insertRecord(Database &db, const QString &table, const QVariantMap &values)
{
    RowInserter(db, table, values.keys()).insert(values.values());
}

}  // namespace soramiru::tables
