#pragma once
// Lending statistics over the loan register kashibo: the ranking of books,
// the ranking of borrowers, loans per class and month of the school year, and
// each borrower's record. The register is only read; the two tables that are
// built go to the scratch table WTBL of the settings database, within one
// transaction so that another run's rows are never seen.

#include "core/db/Database.h"
#include "reports/DataSource.h"
#include "reports/Report.h"

#include <QDate>
#include <QString>

#include <functional>
#include <memory>

namespace soramiru::ledgers {

enum class Lending { Books, Patrons, ClassMonth, Record };

struct LendingInfo {
    Lending kind;
    QString window;   // class name
    QString caption;  // window caption
    int registId;
};
const LendingInfo &info(Lending kind);

enum class RankKey { BookNumber = 0, Isbn = 1, Title = 2 };

struct LendingInputs {
    QDate first, last;
    bool range = false;  // "生徒番号の指定": あり
    QString firstNo, lastNo;
    int minimum = 1;
    RankKey key = RankKey::BookNumber;
    bool names = false;  // "利用者名も出す"

    // The operational-number range as the run compares it: "なし" is everything.
    QString fromNo() const { return range ? firstNo : QStringLiteral("00000"); }
    QString toNo() const { return range ? lastNo : QStringLiteral("99999"); }
};

// The window's Regist row; a first opening takes the period and range of head.
// The record window always uses its range; the class window starts with "なし".
LendingInputs loadLendingInputs(Database &settings, Lending kind);
void saveLendingInputs(Database &settings, Lending kind, const LendingInputs &in);

// "期間 2026/04/01 ～　2027/03/31 "
QString periodText(const QString &caption, const QDate &first, const QDate &last);

using Progress = std::function<void(qint64 done, qint64 all)>;

// Ranking of books: one row per group (KEYV, cnt, syomei2), largest count first.
std::shared_ptr<report::RowTable> rankBooks(Database &data, const LendingInputs &in);
// The borrowings of the groups of rankBooks() (every group when null), by
// group key: (seitoNo, name) in number and date order.
std::shared_ptr<QHash<QString, std::shared_ptr<report::RowTable>>> bookBorrowers(Database &data, const LendingInputs &in,
                                                                                 const report::DataSource *groups = nullptr);
QString bookRankingTitle(RankKey key);
report::Report bookRankingReport(const LendingInputs &in, std::shared_ptr<const report::DataSource> groups,
                                 std::shared_ptr<QHash<QString, std::shared_ptr<report::RowTable>>> borrowers,
                                 const QString &organisation);
report::Report runBookRanking(Database &data, const LendingInputs &in, const QString &organisation);

// Ranking of borrowers: WTBL (Name_ID, Seito_No, Name, suu) rebuilt, then its
// rows of at least the minimum count, largest first.
std::shared_ptr<report::RowTable> rankPatrons(Database &data, Database &settings, const LendingInputs &in,
                                              const Progress &progress = {});
report::Report patronRankingReport(const LendingInputs &in, std::shared_ptr<const report::DataSource> rows,
                                   const QString &organisation);

// Loans per class and month: WTBL (Class, t01..t12, goukei) rebuilt, then read
// back by class.
std::shared_ptr<report::RowTable> classMonthTable(Database &data, Database &settings, const LendingInputs &in,
                                                  const Progress &progress = {});
// The column sums of the class table (t01..t12, goukei).
std::vector<qint64> classMonthTotals(const report::DataSource &rows);
// The month column of a loan date: April t01 … March t12.
int monthColumn(const QDate &loanDate);
QStringList classMonthHeadings();  // "クラス", "４月" … "３月", "計"
report::Report classMonthReport(const LendingInputs &in, std::shared_ptr<const report::DataSource> rows,
                                const QString &organisation);

// Each borrower's record, by current operational number and loan date.
std::shared_ptr<report::RowTable> borrowerRecords(Database &data, const LendingInputs &in);
report::Report borrowerRecordReport(const LendingInputs &in, std::shared_ptr<const report::DataSource> rows,
                                    const QString &organisation);

}  // namespace soramiru::ledgers
