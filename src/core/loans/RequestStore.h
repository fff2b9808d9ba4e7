#pragma once
// The one writer of the pupils' reservation requests (yoyakuReq): the
// catalogue page adds them, the librarian accepts or declines them. A
// request is no reservation; accepting one makes a reservation through
// ReservationStore in the same transaction as the request's new state.

#include "core/db/Database.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace soramiru {

enum class RequestState { Waiting = 0, Accepted = 1, Declined = 2 };

struct BookRequest {
    qint64 id = 0;
    qint64 bookId = 0;
    QString cardNo;  // as typed
    QString code;    // the patron code it stands for (five or six digits)
    QDateTime askedAt;
};

class RequestStore {
public:
    explicit RequestStore(Database &db) : db_(db) {}

    enum class Added { Stored, AlreadyWaiting, OverLimit };
    // Stores a waiting request unless the code already waits for the book,
    // or already has `limit` requests waiting.
    Added add(qint64 bookId, const QString &cardNo, const QString &code, int limit,
              const QDateTime &at = QDateTime::currentDateTime());
    // The waiting requests, oldest first.
    std::vector<BookRequest> waiting();
    // How many requests wait under either code (a patron's operational and fixed numbers).
    int waitingFor(const QString &seitoNo, const QString &nameId);
    // Marks a waiting request decided; false when it was decided meanwhile
    // (another workstation) or is gone.
    bool decide(qint64 id, RequestState state, const QString &nameId, const QDateTime &at = QDateTime::currentDateTime());

private:
    Database &db_;
};

}  // namespace soramiru
