#pragma once
// Loans of a period counted per key (a book, a patron, a number and month),
// on either engine, without handing a million rows one by one through the
// driver: a server groups them itself; SQLite, which runs in this process,
// is stepped through with its own calls and counted here.

#include "core/db/Database.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace soramiru::ledgers {

// The loans counted: a condition on kashibo (" WHERE …", "kashibo."
// columns) and the values bound to its parameters.
struct LoanFilter {
    QString where;
    QList<std::pair<QString, QVariant>> binds;
};

using LoanCountProgress = std::function<void(qint64 done, qint64 all)>;
using EachCount = std::function<void(const QVariantList &key, qint64 count)>;

// Calls each(key, count) once per distinct value of the columns (SQL
// expressions over kashibo), in no set order. NULL keys are a value too;
// a key's values are NULL, integers or texts.
void countLoansBy(Database &db, const LoanFilter &filter, const QStringList &columns, const LoanCountProgress &progress,
                  const EachCount &each);

}  // namespace soramiru::ledgers
