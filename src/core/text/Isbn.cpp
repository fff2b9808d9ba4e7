#include "core/text/Isbn.h"

#include "core/text/TextErrors.h"

namespace soramiru {

int ean13CheckDigit(QStringView twelveDigits)
{
    if (twelveDigits.size() != 12)
        throw ConversionError(QStringLiteral("'%1' is not twelve digits").arg(twelveDigits));
    int sum = 0;
    for (qsizetype i = 0; i < 12; ++i) {
        const QChar ch = twelveDigits[i];
        if (ch < u'0' || ch > u'9')
            throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(ch));
        sum += (ch.unicode() - u'0') * (i % 2 == 0 ? 1 : 3);
    }
    return (10 - sum % 10) % 10;
}

QString isbnTo13(const QString &text)
{
    // Blanks here are what the operator or a file may leave around a code:
    // spaces and control characters, not full-width blanks.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] <= u' ')
        ++begin;
    while (end > begin && text[end - 1] <= u' ')
        --end;
    QString code = text.mid(begin, end - begin);

    if (code.size() == 9 || code.size() == 10)
        code.prepend(QLatin1String("978"));
    code.truncate(12);
    if (code.size() != 12)
        return text;
    return code + QChar(u'0' + ean13CheckDigit(code));
}

}  // namespace soramiru
