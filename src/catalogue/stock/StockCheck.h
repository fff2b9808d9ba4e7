#pragma once
// The stock check (蔵書点検) without widgets: the confirmation flag tenkenF
// set from a scanner's data file or from single scans at the shelf, its
// reset, the six lists of the page and their printed report.

#include "core/Progress.h"
#include "core/db/Database.h"
#include "core/ui/Prompter.h"
#include "reports/Report.h"

#include <QStringList>

#include <memory>

namespace soramiru::catalogue {

namespace stockmsg {
inline const QString kResetQuestion = QStringLiteral(u"点検フラグを初期化します、実行しますか。");
// A row of the data file whose book number is no number.
QString badRow(const QString &sno, const QString &bookId);
}  // namespace stockmsg

// The items of "選択", in order; the text is also the report's title.
QStringList stockListItems();

// What one scan at the shelf met.
enum class ScanOutcome {
    Confirmed,       // found, now marked
    AlreadyChecked,  // found, marked before
    OnLoan,          // found on the shelf although the register says lent: marked, worth a look
    Discarded,       // a discarded book still on the shelf: marked, to be taken off
    NotRegistered,   // no such book number
    NotANumber,      // no book number at all (an ISBN, letters)
};

struct ScanAnswer {
    ScanOutcome outcome = ScanOutcome::NotANumber;
    qint64 bookId = 0;
    QString title;
    QString text;  // the line the page shows
    bool accepted() const { return outcome == ScanOutcome::Confirmed || outcome == ScanOutcome::AlreadyChecked; }
};

// What a data file did.
struct StockLoadResult {
    qint64 rows = 0;      // rows with a book number
    qint64 marked = 0;    // of those, books of the catalogue (each counted once)
    qint64 unknown = 0;   // numbers the catalogue lacks, passed over silently
    qint64 bad = 0;       // rows reported as not a book number
    QString error;        // the file could not be read (nothing marked)
};

// One row of a data file: the book number as scanned and the scanner's row number.
struct StockFileRow {
    QString bookId;
    QString sno;
};

// Reads a data file: CSV or tab-separated with the fields BOOK_ID and SNo
// (a header line naming them is optional; without one the first value is
// the book number and the second the row number), or one code per line.
// CP932 or UTF-8. Blank lines are passed over.
std::vector<StockFileRow> readStockFile(const QByteArray &bytes, QString *error = nullptr);

// The book number a scanned code stands for: digits only; a label code of
// ten or more digits keeps its last seven (as the number search does); an
// ISBN or anything not a number gives nullopt.
std::optional<qint64> scannedBookNumber(const QString &code);

class StockCheck {
public:
    StockCheck(Database &data, Prompter &prompter) : data_(data), prompter_(prompter) {}

    // "点検初期化": asks first; false when declined.
    bool reset();
    // "点検データの読み込み" of a file already chosen. Rows whose number is no
    // number are reported one by one and passed over.
    StockLoadResult loadFile(const QString &path, Progress *progress = nullptr);
    // One code from the scan input.
    ScanAnswer scan(const QString &code);

    // The listing statement of an item (0..5) of "選択".
    static QString listSql(int item);
    qint64 count(int item);
    // The report "印　　刷" previews for an item.
    report::Report report(int item, const QString &organisation);

private:
    Database &data_;
    Prompter &prompter_;
};

}  // namespace soramiru::catalogue
