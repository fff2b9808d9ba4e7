#pragma once
// The values the lending register and the reservations decide (a book's lent
// and reserved flags, a patron's count of open loans): their stores keep them
// in step, and a file or another catalogue's rows would only put them out of it.

#include <QString>

namespace soramiru::tableio {

inline bool derivedField(const QString &table, const QString &field)
{
    if (table.compare(u"BOOK", Qt::CaseInsensitive) == 0)
        return field.compare(u"kashidashiF", Qt::CaseInsensitive) == 0 || field.compare(u"yoyakuF", Qt::CaseInsensitive) == 0;
    if (table.compare(u"name", Qt::CaseInsensitive) == 0)
        return field.compare(u"mihenkyakuSU", Qt::CaseInsensitive) == 0;
    return false;
}

}  // namespace soramiru::tableio
