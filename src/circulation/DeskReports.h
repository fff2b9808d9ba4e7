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

#include "circulation/Reservations.h"

namespace soramiru::circulation {

// 予約一覧表: the rows of the status page as listed.
report::Report reservationList(const std::vector<Reservation> &rows, const QString &organisation);
// 図書の予約リスト: the queue of one copy (the reservation list dialog).
report::Report queueList(const std::vector<Reservation> &rows, const QString &title);
// 予約図書の連絡: the notice for one reservation, with a cut-off copy.
report::Report reservationNotice(const Reservation &row, const QString &title, bool printTitle);

}  // namespace soramiru::circulation
