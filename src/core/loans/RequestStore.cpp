/*
 * Keeps requests for books in yoyakuReq, where jyoutai 0 means undecided. add writes a row at 0
 * after two checks, waiting and waitingFor read the rows still at 0, and decide records the
 * outcome, after which the others no longer list or count the request. add opens its own
 * transaction; decide opens none, so it can share its caller's.
 */
#include "core/loans/RequestStore.h"

#include "core/db/Query.h"
#include "core/db/Transaction.h"
#include "core/loans/TableLock.h"

namespace soramiru {

RequestStore::Added RequestStore::add(qint64 bookId, const QString &cardNo, const QString &code, int limit,
                                      const QDateTime &at)
{
    Transaction t(db_);
    // Two tablets sending one card at once: the count and the insert must
    // not interleave. SQLite's write lock, taken at BEGIN, already keeps them
    // apart; on the server the table lock shuts other adders out (requests
    // are few, readers never wait).
    lockTable(db_, QStringLiteral("yoyakuReq"), true);
    Query same(db_, QStringLiteral("SELECT COUNT(*) FROM yoyakuReq WHERE code = :PM1 AND jyoutai = 0 AND Book_ID = :PM2"));
    // Undecided rows alone count, so a code whose request for this book was declined may ask
    // again. Leaving here skips the commit, with nothing written yet.
    if (same.bind(QStringLiteral("PM1"), code).bind(QStringLiteral("PM2"), bookId).scalar().toLongLong() > 0)
        return Added::AlreadyWaiting;
    Query count(db_, QStringLiteral("SELECT COUNT(*) FROM yoyakuReq WHERE code = :PM1 AND jyoutai = 0"));
    // The new request is not in the count yet, hence >=: with limit 3, two waiting let a third in,
    // and three refuse a fourth. A limit of 0 refuses every request.
    if (count.bind(QStringLiteral("PM1"), code).scalar().toLongLong() >= limit)
        return Added::OverLimit;
    Query(db_, QStringLiteral("INSERT INTO yoyakuReq (Book_ID, cardNo, code, iraiDTime, jyoutai) "
                              "VALUES (:PM1, :PM2, :PM3, :PM4, 0)"))
        .bind(QStringLiteral("PM1"), bookId)
        .bindText(QStringLiteral("PM2"), cardNo, 13)
        .bindText(QStringLiteral("PM3"), code, 6)
        .bind(QStringLiteral("PM4"), at)
        .exec();
    t.commit();
    return Added::Stored;
}

std::vector<BookRequest> RequestStore::waiting()
{
    Query q(db_, QStringLiteral("SELECT REQ_ID, Book_ID, cardNo, code, iraiDTime FROM yoyakuReq WHERE jyoutai = 0 "
                                "ORDER BY iraiDTime, REQ_ID"));
    q.exec();
    std::vector<BookRequest> out;
    while (q.next())
        out.push_back({q.integer(QStringLiteral("REQ_ID")), q.integer(QStringLiteral("Book_ID")),
                       q.text(QStringLiteral("cardNo")), q.text(QStringLiteral("code")),
                       q.dateTime(QStringLiteral("iraiDTime"))});
    return out;
}

int RequestStore::waitingFor(const QString &seitoNo, const QString &nameId)
{
    // OR counts a row once even when both codes are equal.
    Query q(db_, QStringLiteral("SELECT COUNT(*) FROM yoyakuReq WHERE jyoutai = 0 AND (code = :PM1 OR code = :PM2)"));
    // An empty number matches no request.
    q.bind(QStringLiteral("PM1"), seitoNo.isEmpty() ? QStringLiteral("-") : seitoNo)
        .bind(QStringLiteral("PM2"), nameId.isEmpty() ? QStringLiteral("-") : nameId);
    return q.scalar().toInt();
}

bool RequestStore::decide(qint64 id, RequestState state, const QString &nameId, const QDateTime &at)
{
    // Test and change are one statement, so when two workstations decide the same request, the
    // second finds jyoutai no longer 0, changes no row and gets false.
    Query q(db_, QStringLiteral("UPDATE yoyakuReq SET jyoutai = :PM1, ketteiDTime = :PM2, Name_ID = :PM3 "
                                "WHERE REQ_ID = :PM4 AND jyoutai = 0"));
    q.bind(QStringLiteral("PM1"), int(state))
        .bind(QStringLiteral("PM2"), at)
        .bindText(QStringLiteral("PM3"), nameId, 6)
        .bind(QStringLiteral("PM4"), id)
        .exec();
    return q.rowsAffected() == 1;
}

}  // namespace soramiru
