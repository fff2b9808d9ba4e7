#pragma once
// The painter pass: draws laid-out pages on any QPainter device — the
// preview's page images, a printer, or a PDF file.

#include "reports/Document.h"

#include <QImage>
#include <QPageLayout>
#include <QString>

#include <functional>

class QPainter;
class QPrinter;

namespace soramiru::report {

// Draws one page. The device's origin must be the paper's top-left corner;
// its logical resolution gives the scale.
void paintPage(QPainter &painter, const Document &doc, int page);

// One page as an image at the given resolution, on white.
QImage renderPage(const Document &doc, int page, int dpi);

// False with a reason when the file cannot be written. Uses PdfWriter when it
// can draw every item, Qt's PDF engine otherwise.
bool writePdf(const Document &doc, const QString &path, QString *error = nullptr);

// Prints the printer's page range (all pages when none is chosen) on pages of
// the document's size. False with a reason when the printer cannot be used.
bool printDocument(const Document &doc, QPrinter &printer, QString *error = nullptr);

// Prints pageCount pages drawn by paint (0-based), for documents whose pages
// are not all at hand (packed pages).
bool printPages(int pageCount, const QString &title, QPrinter &printer,
                const std::function<void(QPainter &, int page)> &paint, QString *error = nullptr);

// Always through Qt's PDF engine (pictures, fonts PdfWriter cannot embed).
bool writePdfWithQt(const Document &doc, const QString &path, QString *error = nullptr);

// The paper of a document as a page layout without margins (landscape when wider than tall).
QPageLayout pageLayoutOf(const QSizeF &pageSizeMm);

}  // namespace soramiru::report
