/*
 * Runs each batch window as a modal dialog on the stack, so a call returns only after the user
 * closes it and the caller can then refresh its data.
 */
#include "patrons/batch/PatronBatch.h"

#include "patrons/batch/TFNAME_WK4.h"
#include "patrons/batch/TFName_wk2.h"
#include "patrons/batch/TFName_wk3.h"

namespace soramiru {

void openPatronLabels(QWidget *parent, TDM &dm, Prompter &prompter)
{
    TFName_wk3 window(dm, prompter, parent);
    window.exec();
}

void openClassList(QWidget *parent, TDM &dm, Prompter &prompter)
{
    TFNAME_WK4 window(dm, prompter, parent);
    window.exec();
}

void openPatronDeletion(QWidget *parent, TDM &dm, Prompter &prompter)
{
    TFName_wk2 window(dm, prompter, parent);
    window.exec();
}

}  // namespace soramiru
