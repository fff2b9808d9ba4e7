/*
 * Reads and writes the window's settings and target shares as fields P1 to P4 and F1 to F10 of
 * Regist rows. Loading replaces a missing or too low setting by its default, and a targets row
 * with no values is filled from the shipped file and saved on the spot. The classes found among
 * the patrons' numbers are counted here too.
 */
#include "ledgers/collection/CollectionSettings.h"

#include "core/db/Query.h"
#include "core/schema/SettingsRows.h"
#include "ledgers/collection/DataFiles.h"

namespace soramiru::ledgers::collection {

namespace {

QString p(int i) { return QStringLiteral("P%1").arg(i); }
QString f(int i) { return QStringLiteral("F%1").arg(i); }

// A null, non-numeric or too low value gives the fallback: with fallback 5 and lowest 1, a stored
// 0 becomes 5. There is no upper limit here.
int number(const QVariantMap &row, const QString &field, int fallback, int lowest)
{
    const QVariant v = row.value(field);
    bool ok = false;
    const int n = v.toInt(&ok);
    return v.isNull() || !ok || n < lowest ? fallback : n;
}

}  // namespace

CollectionSettings loadSettings(Database &settings)
{
    const QVariantMap row = settingsrows::regist(settings, kSettingsRegistId);
    CollectionSettings s;
    s.kind = schoolKindOf(number(row, p(1), 1, 1));
    s.classes = number(row, p(2), 0, 0);
    s.idleYears = number(row, p(3), 5, 1);
    s.ageYears = number(row, p(4), 10, 0);
    return s;
}

void saveSettings(Database &settings, const CollectionSettings &s)
{
    settingsrows::writeRegist(settings, kSettingsRegistId,
                              {{p(1), int(s.kind)}, {p(2), s.classes}, {p(3), s.idleYears}, {p(4), s.ageYears}});
}

int proposedClasses(Database &data)
{
    // Only five-character numbers count: 10203 and 10217 share 102 and make one class.
    Query q(data, QStringLiteral("SELECT COUNT(*) FROM (SELECT DISTINCT SUBSTR(seito_No, 1, 3) AS c FROM name "
                                 "WHERE LENGTH(seito_No) = 5) classes"));
    return q.scalar().toInt();
}

Targets defaultTargets(SchoolKind kind)
{
    // The first row whose leading column equals the kind wins; without one the shares stay zero.
    Targets t{};
    for (const auto &r : readDataFile(QStringLiteral("targets.tsv")))
        if (r.size() >= 11 && int(r[0]) == int(kind)) {
            for (int i = 0; i < 10; ++i)
                t[i] = r[i + 1];
            break;
        }
    return t;
}

Targets loadTargets(Database &settings, SchoolKind kind)
{
    const int id = kTargetsRegistId + int(kind) - 1;
    const QVariantMap row = settingsrows::regist(settings, id);
    // One filled field is enough to count as stored, and the empty ones then read as 0.
    bool stored = false;
    for (int i = 1; i <= 10 && !stored; ++i)
        stored = !row.value(f(i)).isNull();
    if (!stored) {
        const Targets t = defaultTargets(kind);
        saveTargets(settings, kind, t);
        return t;
    }
    Targets t{};
    for (int i = 0; i < 10; ++i)
        t[i] = row.value(f(i + 1)).toDouble();
    return t;
}

void saveTargets(Database &settings, SchoolKind kind, const Targets &targets)
{
    QVariantMap values;
    for (int i = 0; i < 10; ++i)
        values[f(i + 1)] = targets[i];
    settingsrows::writeRegist(settings, kTargetsRegistId + int(kind) - 1, values);
}

}  // namespace soramiru::ledgers::collection
