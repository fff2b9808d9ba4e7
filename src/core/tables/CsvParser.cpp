#include "core/tables/CsvParser.h"

namespace soramiru::csv {

QString parse(const QString &text, const std::function<bool(int, const QStringList &)> &onLine)
{
    QStringList values;
    QString current;
    bool inQuotes = false;
    bool lineHasContent = false;
    int lineNo = 0;
    auto endValue = [&]() -> bool {
        values << current;
        current.clear();
        return values.size() <= kMaxValues;
    };
    auto tooMany = [&] {
        return QStringLiteral("%1 行目の項目が %2 を超えています。").arg(lineNo + 1).arg(kMaxValues);
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'"') {
            inQuotes = !inQuotes;
            lineHasContent = true;
            continue;
        }
        if (inQuotes) {
            current += c;
            continue;
        }
        if (c == u',') {
            lineHasContent = true;
            if (!endValue())
                return tooMany();
            continue;
        }
        if (c == u'\r' || c == u'\n') {
            if (c == u'\n' && i > 0 && text[i - 1] == u'\r')
                continue;  // the LF of CR LF
            if (!endValue())
                return tooMany();
            ++lineNo;
            if (!onLine(lineNo, values))
                return {};
            values.clear();
            lineHasContent = false;
            continue;
        }
        current += c;
        lineHasContent = true;
    }
    if (inQuotes)
        return QStringLiteral("%1 行目から始まる引用符（\"）が閉じられていません。").arg(lineNo + 1);
    if (lineHasContent || !current.isEmpty()) {
        if (!endValue())
            return tooMany();
        onLine(lineNo + 1, values);
    }
    return {};
}

}  // namespace soramiru::csv
