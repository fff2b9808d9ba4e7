#pragma once
// Adding books to the catalogue from the CSV files of other programs: the
// book export of the library program りいぶる and the catalogue files of five
// children's-book publishers. Each file is first read into the scratch table
// WTBL of the settings database (one text column per CSV column, one row per
// file line), then walked in identifier order.
//
// In two steps: review() reads the file and checks every line against the
// catalogue without writing to it; apply() then writes the lines the review
// accepted, all in one transaction. A value the book cannot take is handled
// on its own (left empty or cut, and listed); only a line that cannot become
// a book at all is left out.

#include "core/Progress.h"
#include "core/db/Database.h"
#include "core/db/TableDef.h"
#include "core/tables/ImportReview.h"

#include <QString>

namespace soramiru::imports {

enum class CsvSource { Riiburu, Fukuinkan, Iwasaki, Doshinsha, Kaiseisha, Kogumasha };
inline constexpr CsvSource kCsvSources[] = {CsvSource::Riiburu,   CsvSource::Fukuinkan, CsvSource::Iwasaki,
                                            CsvSource::Doshinsha, CsvSource::Kaiseisha, CsvSource::Kogumasha};

// The caption of the source's button.
QString sourceCaption(CsvSource source);
// The source of a command-line name (riiburu, fukuinkan, iwasaki, doshinsha, kaiseisha, kogumasha).
std::optional<CsvSource> sourceByName(const QString &name);
// The WTBL layout of the source: its CSV columns, then the file line each row came from.
TableDef wtblLayout(CsvSource source);

struct CsvImportResult {
    tableio::ImportReview review;
    QString error;         // the file could not be read at all, or holds no book line
    bool cancelled = false;
    bool written = false;  // apply() committed
};

class BookCsvImport {
public:
    // data: the catalogue's database; settings: the working folder's, which holds WTBL.
    BookCsvImport(Database &data, Database &settings) : data_(data), settings_(settings) {}

    CsvImportResult review(CsvSource source, const QString &file, Progress *progress = nullptr);
    // Writes the file of the last review; its review is what was written.
    CsvImportResult apply(Progress *progress = nullptr);

private:
    CsvImportResult walk(bool write, Progress *progress);

    Database &data_;
    Database &settings_;
    CsvSource source_ = CsvSource::Riiburu;
    QString file_;
    tableio::ImportReview loadProblems_;  // what reading the file into WTBL found
    bool loaded_ = false;
};

}  // namespace soramiru::imports
