/*
 * Builds the edit widgets for BOOK fields and converts between their text and the values of a
 * record. A static table gives fields their edit type, mask, length, bounds and input method;
 * makeBookInput() applies it, and a field without an entry becomes a text input sized from the
 * schema. bookInputText() turns a stored value into the text to show, and bookInputValue() reads
 * typed text back by the widget's edit type, so it needs no field name.
 */
#include "catalogue/BookInputs.h"

#include "core/schema/Schema.h"

#include <QDate>

namespace soramiru::catalogue {
namespace {

using Type = TLibEdit::EditType;

// A null pointer or a zero makes makeBookInput() leave that setting of the widget alone, except
// for text, where a zero length falls back to the schema's size.
struct Spec {
    const char *field;
    Type type;
    const char *usingText;  // nullptr: the type's own
    int maxLength;          // characters for numbers and dates, bytes for text; 0: the field's size
    bool ime;
    const char *minChk, *maxChk;
};

// Readings are typed as kana through the input method and kept half-width.
const Spec kSpecs[] = {
    {"BOOK_ID", Type::NuminNo, "0000000", 9, false, "1", nullptr},
    {"ISBN", Type::Strin, nullptr, 20, false, nullptr, nullptr},
    {"tourokubi", Type::Dayin, nullptr, 0, false, nullptr, nullptr},
    {"haiki_date", Type::Dayin, nullptr, 0, false, nullptr, nullptr},
    {"syomei1", Type::Strin, nullptr, 0, true, nullptr, nullptr},
    {"syomei2", Type::Strin, nullptr, 0, true, nullptr, nullptr},
    {"syomei3", Type::Strin, nullptr, 0, true, nullptr, nullptr},
    {"cyosya1", Type::Strin, nullptr, 0, true, nullptr, nullptr},
    {"cyosya2", Type::Strin, nullptr, 0, true, nullptr, nullptr},
    {"cyosya3", Type::Strin, nullptr, 0, true, nullptr, nullptr},
    {"cyosya4", Type::Strin, nullptr, 0, true, nullptr, nullptr},
    {"key1", Type::Strin, nullptr, 0, true, nullptr, nullptr},
    {"key2", Type::Strin, nullptr, 0, true, nullptr, nullptr},
    {"syuppansya", Type::Strin, nullptr, 0, true, nullptr, nullptr},
    {"NDC_ID", Type::Numin, "##0.##", 6, false, "0", "999.99"},
    {"HKN_ID", Type::NuminNo, "0", 4, false, nullptr, nullptr},
    {"ZAIGEN_ID", Type::NuminNo, "0", 4, false, nullptr, nullptr},
    {"UKEIRE_ID", Type::NuminNo, "0", 4, false, nullptr, nullptr},
    {"kakaku", Type::Numin, "###,###,##0", 11, false, "0", nullptr},
    {"yobi1_ID", Type::NuminNo, "0", 2, false, "0", "12"},
};

// Matches without regard to case. The result points into the static table, so it stays valid; it
// is nullptr for a field such as biko that has no entry.
const Spec *specOf(const QString &field)
{
    for (const Spec &s : kSpecs)
        if (field.compare(QLatin1String(s.field), Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

bool isReading(const QString &field)
{
    return field.compare(u"key1", Qt::CaseInsensitive) == 0 || field.compare(u"key2", Qt::CaseInsensitive) == 0;
}

}  // namespace

TLibEdit *makeBookInput(const QString &field, const QString &caption, QWidget *parent)
{
    auto *e = new TLibEdit(parent);
    e->setObjectName(field);
    e->setAccessibleName(caption);
    const Spec *s = specOf(field);
    const Type type = s ? s->type : Type::Strin;
    e->setEditType(type);
    if (s && s->usingText)
        e->setUsingText(QString::fromLatin1(s->usingText));
    if (type == Type::Strin) {
        // Text fields hold their size in bytes of Shift-JIS.
        const FieldDef *f = schema::book().field(field);
        // A length in the table wins, as the 20 of ISBN does; otherwise the schema's size counts,
        // and 0 is passed when the schema does not know the field either.
        e->setMaxLength(s && s->maxLength ? s->maxLength : (f ? f->size : 0));
    } else if (s && s->maxLength) {
        e->setMaxLength(s->maxLength);
    }
    if (s && s->minChk)
        e->setExitMinChk(QString::fromLatin1(s->minChk));
    if (s && s->maxChk)
        e->setExitMaxChk(QString::fromLatin1(s->maxChk));
    e->setImeMode(s && s->ime ? TLibEdit::ImeMode::Open : TLibEdit::ImeMode::Closed);
    e->setBlankWhenEmpty(true);  // every field but the number may be missing
    if (isReading(field)) {
        e->setExitMode(TLibEdit::ExitMode::Hankaku);
        e->setExitRewrite([e](const QString &) { return e->exitText(); });
    }
    return e;
}

QVariant bookInputValue(const TLibEdit *input)
{
    const QString raw = input->text();
    switch (input->editType()) {
    case Type::Strin:
        return input->exitText();
    case Type::Dayin:
    case Type::DayinWa:
    case Type::DayinBi: {
        // Tested before parsing, so that a blank date becomes an invalid QVariant; text that does
        // not parse gives a QVariant holding an invalid QDate instead.
        if (raw.trimmed().isEmpty())
            return {};
        return QDate::fromString(input->exitText(), QStringLiteral("yyyy/MM/dd"));
    }
    default:
        break;
    }
    if (raw.trimmed().isEmpty())
        return {};
    return input->exitText();
}

QString bookInputText(const QString &field, const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return {};
    // Zero-padded to at least seven digits: 123 shows as 0000123, while an eight-digit number
    // keeps all its digits.
    if (field.compare(u"BOOK_ID", Qt::CaseInsensitive) == 0)
        return QStringLiteral("%1").arg(v.toLongLong(), 7, 10, QLatin1Char('0'));
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy/MM/dd"));
    // Fifteen significant digits without trailing zeros, so 913.60 shows as 913.6 and the rounding
    // noise of a binary double stays hidden.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

}  // namespace soramiru::catalogue
