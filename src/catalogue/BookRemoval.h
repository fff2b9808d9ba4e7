#pragma once
// Deleting books takes their lending-register rows with them, and a borrower
// of a book still out then holds one book fewer: the range deletion and the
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
    qint64 loans = 0;  // kashibo rows deleted, open or closed
};

// One transaction: the books go, with their register rows and reservations;
// each borrower's count falls by the open loans removed (never below 0).
BookRemovalCount removeBooks(Database &db, const BookSelection &books);

}  // namespace soramiru::catalogue
