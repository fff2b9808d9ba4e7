#pragma once
// Reservations (yoyaku) as the desk and the search see them: the queue of a
// copy and the lists of the desk's status page. Writes go to the core's
// ReservationStore, which keeps BOOK.yoyakuF with the rows.

#include "circulation/Codes.h"
#include "core/db/Database.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace soramiru::circulation {

struct Patron {
    QString nameId;
    QString seitoNo;
    QString name;
    int onLoan = 0;  // mihenkyakuSU
};
// The patron a normalised code names: five digits by operational number,
// six by fixed number; nothing for any other code.
std::optional<Patron> findPatron(Database &data, const PatronCode &code);

struct Reservation {
    qint64 bookId = 0;
    int number = 0;  // yoyaku_No
    QString nameId;
    QString seitoNo;  // as stored in the reservation
    QString name;     // as stored in the reservation
    QString currentSeitoNo;  // the patron's operational number now (empty when gone)
    QDate date;
    QDateTime at;  // yoyakuDTime: the queue order
    QString isbn;
    QString memo;
    QString title;  // syomei2 of the copy
    bool lent = false;  // the copy has an open loan
    QDate due;          // of that loan
};

enum class ReservationOrder { ByPatron, ByBook, ByTime };

class Reservations {
public:
    explicit Reservations(Database &data) : data_(data) {}

    // The queue of a copy: its own reservations and those of every copy with
    // the same non-empty stored ISBN, earliest first.
    std::vector<Reservation> forCopy(qint64 bookId, const QString &isbn);
    // A patron's reservations by the operational or fixed number stored in them.
    std::vector<Reservation> forPatron(const PatronCode &code);
    std::vector<Reservation> all(ReservationOrder order);

    enum class Result { Done, AlreadyReserved, Failed };
    // Appends a reservation of the copy (number = highest of the copy + 1)
    // and sets its BOOK.yoyakuF, in one transaction. isbn: the stored ISBN
    // to record; when nullopt it is taken from the copy. refuseDuplicate:
    // the reservation window's rule.
    Result reserve(qint64 bookId, const Patron &patron, std::optional<QString> isbn, bool refuseDuplicate,
                   const QDateTime &now = QDateTime::currentDateTime());
    void setMemo(qint64 bookId, int number, const QString &memo);
    // Removes every reservation of the patron for the copy; clears the copy's
    // BOOK.yoyakuF when none of its own remains.
    void remove(qint64 bookId, const QString &nameId);
    // The operational numbers and names of every reservation from the
    // register; reservations of patrons no longer registered keep theirs.
    void refreshPatrons();

private:
    std::vector<Reservation> list(const QString &where, const QVariantMap &params, const QString &order);
    Database &data_;
};

}  // namespace soramiru::circulation

namespace soramiru::circulation {

// A copy as the reservation pages show it.
struct Copy {
    qint64 id = 0;
    QString title;
    QString isbn;  // stored form
};
std::optional<Copy> findCopy(Database &data, qint64 bookId);
// The first copy with this stored ISBN.
std::optional<Copy> firstCopyByIsbn(Database &data, const QString &isbn12);

}  // namespace soramiru::circulation
