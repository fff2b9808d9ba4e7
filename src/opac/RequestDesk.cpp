/*
 * Lists the reservation requests that are waiting and carries out the librarian's decision on one.
 * refresh() takes a snapshot, and accept() and decline() take an index into it, so the index must
 * come from the latest lines(). Since other workstations may decide the same request,
 * RequestStore::decide() has the last word, and its false result is told to the user and followed
 * by a new reading.
 */
#include "opac/RequestDesk.h"

#include "circulation/Codes.h"
#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/db/Transaction.h"
#include "core/loans/RequestStore.h"
#include "search/BookSearch.h"

namespace soramiru::opac {

using namespace circulation;

void RequestDesk::refresh()
{
    lines_.clear();
    // Without the table nothing has been asked yet, so the list is simply empty.
    if (!tables::exists(data_, QStringLiteral("yoyakuReq")))
        return;
    for (const BookRequest &r : RequestStore(data_).waiting()) {
        RequestLine line;
        line.id = r.id;
        line.bookId = r.bookId;
        line.cardNo = r.cardNo;
        line.askedAt = r.askedAt;
        if (const auto copy = findCopy(data_, r.bookId))
            line.title = copy->title;
        // A card number that matches nobody keeps its line, with no patron and no class; accept()
        // then turns it down.
        line.patron = findPatron(data_, normalisePatron(r.code));
        if (line.patron) {
            Query q(data_, QStringLiteral("SELECT SYOZOKU.SYOZOKU AS c FROM name JOIN SYOZOKU "
                                          "ON SYOZOKU.SYOZOKU_ID = name.syozoku_ID WHERE name.NAME_ID = :PM1"));
            q.bind(QStringLiteral("PM1"), line.patron->nameId).exec();
            if (q.next())
                line.className = q.text(QStringLiteral("c"));
        }
        lines_.push_back(std::move(line));
    }
}

bool RequestDesk::accept(int index, const QDateTime &now)
{
    if (index < 0 || index >= int(lines_.size()))
        return false;
    const RequestLine line = lines_[index];
    // The reservation window's checks, in its order and words.
    if (!line.patron) {
        prompter_.inform(QStringLiteral("該当する生徒はいません。"));
        return false;
    }
    // Read again from the database, because the book may have been removed or changed since the
    // list was made.
    Query book(data_, QStringLiteral("SELECT haikiF, kintaiF FROM BOOK WHERE BOOK_ID = :PM1"));
    book.bind(QStringLiteral("PM1"), line.bookId).exec();
    if (!book.next()) {
        prompter_.inform(QStringLiteral("該当図書がありません。"));
        return false;
    }
    const QStringList refusals =
        search::BookSearch::reservationRefusals(book.flag(QStringLiteral("haikiF")), book.flag(QStringLiteral("kintaiF")));
    if (!refusals.isEmpty()) {
        for (const QString &r : refusals)
            prompter_.warn(r);
        return false;
    }
    Reservations reservations(data_);
    // Spans the reservation and the decision, so neither is kept without the other.
    Transaction t(data_);
    switch (reservations.reserve(line.bookId, *line.patron, std::nullopt, true, now)) {
    case Reservations::Result::AlreadyReserved: prompter_.inform(QStringLiteral("既に予約しています。")); return false;
    case Reservations::Result::Failed: prompter_.inform(QStringLiteral("正常に予約が出来ませんでした。")); return false;
    case Reservations::Result::Done: break;
    }
    // Decided at another workstation meanwhile: its decision stands, and
    // this reservation goes with the transaction.
    if (!RequestStore(data_).decide(line.id, RequestState::Accepted, line.patron->nameId, now)) {
        // Ended before refresh(), which reads on the same connection.
        t.rollback();
        prompter_.inform(decidedMeanwhile());
        refresh();
        return false;
    }
    t.commit();
    prompter_.inform(QStringLiteral("予約が完了しました。"));
    refresh();
    return true;
}

bool RequestDesk::decline(int index, const QDateTime &now)
{
    if (index < 0 || index >= int(lines_.size()))
        return false;
    if (prompter_.ask(QStringLiteral("このリクエストをお断りしてもいいですか。"), AskButtons::YesNo, Tone::Warning) != Answer::Yes)
        return false;
    // A single step that needs no transaction. It gives false when another workstation decided
    // first, for example by accepting while the question above was open.
    const bool decided = RequestStore(data_).decide(lines_[index].id, RequestState::Declined, {}, now);
    if (!decided)
        prompter_.inform(decidedMeanwhile());
    refresh();
    return decided;
}

}  // namespace soramiru::opac
