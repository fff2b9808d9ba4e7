#pragma once
// The desk's control code sheet: the four Code 39 codes a barcode reader scans
// to switch the desk's pages and to execute or cancel a loan.

#include "reports/Report.h"

#include <QString>

class QWidget;

namespace soramiru {
class Prompter;
}

namespace soramiru::report {

Report controlCodeSheet();

// Writes the sheet to a PDF file; false with a reason when it cannot.
bool writeControlCodeSheet(const QString &pdfPath, QString *error = nullptr);

// Opens the sheet in the preview, from which it is printed.
void showControlCodeSheet(Prompter &prompter, QWidget *parent = nullptr);

}  // namespace soramiru::report
