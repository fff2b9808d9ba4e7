#include "patrons/batch/PatronBatchSettings.h"

#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/startup/TDM.h"
#include "patrons/batch/PatronRange.h"

#include <QDir>

namespace soramiru::patrons {

namespace {

bool rowExists(Database &db, const QString &table, int id)
{
    Query q(db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ID = :PM1").arg(table));
    q.bind(QStringLiteral("PM1"), id);
    return q.scalar().toLongLong() > 0;
}

void appendRow(Database &db, const QString &table, int id)
{
    Query(db, QStringLiteral("INSERT INTO %1 (ID) VALUES (:PM1)").arg(table)).bind(QStringLiteral("PM1"), id).exec();
}

// Field names come from this file only; values are always bound.
void updateRow(Database &db, const QString &table, int id, const QVariantMap &values)
{
    if (!rowExists(db, table, id))
        appendRow(db, table, id);
    if (values.isEmpty())
        return;
    QStringList sets;
    int n = 0;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        sets << QStringLiteral("%1 = :V%2").arg(tables::checkedName(it.key())).arg(++n);
    Query q(db, QStringLiteral("UPDATE %1 SET %2 WHERE ID = :ID").arg(table, sets.join(QStringLiteral(", "))));
    n = 0;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString param = QStringLiteral("V%1").arg(++n);
        const int size = it.value().typeId() == QMetaType::QString ? tables::fieldSize(db, table, it.key()) : 0;
        if (size > 0)
            q.bindText(param, it.value().toString(), size);
        else
            q.bind(param, it.value());
    }
    q.bind(QStringLiteral("ID"), id).exec();
}

QString rangeFrom(const QVariant &v)
{
    return v.isNull() ? QStringLiteral("10101") : normaliseRange(v.toString());
}

}  // namespace

QVariantMap registRow(Database &settings, int id)
{
    if (!rowExists(settings, QStringLiteral("Regist"), id))
        appendRow(settings, QStringLiteral("Regist"), id);
    Query q(settings, QStringLiteral("SELECT * FROM Regist WHERE ID = :PM1"));
    q.bind(QStringLiteral("PM1"), id).exec();
    QVariantMap out;
    if (q.next()) {
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i)
            out.insert(rec.fieldName(i).toUpper(), q.value(i));
    }
    return out;
}

void writeRegist(Database &settings, int id, const QVariantMap &values)
{
    updateRow(settings, QStringLiteral("Regist"), id, values);
}

LabelSettings loadLabelSettings(Database &settings)
{
    const QVariantMap row = registRow(settings, kRegistId);
    LabelSettings s;
    s.from = rangeFrom(row.value(QStringLiteral("P1")));
    s.to = rangeFrom(row.value(QStringLiteral("P2")));
    s.topMm = row.value(QStringLiteral("P4")).toInt();
    s.leftMm = row.value(QStringLiteral("P5")).toInt();
    const int size = row.value(QStringLiteral("P6")).toInt();
    s.schoolNameSizePt = size > 0 ? size : 9;
    const QVariant paper = row.value(QStringLiteral("P7"));
    const int p = paper.toInt();
    if (!paper.isNull() && p >= 0 && p <= static_cast<int>(LabelPaper::CardBack))
        s.paper = static_cast<LabelPaper>(p);
    return s;
}

void saveLabelSettings(Database &settings, const LabelSettings &v)
{
    writeRegist(settings, kRegistId,
                {{QStringLiteral("P1"), normaliseRange(v.from).toInt()},
                 {QStringLiteral("P2"), normaliseRange(v.to).toInt()},
                 {QStringLiteral("P4"), v.topMm},
                 {QStringLiteral("P5"), v.leftMm},
                 {QStringLiteral("P6"), v.schoolNameSizePt},
                 {QStringLiteral("P7"), static_cast<int>(v.paper)}});
}

void saveRange(Database &settings, const QString &from, const QString &to)
{
    writeRegist(settings, kRegistId,
                {{QStringLiteral("P1"), normaliseRange(from).toInt()}, {QStringLiteral("P2"), normaliseRange(to).toInt()}});
}

CardTexts loadCardTexts(Database &data)
{
    Query q(data, QStringLiteral("SELECT B1, B2 FROM Reg WHERE ID = 1"));
    q.exec();
    if (!q.next())
        return {};
    return {q.text(QStringLiteral("B1")), q.text(QStringLiteral("B2"))};
}

void saveCardTexts(Database &data, const CardTexts &texts)
{
    updateRow(data, QStringLiteral("Reg"), 1, {{QStringLiteral("B1"), texts.title}, {QStringLiteral("B2"), texts.logoFile}});
}

QString cardBackFile(const TDM &dm)
{
    const QString folder = dm.values.dataFolder.isEmpty() ? dm.values.workingFolder : dm.values.dataFolder;
    return QDir(folder).filePath(QStringLiteral("Memo2.txt"));
}

}  // namespace soramiru::patrons
