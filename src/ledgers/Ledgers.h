#pragma once
// The book ledger family: the plain ledger, the ledgers grouped by class,
// storage place and funding source, the discard list and the new-books list.
// What each member asks for, what it selects and how it is printed; the
// windows only gather the inputs.

#include "core/db/Database.h"
#include "reports/DataSource.h"
#include "reports/Report.h"

#include <QDate>
#include <QString>

#include <memory>
#include <optional>

namespace soramiru::ledgers {

enum class Ledger { Prt, Ndc, Hkn, Zgn, Haiki, NewBooks };

enum class RangeKind { BookNumbers = 0, Period = 1 };

struct LedgerInfo {
    Ledger kind;
    QString window;   // class name of the window
    QString caption;  // window caption
    int registId;
    bool periodOnly;
    // Grouped members: the key field, its name field, the code table, the
    // heading of the code range and its initial texts. Empty otherwise.
    QString groupField, groupName, codeTable, codeHeading, codeFrom, codeTo;
    QString titleByNumber, titleByPeriod;

    bool grouped() const { return !groupField.isEmpty(); }
};

const LedgerInfo &info(Ledger kind);
const std::vector<Ledger> &allLedgers();

// The window's inputs as the operator left them.
struct LedgerInputs {
    RangeKind range = RangeKind::BookNumbers;
    QString firstNumber = QStringLiteral("1"), lastNumber = QStringLiteral("9999999");
    QDate firstDate, lastDate;
    QString firstCode, lastCode;
};

// The window's Regist row; a first opening creates it with today's dates
// and the initial texts.
LedgerInputs loadInputs(Database &settings, Ledger kind, const QDate &today);
void saveInputs(Database &settings, Ledger kind, const LedgerInputs &in);

// A book-number text as the run reads it: anything but an integer counts as 0.
qint64 bookNumber(const QString &text);
// A code input as the run reads it; throws AppError when it is not an integer.
int codeNumber(const QString &text);

struct LedgerStatement {
    QString sql;
    QVariantMap binds;  // by name without the colon
};
LedgerStatement statement(Ledger kind, const LedgerInputs &in);

QString titleText(Ledger kind, RangeKind range);
QString rangeText(Ledger kind, const LedgerInputs &in);

// The rows of a run: the statement executed with every value bound.
std::shared_ptr<report::RowTable> selectRows(Database &data, Ledger kind, const LedgerInputs &in);

// The printed ledger over rows of selectRows().
report::Report ledgerReport(Ledger kind, std::shared_ptr<const report::DataSource> rows, const QString &title,
                            const QString &range, const QString &organisation);

// Rows, title and range together: what "実　　行" previews.
report::Report runLedger(Database &data, Ledger kind, const LedgerInputs &in, const QString &organisation);

// "#,#": thousands separators, a zero or missing value prints blank.
QString groupedNumber(const QVariant &v);

}  // namespace soramiru::ledgers
