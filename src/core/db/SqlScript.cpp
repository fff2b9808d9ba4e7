/*
 * Scans SQL character by character, without parsing it, to cut a script into statements and find
 * their parameters. Database::execScript passes each piece from split to parameterNames, which
 * skips quotes but not comments and so relies on split having removed those.
 */
#include "core/db/SqlScript.h"

namespace soramiru::sqlscript {

QStringList split(const QString &script)
{
    QStringList out;
    QString current;
    const qsizetype n = script.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = script[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype start = i;
            ++i;
            while (i < n) {
                if (script[i] == c) {
                    // In 'a'';b' the doubled quote is stepped over, so the semicolon stays inside
                    // the literal.
                    if (i + 1 < n && script[i + 1] == c) { i += 2; continue; }  // doubled quote
                    break;
                }
                ++i;
            }
            current += script.mid(start, i - start + 1);
            continue;
        }
        if (c == u'/' && i + 1 < n && script[i + 1] == u'*') {
            const qsizetype end = script.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 1;
            current += u' ';
            continue;
        }
        if (c == u'-' && i + 1 < n && script[i + 1] == u'-') {
            const qsizetype end = script.indexOf(u'\n', i);
            i = end < 0 ? n : end;
            current += u' ';
            continue;
        }
        if (c == u';') {
            if (!current.trimmed().isEmpty())
                out << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
    }
    // The last statement needs no closing semicolon.
    if (!current.trimmed().isEmpty())
        out << current.trimmed();
    return out;
}

QSet<QString> parameterNames(const QString &statement)
{
    QSet<QString> names;
    const qsizetype n = statement.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = statement[i];
        if (c == u'\'' || c == u'"') {
            // A doubled quote reads as two literals side by side, which ends at the same place.
            for (++i; i < n && statement[i] != c; ++i) {}
            continue;
        }
        // In x::text neither colon starts a name: the first has no letter after it, and the second
        // follows a colon.
        if (c == u':' && i + 1 < n && (statement[i + 1].isLetter() || statement[i + 1] == u'_')
            && (i == 0 || statement[i - 1] != u':')) {
            qsizetype j = i + 1;
            while (j < n && (statement[j].isLetterOrNumber() || statement[j] == u'_'))
                ++j;
            names.insert(statement.mid(i + 1, j - i - 1));
            i = j - 1;
        }
    }
    return names;
}

}  // namespace soramiru::sqlscript
