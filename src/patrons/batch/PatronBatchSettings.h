#pragma once
// What the patron batch windows remember between runs: the range, margins,
// school-name size and paper in Regist row 11 (settings database), the card
// title and logo file in Reg row 1 (data database), and the card back text in
// "Memo2.txt" of the data folder.

#include "core/db/Database.h"

#include <QString>
#include <QVariantMap>

namespace soramiru {
class TDM;
}

namespace soramiru::patrons {

enum class LabelPaper { Sheet3x10 = 0, Sheet4x11 = 1, CardFront = 2, CardBack = 3 };

struct LabelSettings {
    QString from = QStringLiteral("10101");
    QString to = QStringLiteral("10101");
    int topMm = 0;
    int leftMm = 0;
    int schoolNameSizePt = 9;
    LabelPaper paper = LabelPaper::Sheet4x11;
};

inline constexpr int kRegistId = 11;

// Regist row 11, appended when missing; empty values take the defaults.
LabelSettings loadLabelSettings(Database &settings);
void saveLabelSettings(Database &settings, const LabelSettings &values);
// The class list keeps only the range in the same row.
void saveRange(Database &settings, const QString &from, const QString &to);

struct CardTexts {
    QString title;
    QString logoFile;
};

CardTexts loadCardTexts(Database &data);
// Into Reg row 1, appended when missing.
void saveCardTexts(Database &data, const CardTexts &texts);

// "Memo2.txt" in the data folder (the working folder when no data folder is set).
QString cardBackFile(const TDM &dm);

}  // namespace soramiru::patrons
