#pragma once
// The book batch work without widgets: scan-and-set (TFBook_WK6, TFBook_WK7),
// code conversion over a number range (TFBook_wk4) and range deletion, which
// closes the books' open loans and keeps their history (TFBOOK_DEL). The windows only carry their answers to widgets.

#include "core/db/Database.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace soramiru {
class Prompter;
}

namespace soramiru::batch {

// The book number a scan or a typed text stands for: its digits; twelve of
// them (a long label code) give "1" and digits 6 to 11; more than nine keep
// the last nine; no digits give 0.
qint64 scannedBookNumber(const QString &text);

// A whole number typed into a range or code input; nullopt when it is empty,
// holds anything but digits (and a leading sign), or is too long.
std::optional<qint64> wholeNumber(const QString &text);

const QString &notFoundMessage();  // "該当する本はありません。"

// What one scan did, for the window to show.
struct ScanAnswer {
    bool done = false;
    // Shown for a second after a book was set ("廃棄処理完了" ...).
    QString status;
    // What the number input holds afterwards: empty after a book was set,
    // the number looked for when there was none, the scan as read when the
    // scan was refused before any lookup.
    QString input;
};

// One scan, one answer, one write: each book is set as soon as it is read.
class BookScanner {
public:
    BookScanner(Database &data, Prompter &prompter) : data_(data), prompter_(prompter) {}

    // 廃棄: haikiF and the discard date.
    ScanAnswer discard(const QString &scan, const QDate &date);
    // 禁帯: kintaiF.
    ScanAnswer forbidLending(const QString &scan);
    // 保管場所: HKN_ID from the location input (a code number).
    ScanAnswer setLocation(const QString &scan, const QString &location);

private:
    ScanAnswer apply(const QString &scan, const QVariantMap &changes, const QString &status);
    Database &data_;
    Prompter &prompter_;
};

// A storage location of the drop-down list.
struct Location {
    qint64 code = 0;
    QString name;
};
QList<Location> storageLocations(Database &data);

// ---- code conversion (TFBook_wk4) ----

enum class CodeKind { None = -1, Ndc = 0, Place = 1, Funding = 2, Acquisition = 3 };
// The BOOK field of each kind: NDC_ID, HKN_ID, ZAIGEN_ID, UKEIRE_ID.
QString codeField(CodeKind kind);

struct ConversionInput {
    CodeKind kind = CodeKind::None;
    QString from, to;          // 登録番号 から / まで
    QString oldCode, newCode;  // 変換前 / 変換後
};

struct ConversionResult {
    enum Outcome { Declined, Refused, Converted } outcome = Declined;
    int books = 0;
};

const QString &conversionQuestion();       // "コード変換を実行します。"
const QString &conversionRefusedMessage();  // "設定項目に不備があるために実行できません。"

// Asks; on Yes checks the inputs (a code kind, four whole numbers, a range
// that is not reversed) and replaces the code in one transaction.
ConversionResult convertCodes(Database &data, const ConversionInput &input, Prompter &prompter);

// ---- range deletion (TFBOOK_DEL) ----

// What a deletion over a range would remove.
struct DeletionPlan {
    qint64 from = 0, to = 0;
    bool discardedOnly = true;
    int books = 0;
    int openLoans = 0;    // loans of those books still open, closed by the deletion
    int lentBooks = 0;    // books on loan among the books
    QList<qint64> lent;   // the first few of them, lowest first
};

struct DeletionResult {
    enum Outcome { Refused, Nothing, Declined, Deleted } outcome = Refused;
    int books = 0;
    int loansClosed = 0;
};

const QString &deletionQuestion();  // "データを削除します。ほんとうに削除してもよいですか。"
// What becomes of the books' loans, under the window's choices and in its question.
const QString &keptHistoryNote();

class RangeDeletion {
public:
    RangeDeletion(Database &data, Prompter &prompter) : data_(data), prompter_(prompter) {}

    // The checks of the two inputs (a message when refused), the count, the
    // question with the count, and on Yes the deletion in one transaction.
    DeletionResult run(const QString &from, const QString &to, bool discardedOnly);

    DeletionPlan plan(qint64 from, qint64 to, bool discardedOnly);
    // Deletes what plan() counts: the books, their open loans closed (a
    // borrower's count of books on loan drops by them), their history kept.
    DeletionResult execute(qint64 from, qint64 to, bool discardedOnly);

private:
    Database &data_;
    Prompter &prompter_;
};

}  // namespace soramiru::batch
