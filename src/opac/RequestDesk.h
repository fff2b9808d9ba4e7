#pragma once
// 予約リクエスト without widgets: the requests waiting from the page, each
// with the patron its card number matches (the librarian may see who asked),
// and what 受付 and お断り do. Accepting makes a real reservation with the
// rules and the words of the reservation window; a refusal leaves the
// request waiting, for the librarian to decline or to try again.

#include "circulation/Reservations.h"
#include "core/db/Database.h"
#include "core/ui/Prompter.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace soramiru::opac {

struct RequestLine {
    qint64 id = 0;
    qint64 bookId = 0;
    QString title;   // empty when the book is gone
    QString cardNo;  // as typed on the tablet
    QDateTime askedAt;
    std::optional<circulation::Patron> patron;
    QString className;  // the patron's class (所属)
};

class RequestDesk {
public:
    RequestDesk(Database &data, Prompter &prompter) : data_(data), prompter_(prompter) {}

    void refresh();
    const std::vector<RequestLine> &lines() const { return lines_; }

    // Each true when the request was decided; the list is read again.
    bool accept(int line, const QDateTime &now = QDateTime::currentDateTime());
    bool decline(int line, const QDateTime &now = QDateTime::currentDateTime());

    // Shown for a card number that matches nobody.
    static QString noMatch() { return QStringLiteral("該当なし"); }
    static QString decidedMeanwhile() { return QStringLiteral("このリクエストは他の端末で処理されました。"); }

private:
    Database &data_;
    Prompter &prompter_;
    std::vector<RequestLine> lines_;
};

}  // namespace soramiru::opac
