#pragma once
// Deleting the patrons of a range of operational numbers (TFName_wk2).
// Their loans and reservations stay in the register.

#include "core/db/Database.h"

#include <QString>

namespace soramiru {
class Prompter;
}

namespace soramiru::patrons {

struct DeletionResult {
    enum Outcome { Refused, Declined, Deleted } outcome = Refused;
    int rows = 0;
};

// Both inputs must be whole numbers (else the refusal message); then the
// question; on Yes the patrons from..to (as "%.5d", compared as text) go.
DeletionResult deletePatrons(Database &data, const QString &from, const QString &to, Prompter &prompter);

const QString &deletionQuestion();

}  // namespace soramiru::patrons
