#pragma once
// Rebuilds what the desk derives from the lending register: each loan's
// operational number, the books' lent and reserved flags and the patrons'
// counts of books on loan. The work is the loan store's; this names it for
// the register tools.

#include "core/loans/LoanStore.h"

#include <QStringList>

namespace soramiru::circulation {

// The passes, in order; progress is stepped after each (done of passCount()).
inline int readjustPassCount() { return LoanStore::readjustPassCount(); }

// Throws DbError (everything rolled back) when a pass fails; an error thrown
// from progress aborts the same way.
inline ReadjustReport readjust(Database &db, Progress *progress = nullptr) { return LoanStore(db).readjust(progress); }

// What the operator is told of books with more than one open loan.
inline QString duplicateOpenLoansText(const QList<qint64> &books)
{
    QStringList numbers;
    for (const qint64 id : books.mid(0, 20))
        numbers << QStringLiteral("%1").arg(id, 7, 10, QLatin1Char('0'));
    if (books.size() > 20)
        numbers << QStringLiteral("他%1冊").arg(books.size() - 20);
    return QStringLiteral("貸出簿に、同じ図書が２回以上「貸出中」で載っています（") + numbers.join(QStringLiteral("、"))
           + QStringLiteral("）。") + QChar(u'\n')
           + QStringLiteral("返却のたびに１件ずつ返却されます。貸出簿ﾏｽﾀｰの編集で誤った行を確かめてください。");
}

}  // namespace soramiru::circulation
