#include "core/tables/CsvParser.h"

namespace soramiru::csv {
namespace {

bool allBlank(const QStringList &values)
{
    for (const QString &v : values)
        if (!v.trimmed().isEmpty())
            return false;
    return true;
}

}  // namespace

QString parse(const QString &text, const std::function<bool(int, const QStringList &)> &onLine, Format format)
{
    return parse(text, [&onLine](int lineNo, int, const QStringList &values) { return onLine(lineNo, values); }, format);
}

QString parse(const QString &text, const std::function<bool(int, int, const QStringList &)> &onLine, Format format)
{
    const QChar separator = format == Format::Csv ? QChar(u',') : QChar(u'\t');
    QStringList values;
    QString current;
    bool inQuotes = false;
    bool valueStarted = false;  // a character of the current value has been seen
    bool lineHasContent = false;
    int lineNo = 0;
    int quoteLine = 0;
    int fileLine = 1;       // the line of the file at the current character
    int lineStart = 1;      // the line of the file where the current line began
    auto endValue = [&]() -> bool {
        values << current;
        current.clear();
        valueStarted = false;
        return values.size() <= kMaxValues;
    };
    auto tooMany = [&] {
        return QStringLiteral("%1 行目の項目が %2 を超えています。").arg(lineNo + 1).arg(kMaxValues);
    };
    auto endLine = [&]() -> bool {
        ++lineNo;
        const bool go = allBlank(values) || onLine(lineNo, lineStart, values);
        values.clear();
        lineHasContent = false;
        return go;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (inQuotes) {
            if (c == u'"') {
                if (i + 1 < n && text[i + 1] == u'"') {
                    current += c;  // a doubled quote is one quote of the value
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                // The run up to the next quote in one piece, not a character at a time.
                qsizetype end = text.indexOf(u'"', i);
                if (end < 0)
                    end = n;
                const QStringView run = QStringView(text).mid(i, end - i);
                // Line breaks of the file inside the value: CR LF, CR or LF each count once.
                fileLine += static_cast<int>(run.count(u'\n'));
                for (qsizetype k = run.indexOf(u'\r'); k >= 0; k = run.indexOf(u'\r', k + 1))
                    if (k + 1 >= run.size() || run[k + 1] != u'\n')
                        ++fileLine;
                current.append(run);
                i = end - 1;
            }
            continue;
        }
        if (c == u'"' && (format == Format::Csv || !valueStarted)) {
            inQuotes = true;
            valueStarted = true;
            lineHasContent = true;
            quoteLine = lineNo + 1;
            continue;
        }
        if (c == separator) {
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
            ++fileLine;
            if (!endLine())
                return {};
            lineStart = fileLine;
            continue;
        }
        // A plain run ends where any character above could mean more.
        qsizetype end = i + 1;
        while (end < n) {
            const QChar d = text[end];
            if (d == u'"' || d == separator || d == u'\r' || d == u'\n')
                break;
            ++end;
        }
        current.append(QStringView(text).mid(i, end - i));
        i = end - 1;
        valueStarted = true;
        lineHasContent = true;
    }
    if (inQuotes)
        return QStringLiteral("%1 行目から始まる引用符（\"）が閉じられていません。").arg(quoteLine);
    if (lineHasContent || !current.isEmpty()) {
        if (!endValue())
            return tooMany();
        endLine();
    }
    return {};
}

QString quoted(const QString &value)
{
    QString t = value;
    t.replace(u'"', QStringLiteral("\"\""));
    return u'"' + t + u'"';
}

QString tsvValue(const QString &value)
{
    // A quote further inside needs no quoting, because parse takes it literally there: 5"x stays
    // as it is, while "x is written as """x".
    const bool needsQuotes = value.startsWith(u'"') || value.contains(u'\t') || value.contains(u'\r') || value.contains(u'\n');
    return needsQuotes ? quoted(value) : value;
}

}  // namespace soramiru::csv
