#pragma once
// Overdue books without widgets: the loans due by a cut-off date for a range
// of operational numbers, their class lists, due-date list and request
// letters, the remembered range and letter preface; and the on-loan list in
// its four orders with its printed list.

#include "core/db/Database.h"
#include "reports/Report.h"

#include <QDate>

#include <optional>
#include <vector>

namespace soramiru::circulation {

// One overdue (or open) loan with its patron and book.
struct OverdueRow {
    QString nameId;
    QString seitoNo;  // the patron's current operational number (on-loan list: the loan's)
    QString name;
    qint64 bookId = 0;
    QString title;
    QDate lent;
    QDate due;
    bool reserved = false;
};

// The first three characters of an operational number: grade and class.
QString classOf(const QString &seitoNo);

// Why a range of operational numbers cannot be used, or nullopt.
std::optional<QString> overdueRangeError(const QString &from, const QString &to);

enum class OverdueOrder { ByNumber, ByDueDate };

// Open loans due on or before cutoff whose patron's current operational
// number lies in [from, to] (compared as text); loans of deleted patrons are
// left out. Throws AppError for a bad range.
std::vector<OverdueRow> overdueLoans(Database &db, const QDate &cutoff, const QString &from, const QString &to,
                                     OverdueOrder order);

// クラス別一覧表: each class starts a page (pageBreak) or follows on.
report::Report classList(const std::vector<OverdueRow> &rows, const QString &organisation, bool pageBreak);
// 期日順一覧表.
report::Report dueDateList(const std::vector<OverdueRow> &rows, const QString &organisation);
// 個人別請求書(A5): one page per patron; printTitles false leaves the title cells empty.
report::Report requestLetters(const std::vector<OverdueRow> &rows, const QString &organisation,
                              const QString &preface, bool printTitles, const QDate &printedOn);

// The operational number range remembered in Regist row 45 (created with
// "10101" and "99999" when missing).
struct OverdueRange {
    QString from, to;
};
OverdueRange loadOverdueRange(Database &settings);
void saveOverdueRange(Database &settings, const OverdueRange &range);

// The letter preface "Memo1.txt" (rich text) of the data folder.
struct PrefaceLoad {
    QString text;
    QString error;  // not empty: the file exists but cannot be used
};
PrefaceLoad loadPreface(const QString &file);
// False with the reason when the file cannot be written.
bool savePreface(const QString &file, const QString &text, QString *error = nullptr);

// The on-loan list's tabs, in order.
enum class OnLoanOrder { ByNumber, ByBook, ByLent, ByDue };
const QStringList &onLoanTabTitles();
// Every open loan in the tab's order (fields nid, seito, pname, bid, title,
// lent, due, reserved, flag); 番号 is the number stored in the loan.
QString onLoanSql(OnLoanOrder order);
std::vector<OverdueRow> onLoanRows(Database &db, OnLoanOrder order);
// 貸 出 中 図 書 一 覧 表.
report::Report onLoanList(const std::vector<OverdueRow> &rows, const QString &organisation);

}  // namespace soramiru::circulation
