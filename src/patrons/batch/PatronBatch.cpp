#include "patrons/batch/PatronBatch.h"

namespace soramiru {

void openPatronLabels(QWidget *, TDM &, Prompter &) {}
void openClassList(QWidget *, TDM &, Prompter &) {}
void openPatronDeletion(QWidget *, TDM &, Prompter &) {}

}  // namespace soramiru
