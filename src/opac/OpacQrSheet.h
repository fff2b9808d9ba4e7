#pragma once
// The sheet a teacher prints for the classroom: the catalogue's address as a
// QR code the tablets' cameras read, the address in large letters for typing,
// and what to do, in words a pupil can read too.

#include "reports/Report.h"

#include <QStringList>

class QWidget;

namespace soramiru {
class Prompter;
}

namespace soramiru::opac {

// addresses: the first is coded; any others are listed under it. Null with a
// reason when there is none or it cannot be coded.
std::optional<report::Report> qrSheet(const QStringList &addresses, QString *error = nullptr);

bool writeQrSheet(const QStringList &addresses, const QString &pdfPath, QString *error = nullptr);

// The preview, from which the sheet is printed.
void showQrSheet(const QStringList &addresses, Prompter &prompter, QWidget *parent = nullptr);

}  // namespace soramiru::opac
