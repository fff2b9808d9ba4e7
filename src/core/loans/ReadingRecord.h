#pragma once
// Each pupil's reading record: one line per book lent, kept by the fixed
// number NAME_ID, so it outlives the year end (which drops the returned
// loans of the register) and the yearly renumbering. Reading history is
// personal data: what is kept, and until when, is the school's setting.
//
// The loan store writes the lines inside the loan's transaction; a line
// refers to its loan (LOAN_ID), so taking in the register again never adds
// a loan twice.

#include "core/db/Database.h"
#include "core/db/TableDef.h"

#include <QDate>
#include <QString>

#include <vector>

namespace soramiru {

// What the school keeps (settings database, AppConfig). The default keeps
// titles, and only until the pupil leaves.
struct ReadingPolicy {
    bool enabled = true;
    bool removeOnLeaving = true;
    bool titles = true;  // false: the date, class and pages only, no book

    static ReadingPolicy read(Database &settings);
    void write(Database &settings) const;
    // What is kept about a pupil under this policy, in plain words for the
    // settings window.
    QString description() const;
    bool operator==(const ReadingPolicy &) const = default;
};

struct ReadingLine {
    qint64 id = 0;       // the line's key, in the order lines were written
    QString nameId;
    qint64 bookId = 0;   // 0 when only counts are kept
    QString title, author;
    double ndc = 0;
    int pages = 0;       // 0 when the book gave none
    QDate lentOn;
};

class ReadingRecord {
public:
    explicit ReadingRecord(Database &data) : db_(data) {}

    static const TableDef &table();
    // Creates the table when missing; answers whether it did.
    static bool createIfMissing(Database &data);

    // The open loans of the patron that have no line yet, written as the
    // policy says (nothing when it is off). In the caller's transaction.
    void recordLoansOf(const QString &nameId, const ReadingPolicy &policy);
    // A cancelled loan was never a loan: its line goes.
    void forgetLoan(qint64 loanId);
    // Every loan in the register of a registered patron that has no line
    // yet (switching the record on, the upgrade that brings it). Answers how
    // many lines were written.
    qint64 takeInRegister(const ReadingPolicy &policy = {});
    // Stores the school's new policy. Switching on takes in the register
    // (this year's loans are there from the first day); switching to counts
    // only strips the titles already kept. Answers the lines taken in.
    static qint64 applyPolicy(Database &settings, Database &data, const ReadingPolicy &policy);
    // The lines of patrons no longer registered (after the year end's
    // removal), unless the school keeps them. Answers how many went.
    qint64 forgetLeavers(const ReadingPolicy &policy);

    // A patron's whole record, oldest first, from a day on when given.
    std::vector<ReadingLine> linesOf(const QString &nameId, const QDate &from = {});

    // The leading digits of a BOOK.pageSuu text ("123p", "１２３ページ"), 0 when none.
    static int pagesOf(const QString &pageText);

private:
    void insertFromRegister(const QString &condition, const QVariantMap &values, const ReadingPolicy &policy,
                            qint64 *written);
    Database &db_;
};

}  // namespace soramiru
