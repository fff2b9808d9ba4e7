#pragma once
// Adding books to the catalogue from the tab-separated MARC text delivered
// with purchased books (one book per line, no header).
//
// In two steps: review() reads the file and checks every line against the
// catalogue without writing; apply() writes the accepted lines in one
// transaction. A value the book cannot take is handled on its own (a class
// that is no number becomes 0, an ISBN that is none is left empty, a price
// or date that is none is left empty or today's, a long value is cut), and
// listed; a line that cannot become a book (no number, a number in use, a
// line too long or with a character Shift-JIS lacks) is left out and listed.
// The accepted lines are written in batches (BookBatchInsert). A book the
// engine refuses, or a catalogue changed since the review, undoes the whole
// file; the outcome is told once, after the transaction has ended.

#include "core/Progress.h"
#include "core/books/BookBatch.h"
#include "core/db/Database.h"
#include "core/tables/ImportReview.h"
#include "core/ui/Prompter.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace soramiru::imports {

enum class MarcKind { Nissyoren, Opl };
enum class MarcNumbering { FromStart, FromFile };

// A row of a code table as the default lists show it.
struct CodeChoice {
    qint64 id = 0;
    QString name;
    QString caption() const { return QStringLiteral("%1 %2").arg(id).arg(name); }
};
// The rows of HKN, ZAIGEN or UKEIRE in code order.
std::vector<CodeChoice> codeChoices(Database &db, const QString &table);

struct MarcImportOptions {
    MarcKind kind = MarcKind::Nissyoren;
    MarcNumbering numbering = MarcNumbering::FromFile;
    QString startNumber;  // as typed; empty counts as 0
    // The code chosen under デフォルトの指定 (null: none).
    QVariant defaultHkn, defaultZaigen, defaultUkeire;
    QDate today = QDate::currentDate();
};

struct MarcImportResult {
    tableio::ImportReview review;
    int added = 0;
    QList<int> withoutNumber;  // lines whose number was not above 0
    QList<int> numberInUse;    // lines whose number the catalogue already held
    QList<int> notStored;      // lines with a value the engine cannot take
    QString error;             // the file or the options could not be used, or the write was refused (nothing written)
    bool stopped = false;      // nothing was written (an error, a cancel, a review)
    bool cancelled = false;
};

inline constexpr int kMarcMaxLineBytes = 3000;
inline constexpr int kMarcFields = 70;

class MarcFileImport {
public:
    MarcFileImport(Database &db, Prompter &prompter) : db_(db), prompter_(prompter) {}

    // The start number offered on activation: one above the highest book number.
    qint64 suggestedStart();

    // Reads and checks the file; writes nothing.
    MarcImportResult review(const QString &file, const MarcImportOptions &options, Progress *progress = nullptr);
    // Writes the file of the last review and tells the outcome through the prompter.
    MarcImportResult apply(Progress *progress = nullptr);
    // Both in one go, for callers without a review.
    MarcImportResult run(const QString &file, const MarcImportOptions &options, Progress *progress = nullptr);

    // The message of a finished import ("図書データの読み込みは完了しました。" and what was left out).
    static QString doneMessage(const MarcImportResult &result);

private:
    MarcImportResult walk(const std::vector<QStringView> &lines, Progress *progress);
    MarcImportResult write(Progress *progress);

    Database &db_;
    Prompter &prompter_;
    MarcImportOptions options_;
    qint64 start_ = 0;
    bool loaded_ = false;
    // What the last review found: the books it adds, as the engine takes
    // them, and the numbers it found taken.
    MarcImportResult reviewed_;
    std::vector<EngineBook> books_;
    std::vector<qint64> numbersInUse_;
};

}  // namespace soramiru::imports
