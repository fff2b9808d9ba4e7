#include "core/text/Splitting.h"

namespace soramiru {
namespace {

void appendFields(QStringView line, QChar separator, QStringList &parts)
{
    // Walked rather than split: an import splits every line of its file,
    // and a list of pieces plus a list grown one field at a time cost more
    // than the fields themselves.
    const qsizetype pieces = line.count(separator) + 1;
    if (parts.size() < pieces)
        parts.reserve(pieces);
    qsizetype field = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = line.indexOf(separator, from);
        const QStringView piece = line.mid(from, (at < 0 ? line.size() : at) - from);
        if (field < parts.size())
            parts[field].append(piece);
        else
            parts.append(piece.toString());
        ++field;
        if (at < 0)
            return;
        from = at + 1;
    }
}

}  // namespace

void splitQuotedComma(QStringView line, QStringList &parts)
{
    QString unquoted = line.toString();
    unquoted.remove(u'"');
    appendFields(unquoted, u',', parts);
}

QStringList splitQuotedComma(QStringView line)
{
    QStringList parts;
    splitQuotedComma(line, parts);
    return parts;
}

void splitTab(QStringView line, QStringList &parts)
{
    appendFields(line, u'\t', parts);
}

QStringList splitTab(QStringView line)
{
    QStringList parts;
    splitTab(line, parts);
    return parts;
}

QString removeSpaces(QStringView text)
{
    QString out = text.toString();
    out.remove(u' ');
    out.remove(u'\u3000');
    return out;
}

QString commaToSpace(QStringView text)
{
    return text.toString().replace(u',', u' ');
}

QString slashToHyphen(QStringView text)
{
    return text.toString().replace(u'/', u'-');
}

}  // namespace soramiru
