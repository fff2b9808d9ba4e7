/*
 * Keeps a book's field values in memory. Both methods look the name up in the book schema and use
 * its spelling as the key, so they meet at the same entry; an unknown name is used as given.
 */
#include "lookup/BookRecord.h"

#include "core/schema/Schema.h"
#include "core/text/Cp932.h"

namespace soramiru {
namespace {

const FieldDef *bookField(const QString &field)
{
    return schema::book().field(field);
}

}  // namespace

QVariant MemoryBookRecord::value(const QString &field) const
{
    const FieldDef *f = bookField(field);
    return values_.value(f ? f->name : field);
}

void MemoryBookRecord::setValue(const QString &field, const QVariant &value)
{
    const FieldDef *f = bookField(field);
    const QString name = f ? f->name : field;
    // The size counts CP932 bytes: a size of 10 holds five full-width characters.
    if (f && f->type == FieldType::Text && f->size > 0 && value.typeId() == QMetaType::QString)
        values_.insert(name, cp932::truncateToBytes(value.toString(), f->size));
    else
        values_.insert(name, value);
}

}  // namespace soramiru
