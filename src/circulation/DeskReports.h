#pragma once
// The desk's printed lists: the daily lending and return lists.

#include "core/db/Database.h"
#include "reports/Report.h"

#include <QDate>

namespace soramiru::circulation {

// Loans lent (lending) or returned (!lending) between from and to, by the
// operational number stored in the loan.
report::Report dailyList(Database &data, const QString &organisation, bool lending, const QDate &from, const QDate &to);

}  // namespace soramiru::circulation
