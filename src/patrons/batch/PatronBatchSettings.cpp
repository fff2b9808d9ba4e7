/*
 * Loads and saves what the patron batch windows remember. The range, margins, size and paper live
 * in one settings row, the card texts in a row of the data database. Range ends are stored as
 * integers and turned back into five-digit text on loading, and missing or unusable values fall
 * back to defaults.
 */
#include "patrons/batch/PatronBatchSettings.h"

#include "core/db/Query.h"
#include "core/schema/SettingsRows.h"
#include "core/startup/TDM.h"
#include "patrons/batch/PatronRange.h"

#include <QDir>

namespace soramiru::patrons {

namespace {

// Storing the number as an integer drops its leading zeros, and normaliseRange() restores them:
// "00101" is saved as 101 and read back as "00101".
QString rangeFrom(const QVariant &v)
{
    return v.isNull() ? QStringLiteral("10101") : normaliseRange(v.toString());
}

}  // namespace

LabelSettings loadLabelSettings(Database &settings)
{
    const QVariantMap row = settingsrows::regist(settings, kRegistId);
    LabelSettings s;
    s.from = rangeFrom(row.value(QStringLiteral("P1")));
    s.to = rangeFrom(row.value(QStringLiteral("P2")));
    s.topMm = row.value(QStringLiteral("P4")).toInt();
    s.leftMm = row.value(QStringLiteral("P5")).toInt();
    const int size = row.value(QStringLiteral("P6")).toInt();
    // A missing size converts to 0, so it takes the 9 pt default along with zero and negative
    // values.
    s.schoolNameSizePt = size > 0 ? size : 9;
    const QVariant paper = row.value(QStringLiteral("P7"));
    const int p = paper.toInt();
    // Null is tested separately because it would convert to 0, which is a real choice (Sheet3x10),
    // instead of keeping the default Sheet4x11. The enum's numbers are what is stored, so they
    // must not be renumbered, and CardBack has to remain the highest or this limit must move.
    if (!paper.isNull() && p >= 0 && p <= static_cast<int>(LabelPaper::CardBack))
        s.paper = static_cast<LabelPaper>(p);
    return s;
}

void saveLabelSettings(Database &settings, const LabelSettings &v)
{
    settingsrows::writeRegist(settings, kRegistId,
                {{QStringLiteral("P1"), normaliseRange(v.from).toInt()},
                 {QStringLiteral("P2"), normaliseRange(v.to).toInt()},
                 {QStringLiteral("P4"), v.topMm},
                 {QStringLiteral("P5"), v.leftMm},
                 {QStringLiteral("P6"), v.schoolNameSizePt},
                 {QStringLiteral("P7"), static_cast<int>(v.paper)}});
}

void saveRange(Database &settings, const QString &from, const QString &to)
{
    settingsrows::writeRegist(settings, kRegistId,
                {{QStringLiteral("P1"), normaliseRange(from).toInt()}, {QStringLiteral("P2"), normaliseRange(to).toInt()}});
}

CardTexts loadCardTexts(Database &data)
{
    const QVariantMap row = settingsrows::reg(data, 1);
    return {row.value(QStringLiteral("B1")).toString(), row.value(QStringLiteral("B2")).toString()};
}

void saveCardTexts(Database &data, const CardTexts &texts)
{
    settingsrows::writeReg(data, 1, {{QStringLiteral("B1"), texts.title}, {QStringLiteral("B2"), texts.logoFile}});
}

QString cardBackFile(const TDM &dm)
{
    const QString folder = dm.values.dataFolder.isEmpty() ? dm.values.workingFolder : dm.values.dataFolder;
    return QDir(folder).filePath(QStringLiteral("Memo2.txt"));
}

}  // namespace soramiru::patrons
