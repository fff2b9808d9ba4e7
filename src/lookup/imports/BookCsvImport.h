#pragma once
// Adding books to the catalogue from the CSV files of other programs: the
// book export of the library program りいぶる and the catalogue files of five
// children's-book publishers. Each file is first read into the scratch table
// WTBL of the settings database (one text column per CSV column, the
// identifier as key), then walked in key order.
//
// A fault that stops the import undoes the whole file: publisher files are
// appended under new numbers, so a half-imported file could not be read again
// without adding its first books twice.

#include "core/Progress.h"
#include "core/db/Database.h"
#include "core/db/TableDef.h"
#include "core/ui/Prompter.h"

#include <QString>

namespace soramiru::imports {

enum class CsvSource { Riiburu, Fukuinkan, Iwasaki, Doshinsha, Kaiseisha, Kogumasha };
inline constexpr CsvSource kCsvSources[] = {CsvSource::Riiburu,   CsvSource::Fukuinkan, CsvSource::Iwasaki,
                                            CsvSource::Doshinsha, CsvSource::Kaiseisha, CsvSource::Kogumasha};

// The caption of the source's button.
QString sourceCaption(CsvSource source);
// The WTBL layout of the source: its CSV columns, then the file line each row came from.
TableDef wtblLayout(CsvSource source);

struct CsvImportResult {
    int added = 0;
    int updated = 0;
    bool stopped = false;  // nothing was imported: a fault, an empty file or a cancel (already told)
    bool cancelled = false;
};

class BookCsvImport {
public:
    // data: the catalogue's database; settings: the working folder's, which holds WTBL.
    BookCsvImport(Database &data, Database &settings, Prompter &prompter)
        : data_(data), settings_(settings), prompter_(prompter)
    {
    }

    CsvImportResult run(CsvSource source, const QString &file, Progress *progress = nullptr);

private:
    Database &data_;
    Database &settings_;
    Prompter &prompter_;
};

}  // namespace soramiru::imports
