#pragma once
// Deleting books keeps their lending history (the returned loans stay, so
// the statistics of past years do not shrink); a loan still open is closed
// and its borrower then holds one book fewer: the range deletion and the
// deletion of marked books both go through here.

#include "core/db/Database.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

namespace soramiru::catalogue {

// The books to delete: a SELECT of BOOK_ID alone, usable as a subquery, and
// the values of its named parameters.
struct BookSelection {
    QString sql;
    QList<std::pair<QString, QVariant>> params;
};

struct BookRemovalCount {
    qint64 books = 0;
    qint64 loans = 0;  // open loans closed (returned on the day of the deletion)
};

// One transaction: the books go with their reservations, their open loans
// are closed and each borrower's count falls by them (never below 0).
BookRemovalCount removeBooks(Database &db, const BookSelection &books);

}  // namespace soramiru::catalogue
