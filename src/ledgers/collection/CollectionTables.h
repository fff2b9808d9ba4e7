#pragma once
// The figures of "蔵書の状況" as the tables a person reads: the same texts in
// the window's grids, in the printed report and in the exported lists.

#include "ledgers/collection/CollectionFigures.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace soramiru::ledgers::collection {

struct FigureTable {
    QString title;
    QStringList headings;
    std::vector<double> widthsMm;  // printed column widths
    std::vector<bool> numeric;     // right-aligned columns
    std::vector<QStringList> rows;
    QStringList notes;             // printed under the table
};

// The pages of the window, in order.
enum class Section { Standard, Classes, Years, Ages, Candidates, Lending, Survey };
inline constexpr int kSections = 7;
QString sectionTitle(Section s);

FigureTable standardTable(const CollectionFigures &f, const CollectionSettings &s);
FigureTable classTable(const CollectionFigures &f);
FigureTable yearTable(const CollectionFigures &f);
FigureTable ageTable(const CollectionFigures &f);
FigureTable candidateTable(const CollectionFigures &f, const CollectionSettings &s);
// Loans per class of borrowers and month of the current school year, with the month totals.
FigureTable lendingTable(const CollectionFigures &f);
// The figures for the yearly surveys, one per line.
FigureTable surveyTable(const CollectionFigures &f, const CollectionSettings &s);
FigureTable table(Section s, const CollectionFigures &f, const CollectionSettings &settings);

// "12,345"; "82.3"
QString count(qint64 n);
QString percent(double p);

}  // namespace soramiru::ledgers::collection
