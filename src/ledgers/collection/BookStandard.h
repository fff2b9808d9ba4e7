#pragma once
// The national book standard of a school library: how many books a school of
// a kind and a number of classes should hold. The figures are a table of data
// shipped with the program (standards.tsv), not formulas in code.

#include <QStringList>

#include <optional>

namespace soramiru::ledgers::collection {

// In the order of the choice "学校種別"; the numbers are those of the data files.
enum class SchoolKind {
    Elementary = 1,
    LowerSecondary = 2,
    SpecialElementaryVisual = 3,
    SpecialElementary = 4,
    SpecialLowerSecondaryVisual = 5,
    SpecialLowerSecondary = 6,
};
inline constexpr int kSchoolKinds = 6;

QStringList schoolKindNames();
QString schoolKindName(SchoolKind kind);
// A stored number as a kind; anything out of range is an elementary school.
SchoolKind schoolKindOf(int number);

// The standard; nullopt for fewer than one class.
std::optional<qint64> standardBooks(SchoolKind kind, int classes);

}  // namespace soramiru::ledgers::collection
