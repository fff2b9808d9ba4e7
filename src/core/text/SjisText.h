#pragma once
// Searching and cleaning text by its Shift-JIS (CP932) form. The byte forms
// work on CP932 bytes and never match half a double-byte character; the
// QString forms hold whole characters already and report CP932 byte positions.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace soramiru {

// 1-based byte position of the first occurrence of pattern that starts and
// ends on character boundaries of text; 0 when absent or either is empty.
qsizetype sjisPos(QByteArrayView pattern, QByteArrayView text);
qsizetype sjisPos(QStringView pattern, QStringView text);

// Deletes occurrences of pattern until none is left (so "aabb" less "ab" is "").
QByteArray removeText(QByteArrayView pattern, QByteArrayView text);
QString removeText(QStringView pattern, QStringView text);

QByteArray removeDoubleBytes(QByteArrayView text);
QString removeDoubleBytes(QStringView text);

// Each double-byte character becomes two blanks, so byte length and columns stay.
QByteArray blankDoubleBytes(QByteArrayView text);
QString blankDoubleBytes(QStringView text);

// sides: "L"/"l" left, "R"/"r" right, empty both. Trims " " and "　".
QString trimSpaces(QStringView text, QStringView sides = {});

// The sign, digits and first decimal point of text, e.g. "12-3" gives "-123";
// full-width digits do not count. Never empty: "0" when nothing is found.
QString extractNumber(QStringView text);

}  // namespace soramiru
