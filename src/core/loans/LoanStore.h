#pragma once
// The one writer of the lending register kashibo and of what derives from
// it: BOOK.kashidashiF (true exactly while the book has an open loan) and
// name.mihenkyakuSU (the patron's number of open loans). Every change of a
// loan row changes those in the same transaction; the reservations a loan
// ends go through ReservationStore inside it.
//
// Each writing transaction takes the register's table lock first (a no-op
// on SQLite, whose write lock is taken at BEGIN), so the readjustment, which
// takes it for its whole run, never sees a loan written meanwhile.

#include "core/Progress.h"
#include "core/db/Database.h"
#include "core/loans/ReadingRecord.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

namespace soramiru {

// The test for an open loan, spelled once: kashidashiF = '1' on the given
// table name or alias of kashibo.
QString openLoanSql(const QString &table = QStringLiteral("kashibo"));

struct OpenLoan {
    qint64 bookId = 0;
    QString nameId;
    QString seitoNo;  // as stored in the loan
    QDate lentOn, due;
    QString title;          // BOOK.syomei2; empty when the book is gone
    QString patronSeitoNo;  // the borrower's operational number now
    QString patronName;
};

struct LendResult {
    enum Kind {
        Lent,
        NoPatron,       // the patron has gone
        NoBooks,        // nothing chosen
        BookGone,       // a chosen book was deleted meanwhile
        LentMeanwhile,  // another desk lent a chosen book since it was scanned
        FlagDrift,      // the register has an open loan the book's flag does not show
    };
    Kind kind = Lent;
    qint64 bookId = 0;  // the book that stopped the loan
};

struct ClosedLoan {
    qint64 bookId = 0;
    QString nameId;
    QDate lentOn;
};

enum class CloseHow { Return, Cancel };

// What the readjustment found besides the values it rebuilt.
struct ReadjustReport {
    // Books with more than one open loan in the register (data carried over
    // from older systems): the desk returns them one loan at a time.
    QList<qint64> duplicateOpenBooks;
};

class LoanStore {
public:
    explicit LoanStore(Database &db) : db_(db) {}
    // reading: what the pupils' reading record keeps of each loan (the
    // school's setting; without it, the default).
    LoanStore(Database &db, const ReadingPolicy &reading) : db_(db), reading_(reading) {}

    // Lends the books to the patron in one transaction: a row each (the
    // patron's operational number now, the book's stored ISBN), each book
    // flagged lent, the count raised, and the patron's own reservations of
    // those titles ended, and the loans written into the reading record as
    // the policy says. Anything but Lent leaves the database as it was.
    // beforeEach runs inside the transaction before each book (tests).
    // Throws DbError when the engine fails (rolled back as well).
    LendResult lend(const QString &nameId, const QList<qint64> &books, const QDate &lentOn, const QDate &due,
                    const std::function<void(qint64)> &beforeEach = {});

    // Closes the oldest open loan of the book: returned on the given date, or
    // deleted (a cancelled loan, which leaves the reading record too). Its borrower's count falls by one (never
    // below 0); the book stays flagged lent while another open loan of it
    // remains. nullopt, nothing written, when the book has no open loan.
    std::optional<ClosedLoan> close(qint64 bookId, const QDate &on, CloseHow how);

    bool isOpen(qint64 bookId);
    std::optional<OpenLoan> openLoanOf(qint64 bookId);
    std::vector<OpenLoan> openLoansOfPatron(const QString &nameId);
    // The open loans of every copy with this stored ISBN, by the borrower's
    // operational number; loans of patrons no longer registered are left out.
    std::vector<OpenLoan> openLoansOfIsbn(const QString &isbn12);

    // Deleted books keep their history: the returned loans stay in the
    // register under the book's number and stored ISBN, so the statistics
    // of past years still count them (the year end's removal of returned
    // loans is the one way to drop them). An open loan is closed, returned
    // on the given day, and its borrower's count falls; the reservations
    // go. In the caller's transaction, or one of its own. Answers how many
    // open loans were closed.
    qint64 forgetBooks(const QList<qint64> &ids, const QDate &on = QDate::currentDate());
    // A renumbered book keeps its loans and reservations (call in the
    // transaction that renumbers it, after lockForWrite()).
    void carryBook(qint64 from, qint64 to);
    // The register's and the reservations' locks, for a caller that writes
    // other rows before calling in here in one transaction.
    void lockForWrite();

    // The returned loans whose return date lies in the range ("期間指定での削除").
    qint64 removeReturnedBetween(const QDate &from, const QDate &to);
    // The returned loans stored with an operational number in the range
    // (the leavers of the new school year).
    qint64 removeReturnedOfNumbers(const QString &from, const QString &to);

    // The register editor's rows, named by their key (LOAN_ID). Values are
    // program values by field name (dates as QDate, BOOK_ID as a number,
    // null for empty); the derived values of every book and patron a change
    // touches follow in the same transaction.
    enum class RowEdit { Done, Changed, Incomplete };
    // A new row needs a book and a patron; Incomplete (nothing written) without.
    RowEdit addRow(const QVariantMap &fields, qint64 *key = nullptr);
    // Changes the row only while it still holds the values the editor
    // showed (shown: the editable fields as read); Changed, nothing
    // written, when another place changed or deleted it meanwhile.
    RowEdit changeRow(qint64 key, const QVariantMap &shown, const QVariantMap &changes);
    RowEdit removeRow(qint64 key, const QVariantMap &shown);
    // The fields the editor may write, in its column order.
    static const QStringList &rowFields();

    // A count never set reads as none on loan.
    void tidyCounts();

    // Puts the derived values of these books and patrons in step with the
    // register (after a change of register rows by the editor).
    void resync(const QList<qint64> &bookIds, const QStringList &nameIds);

    // Rebuilds everything derived from the register, in one transaction
    // that shuts out the desk's writes for its duration. Throws DbError
    // (everything rolled back) when a pass fails.
    static int readjustPassCount();
    ReadjustReport readjust(Progress *progress = nullptr);

private:
    void lockRegister();
    // Deletes returned rows that also meet condition (over :PM1 and :PM2).
    qint64 removeReturned(const QString &condition, const QVariant &from, const QVariant &to);
    Database &db_;
    ReadingPolicy reading_;
};

}  // namespace soramiru
