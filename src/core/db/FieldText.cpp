/*
 * Moves values between differing layouts by way of text: fromValue writes an engine value in one
 * fixed form, and toValue reads such text under the target field's type. toValue has three
 * outcomes that callers must keep apart: a value, a null QVariant for a missing one, and nullopt
 * for text that does not fit. conversionError words the message for the last.
 */
#include "core/db/FieldText.h"

#include "core/db/Query.h"
#include "core/text/Cp932.h"

namespace soramiru::fieldtext {

QString fromValue(const QVariant &v, FieldType sourceType)
{
    if (v.isNull())
        return {};
    switch (sourceType) {
    case FieldType::Boolean:
        return value::toFlag(v) ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Date:
        return value::toDate(v).toString(Qt::ISODate);
    case FieldType::Timestamp:
        return value::toDateTime(v).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    default:
        return v.toString();
    }
}

std::optional<QVariant> toValue(const QString &text, const FieldInfo &target)
{
    // Text and Memo return before the trimming below, so their leading and trailing blanks are
    // kept. A size of 0 means no limit.
    if (target.type == FieldType::Text)
        return QVariant(target.size > 0 ? cp932::truncateToBytes(text, target.size) : text);
    if (target.type == FieldType::Memo)
        return QVariant(text);
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QVariant();
    bool ok = false;
    switch (target.type) {
    case FieldType::Integer:
    case FieldType::SmallInt:
    case FieldType::AutoInc: {
        const qlonglong n = t.toLongLong(&ok);
        // Parsing in 64 bits lets the range check refuse 3000000000 for an Integer instead of
        // wrapping it; 40000 passes as an Integer but not as a SmallInt.
        if (!ok || (target.type == FieldType::SmallInt && (n < -32768 || n > 32767))
            || n < INT32_MIN || n > INT32_MAX)
            return std::nullopt;
        return QVariant(n);
    }
    case FieldType::Float:
    case FieldType::Money: {
        const double d = t.toDouble(&ok);
        return ok ? std::optional<QVariant>(d) : std::nullopt;
    }
    case FieldType::Boolean: {
        const QString l = t.toLower();
        // Lower-casing lets the True and False written by fromValue read back as flags.
        if (l == u"true" || l == u"t" || l == u"1")
            return QVariant(true);
        if (l == u"false" || l == u"f" || l == u"0")
            return QVariant(false);
        return std::nullopt;
    }
    case FieldType::Date: {
        // A time after the tenth character is dropped and slashes are accepted, but month and day
        // need two digits each.
        QString iso = t.left(10);
        iso.replace(u'/', u'-');
        const QDate d = QDate::fromString(iso, Qt::ISODate);
        return d.isValid() ? std::optional<QVariant>(d) : std::nullopt;
    }
    case FieldType::Timestamp: {
        // A date without a time is accepted here and becomes the start of that day.
        const QDateTime dt = value::toDateTime(t);
        return dt.isValid() ? std::optional<QVariant>(dt) : std::nullopt;
    }
    default:
        return QVariant(t);
    }
}

QString conversionError(const QString &text, const FieldInfo &target)
{
    QString kind;
    switch (target.type) {
    case FieldType::Integer:
    case FieldType::SmallInt:
    case FieldType::AutoInc:
        kind = QStringLiteral("整数値");
        break;
    case FieldType::Float:
    case FieldType::Money:
        kind = QStringLiteral("数値");
        break;
    case FieldType::Boolean:
        kind = QStringLiteral("論理値");
        break;
    case FieldType::Date:
        kind = QStringLiteral("日付");
        break;
    case FieldType::Timestamp:
        kind = QStringLiteral("日時");
        break;
    default:
        kind = QStringLiteral("値");
        break;
    }
    // Both arguments are filled in one pass, so a "%2" typed in the text is shown as it stands.
    return QStringLiteral("'%1' は有効な%2ではありません。").arg(text, kind);
}

}  // namespace soramiru::fieldtext
