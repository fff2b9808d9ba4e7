#pragma once
// What the window "蔵書の状況" is set to: the school's kind and number of
// classes, the two thresholds of the weeding list, and the target share of
// each NDC main class. All of it is kept in the settings table Regist (row 70
// for the window, rows 71.. for the targets of each school kind), so it is
// remembered like every window's choices; a missing target row takes the
// shipped standard distribution (targets.tsv).

#include "core/db/Database.h"
#include "ledgers/collection/BookStandard.h"

#include <array>

namespace soramiru::ledgers::collection {

inline constexpr int kSettingsRegistId = 70;
inline constexpr int kTargetsRegistId = 71;  // + kind − 1

struct CollectionSettings {
    SchoolKind kind = SchoolKind::Elementary;
    int classes = 0;
    int idleYears = 5;   // 廃棄候補: not lent for this many years
    int ageYears = 10;   // 廃棄候補: registered more than this many years ago
};

CollectionSettings loadSettings(Database &settings);
void saveSettings(Database &settings, const CollectionSettings &s);

// The classes among the patrons' operational numbers (their first three
// characters), a proposal for the number of classes.
int proposedClasses(Database &data);

// Percent of the books of classes 0..9.
using Targets = std::array<double, 10>;
Targets defaultTargets(SchoolKind kind);
Targets loadTargets(Database &settings, SchoolKind kind);
void saveTargets(Database &settings, SchoolKind kind, const Targets &targets);

}  // namespace soramiru::ledgers::collection
