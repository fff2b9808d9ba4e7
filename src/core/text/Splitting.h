#pragma once
// Splitting lines of the import files and small blank and separator fixes.
// Every separator here is below 0x40, so none can be half of a Shift-JIS character.

#include <QString>
#include <QStringList>
#include <QStringView>

namespace soramiru {

// Drops every double quote, then splits at each comma (commas that were
// inside quotes split too). Field k is appended to parts[k], the list grown
// as needed, so callers reusing a list clear it first.
void splitQuotedComma(QStringView line, QStringList &parts);
QStringList splitQuotedComma(QStringView line);

// Splits at each TAB the same way; quotes are kept.
void splitTab(QStringView line, QStringList &parts);
QStringList splitTab(QStringView line);

// Deletes every " " and "　".
QString removeSpaces(QStringView text);
QString commaToSpace(QStringView text);
QString slashToHyphen(QStringView text);

}  // namespace soramiru
