#pragma once
// The reading passbook (読書通帳): each pupil's reading record printed like a
// bank book. Every line has its place by its running number over the whole
// record (line n on page (n-1)/rows+1, row (n-1)%rows+1), so a run that
// continues a passbook prints on the same page, below the last line printed
// by an earlier run; the last line printed is remembered per pupil.

#include "core/db/Database.h"
#include "core/loans/ReadingRecord.h"
#include "reports/Report.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace soramiru {
class Prompter;
}
namespace soramiru::report {
class ReportPresenter;
}

namespace soramiru::circulation {

struct PassbookRequest {
    QString nameId;       // one pupil by the fixed number, or
    QString classPrefix;  // a class as the operational number begins ("301")
    enum class Start { Continue, FromStart, FromDate } start = Start::Continue;
    QDate from;           // FromDate
    bool pages = true;    // the pages read and their running total
};

struct PassbookLine {
    int number = 0;       // the running count of books
    qint64 totalPages = 0;
    ReadingLine line;
};

struct PassbookPupil {
    QString nameId, seitoNo, name;
    std::vector<PassbookLine> lines;  // those to print now
};

class Passbook {
public:
    static constexpr int kRowsPerPage = 20;

    explicit Passbook(Database &data) : db_(data) {}

    static const TableDef &printedTable();
    // Why the request cannot be printed, or nullopt.
    static std::optional<QString> requestError(const PassbookRequest &request);

    // The pupils asked for (by operational number) with the lines to print;
    // a pupil with nothing new is left out.
    std::vector<PassbookPupil> collect(const PassbookRequest &request);
    // The report: a page per passbook page, blank rows above the first new line.
    static report::Report layout(const std::vector<PassbookPupil> &pupils, bool pages);
    // Remembers the last line printed of each pupil (after a print).
    void remember(const std::vector<PassbookPupil> &pupils);
    // The marks of pupils no longer registered (with their record, at the year end).
    static void forgetLeavers(Database &data);
    // The running number of the last line printed for the pupil, 0 when none.
    int lastPrinted(const QString &nameId);

private:
    Database &db_;
};

// The window's print: a refused request is told, nothing new is told, else
// the passbooks are handed to the presenter (the preview, from which they are
// printed) and the last lines remembered. True when something was shown.
bool printPassbooks(Database &data, Prompter &prompter, report::ReportPresenter &presenter,
                    const PassbookRequest &request, QWidget *parent = nullptr);

}  // namespace soramiru::circulation
