#pragma once
// Adding books to the catalogue from the CSV files of other programs: the
// book export of the library program りいぶる and the catalogue files of five
// children's-book publishers. Each file is read whole into memory (one
// line per file line, each value whole, however long), then walked in
// identifier order.
//
// In two steps: review() reads the file and checks every line against the
// catalogue without writing to it; apply() then writes the lines the review
// accepted, all in one transaction, new books in batches (BookBatchInsert).
// A book the engine refuses, or a catalogue changed since the review, undoes
// the whole file. A value the book cannot take is handled on its own (left
// empty or cut, and listed); only a line that cannot become a book at all is
// left out.

#include "core/Progress.h"
#include "core/books/BookBatch.h"
#include "core/db/Database.h"
#include "core/db/TableDef.h"
#include "core/tables/ImportReview.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace soramiru::imports {

enum class CsvSource { Riiburu, Fukuinkan, Iwasaki, Doshinsha, Kaiseisha, Kogumasha };
inline constexpr CsvSource kCsvSources[] = {CsvSource::Riiburu,   CsvSource::Fukuinkan, CsvSource::Iwasaki,
                                            CsvSource::Doshinsha, CsvSource::Kaiseisha, CsvSource::Kogumasha};

// The caption of the source's button.
QString sourceCaption(CsvSource source);
// The source of a command-line name (riiburu, fukuinkan, iwasaki, doshinsha, kaiseisha, kogumasha).
std::optional<CsvSource> sourceByName(const QString &name);
// The CSV columns of the source, by name (the work table's layout, each
// column wide enough for any value).
TableDef wtblLayout(CsvSource source);

// One book line of a file: its values by column name, and where it stood.
struct CsvLine {
    const QHash<QString, int> *columns = nullptr;
    QStringList values;
    int lineNo = 0;
    std::vector<tableio::ImportProblem> marked;  // values whose unfit characters became 〓
    QString operator[](const char *column) const { return values.value(columns->value(QString::fromLatin1(column), -1)); }
};

struct CsvImportResult {
    tableio::ImportReview review;
    QString error;         // the file could not be read at all, or holds no book line
    bool cancelled = false;
    bool written = false;  // apply() committed
};

class BookCsvImport {
public:
    explicit BookCsvImport(Database &data) : data_(data) {}

    CsvImportResult review(CsvSource source, const QString &file, Progress *progress = nullptr);
    // Writes the file of the last review; its review is what was written.
    CsvImportResult apply(Progress *progress = nullptr);

private:
    CsvImportResult walk(Progress *progress);
    CsvImportResult write(Progress *progress);

    // A book the review will write: added, or its fields overwritten.
    struct PlannedBook {
        enum Action { Add, Update } action = Add;
        EngineBook book;
    };

    Database &data_;
    CsvSource source_ = CsvSource::Riiburu;
    QString file_;
    QHash<QString, int> columns_;  // column name to its place in a line
    QHash<int, int> fileLines_;    // the file's own line of a row a quoted line break before it moved
    std::vector<CsvLine> lines_;   // the file's book lines, in identifier order
    tableio::ImportReview loadProblems_;  // what reading the file found
    bool loaded_ = false;
    // What the last review found, and the books it writes in file order
    // (publishers' numbered from reviewStart_).
    CsvImportResult reviewed_;
    std::vector<PlannedBook> planned_;
    qint64 reviewStart_ = 1;
};

}  // namespace soramiru::imports
