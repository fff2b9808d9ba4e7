#pragma once
// The pupils' catalogue as plain files a school can put anywhere (a folder on
// the tablets, its own web space): the page's files, export.js answering the
// page's requests in the browser, and catalogue-data.js holding the shown
// books as they are at the export. The data is a script that sets a global,
// not JSON fetched, because browsers refuse fetch() on file:// pages.
//
// Only book fields and counts are written; the word and reading searches
// look in the same fields as the server's, with the readings folded by the
// same table (see export.js for what differs).

#include "opac/CatalogueQuery.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace soramiru::opac {

struct ExportResult {
    bool ok = false;
    QString error;
    int books = 0;
    qint64 bytes = 0;  // of all files written
};

struct ExportOptions {
    // The time the page says its availability is of.
    QDateTime asOf = QDateTime::currentDateTime();
    // Called after each file is written; false stops the export there, as
    // a failed write does (tests cut an export short with it).
    std::function<bool(const QString &file)> wrote;
};

// The files go into a folder beside `folder` and take its place once all are
// written, so an export cut short leaves the previous one (or nothing). An
// existing folder is replaced only when it is empty or a previous export.
ExportResult exportCatalogue(CatalogueQuery &query, const QString &folder, const ExportOptions &options = {});

// The names an export writes.
QStringList exportedFiles();

}  // namespace soramiru::opac
