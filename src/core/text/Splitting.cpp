#include "core/text/Splitting.h"

namespace soramiru {
namespace {

void appendFields(QStringView line, QChar separator, QStringList &parts)
{
    qsizetype field = 0;
    for (const QStringView piece : line.split(separator)) {
        if (field < parts.size())
            parts[field].append(piece);
        else
            parts.append(piece.toString());
        ++field;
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
