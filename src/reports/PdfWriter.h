#pragma once
// A PDF writer of our own for laid-out pages, written one page at a time so a
// long report never has to be held whole. Text goes out as runs of glyph
// numbers in fonts embedded once (TrueType outlines, only the glyphs used);
// "[TOTALPAGES#]" texts are written last, when the count is known, as a small
// second content stream of their page.
//
// It draws what the report engine's ledgers and lists are made of: text,
// lines, shapes and barcodes. Pictures, and fonts without TrueType outlines,
// are left to Qt's PDF engine (writePdf falls back to it).

#include "reports/Document.h"

#include <QFile>
#include <QString>

#include <memory>

namespace soramiru::report {

class PdfWriter {
public:
    PdfWriter();
    ~PdfWriter();
    PdfWriter(const PdfWriter &) = delete;
    PdfWriter &operator=(const PdfWriter &) = delete;

    // Whether this writer can draw every item of the report (no pictures, every
    // font embeddable). Checked before anything is written.
    static bool canWrite(const Report &report);
    static bool canWrite(const Document &doc);

    bool open(const QString &path, const QString &title, const QSizeF &pageSizeMm, QString *error = nullptr);
    // The items must stay valid until finish() (their objects are the document's).
    void addPage(const Page &page);
    int pagesWritten() const;
    // Writes the page-count texts, fonts and the cross-reference table. False
    // with a reason when the file could not be written.
    bool finish(QString *error = nullptr);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Lays the report out and writes it page by page: no page is kept after it is
// written. Falls back to the laid-out document and Qt's PDF engine for what
// PdfWriter cannot draw. pages: the number written. problems: what could not
// be printed (a missing picture ...).
bool writeReportPdf(const Report &report, const QString &path, QString *error = nullptr, int *pages = nullptr,
                    QStringList *problems = nullptr);

}  // namespace soramiru::report
