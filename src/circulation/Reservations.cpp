/*
 * Reads reservations, patrons and copies for the desk and hands reservation writes to the core
 * store. The reservation queries share one SELECT in list(): callers give it only a WHERE clause,
 * its bound values and a sort order, so a change to the columns or joins reaches all of them. Each
 * write goes through a ReservationStore made for that one call. The patron and copy lookups take
 * the first match in key order and return nullopt when there is none.
 */
#include "circulation/Reservations.h"

#include "core/loans/LoanStore.h"

#include "core/db/Query.h"
#include "core/db/Transaction.h"
#include "core/db/DbError.h"
#include "core/loans/ReservationStore.h"

namespace soramiru::circulation {

// The kind picks the column and the digits are bound as a value. If several rows share an
// operational number, the first in NAME_ID order is taken, so repeated scans name the same patron.
std::optional<Patron> findPatron(Database &data, const PatronCode &code)
{
    QString where;
    if (code.kind == PatronCode::Operational)
        where = QStringLiteral("seito_No = :PM1");
    else if (code.kind == PatronCode::Fixed)
        where = QStringLiteral("NAME_ID = :PM1");
    else
        return std::nullopt;
    Query q(data, QStringLiteral("SELECT NAME_ID, seito_No, NAME, mihenkyakuSU FROM name WHERE ") + where
                      + QStringLiteral(" ORDER BY NAME_ID"));
    q.bind(QStringLiteral("PM1"), code.digits).exec();
    if (!q.next())
        return std::nullopt;
    return Patron{q.text(QStringLiteral("NAME_ID")), q.text(QStringLiteral("seito_No")), q.text(QStringLiteral("NAME")),
                  int(q.integer(QStringLiteral("mihenkyakuSU")))};
}

// where is either empty or starts with a space and WHERE, because it is joined straight onto the
// last JOIN. where and order enter the SQL as text, so values must come in through params, keyed
// by the placeholder name without its colon.
std::vector<Reservation> Reservations::list(const QString &where, const QVariantMap &params, const QString &order)
{
    // The LEFT JOINs keep a reservation listed when its copy or patron is no longer found. The
    // open-loan condition belongs in the ON part: in WHERE it would drop reservations of copies
    // that are not lent. Two open loans of one copy would give two rows for one reservation.
    Query q(data_,
            QStringLiteral("SELECT yoyaku.Book_ID AS r_book, yoyaku.yoyaku_No AS r_no, yoyaku.Name_ID AS r_name_id, "
                           "yoyaku.Seito_No AS r_seito, yoyaku.Name AS r_name, yoyaku.yoyakubi AS r_date, "
                           "yoyaku.yoyakuDTime AS r_at, yoyaku.ISBN_ID AS r_isbn, yoyaku.Memo AS r_memo, "
                           "BOOK.syomei2 AS b_title, kashibo.kashidashiF AS l_flag, kashibo.henkyakuyotei AS l_due, "
                           "name.seito_No AS p_seito "
                           "FROM yoyaku LEFT JOIN BOOK ON yoyaku.Book_ID = BOOK.BOOK_ID "
                           "LEFT JOIN kashibo ON yoyaku.Book_ID = kashibo.BOOK_ID AND ")
                + openLoanSql() + QStringLiteral(" LEFT JOIN name ON yoyaku.Name_ID = name.NAME_ID")
                + where + QStringLiteral(" ORDER BY ") + order);
    for (auto it = params.begin(); it != params.end(); ++it)
        q.bind(it.key(), it.value());
    q.exec();
    std::vector<Reservation> out;
    while (q.next()) {
        Reservation r;
        r.bookId = q.integer(QStringLiteral("r_book"));
        r.number = int(q.integer(QStringLiteral("r_no")));
        r.nameId = q.text(QStringLiteral("r_name_id"));
        r.seitoNo = q.text(QStringLiteral("r_seito"));
        r.name = q.text(QStringLiteral("r_name"));
        r.date = q.date(QStringLiteral("r_date"));
        r.at = q.dateTime(QStringLiteral("r_at"));
        r.isbn = q.text(QStringLiteral("r_isbn"));
        r.memo = q.text(QStringLiteral("r_memo"));
        r.title = q.text(QStringLiteral("b_title"));
        r.lent = q.text(QStringLiteral("l_flag")) == u"1";
        r.due = q.date(QStringLiteral("l_due"));
        r.currentSeitoNo = q.text(QStringLiteral("p_seito"));
        out.push_back(std::move(r));
    }
    return out;
}

// A reservation of copy 5 also appears in the queue of copy 8 when its recorded ISBN is that of
// copy 8. Equal times are ordered by copy, then by number.
std::vector<Reservation> Reservations::forCopy(qint64 bookId, const QString &isbn)
{
    // An empty ISBN matches nothing, so copies without one never share a queue.
    return list(QStringLiteral(" WHERE yoyaku.Book_ID = :PM1 OR (yoyaku.ISBN_ID <> '' AND yoyaku.ISBN_ID = :PM2)"),
                {{QStringLiteral("PM1"), bookId}, {QStringLiteral("PM2"), storedIsbn(isbn)}},
                QStringLiteral("yoyaku.yoyakuDTime, yoyaku.Book_ID, yoyaku.yoyaku_No"));
}

// The number is matched against the reservation, not the register. After a patron's operational
// number changes, a search by the new one misses older reservations until refreshPatrons() has
// run.
std::vector<Reservation> Reservations::forPatron(const PatronCode &code)
{
    QString where;
    if (code.kind == PatronCode::Operational)
        where = QStringLiteral(" WHERE yoyaku.Seito_No = :PM1");
    else if (code.kind == PatronCode::Fixed)
        where = QStringLiteral(" WHERE yoyaku.Name_ID = :PM1");
    else
        return {};
    return list(where, {{QStringLiteral("PM1"), code.digits}}, QStringLiteral("yoyaku.yoyakuDTime"));
}

// ByTime leaves the switch for the last return, which also serves a value outside the enum.
std::vector<Reservation> Reservations::all(ReservationOrder order)
{
    switch (order) {
    case ReservationOrder::ByPatron:
        return list({}, {}, QStringLiteral("yoyaku.Seito_No, yoyaku.yoyakuDTime"));
    case ReservationOrder::ByBook:
        return list({}, {}, QStringLiteral("yoyaku.Book_ID, yoyaku.yoyakuDTime"));
    case ReservationOrder::ByTime:
        break;
    }
    return list({}, {}, QStringLiteral("yoyaku.yoyakuDTime"));
}

Reservations::Result Reservations::reserve(qint64 bookId, const Patron &patron, std::optional<QString> isbn,
                                           bool refuseDuplicate, const QDateTime &now)
{
    switch (ReservationStore(data_).reserve(bookId, {patron.nameId, patron.seitoNo, patron.name}, std::move(isbn),
                                            refuseDuplicate, now)) {
    case ReservationStore::Result::Done: return Result::Done;
    case ReservationStore::Result::AlreadyReserved: return Result::AlreadyReserved;
    case ReservationStore::Result::Failed: break;
    }
    return Result::Failed;
}

void Reservations::setMemo(qint64 bookId, int number, const QString &memo)
{
    ReservationStore(data_).setMemo(bookId, number, memo);
}

void Reservations::remove(qint64 bookId, const QString &nameId)
{
    ReservationStore(data_).remove(bookId, nameId);
}

void Reservations::refreshPatrons()
{
    ReservationStore(data_).refreshPatrons();
}

}  // namespace soramiru::circulation

namespace soramiru::circulation {

namespace {
// where must use the placeholder :PM1. The ISBN passes through storedIsbn() on the way out, so the
// Copy's isbn can be handed on to forCopy().
std::optional<Copy> oneCopy(Database &data, const QString &where, const QVariant &key)
{
    Query q(data, QStringLiteral("SELECT BOOK_ID, syomei2, ISBN FROM BOOK WHERE ") + where + QStringLiteral(" ORDER BY BOOK_ID"));
    q.bind(QStringLiteral("PM1"), key).exec();
    if (!q.next())
        return std::nullopt;
    return Copy{q.integer(QStringLiteral("BOOK_ID")), q.text(QStringLiteral("syomei2")), storedIsbn(q.text(QStringLiteral("ISBN")))};
}
}  // namespace

std::optional<Copy> findCopy(Database &data, qint64 bookId)
{
    return oneCopy(data, QStringLiteral("BOOK_ID = :PM1"), bookId);
}

// isbn12 is compared with the column as given, so the caller must bring it to the stored form
// first.
std::optional<Copy> firstCopyByIsbn(Database &data, const QString &isbn12)
{
    return oneCopy(data, QStringLiteral("ISBN = :PM1"), isbn12);
}

}  // namespace soramiru::circulation
