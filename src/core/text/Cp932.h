#pragma once
// The one Shift-JIS codec of the program: the Windows code page 932 mapping
// (0x8160 is U+FF5E, 0x815F is U+FF3C), with the best-fit mappings Windows
// applies to the JIS forms that outside text often carries (U+301C → ～ …).
// Text lives in memory as QString; byte counts and byte positions are those
// of this encoding.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace soramiru::cp932 {

inline constexpr char kReplacement = '?';

inline bool isLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline bool isTrailByte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

QByteArray encode(QStringView text);
// An undefined pair reads as "・", as Windows shows it; a lead byte without
// its trail byte (half a character) as U+FFFD.
QString decode(QByteArrayView bytes);

// Bytes the text takes in CP932 (characters outside the repertoire count as one).
qsizetype byteLength(QStringView text);
// Longest prefix of text whose CP932 form fits in maxBytes; never splits a character.
QString truncateToBytes(const QString &text, qsizetype maxBytes);
// The text after a round trip through CP932: what a field will actually hold.
QString toRepertoire(QStringView text);
// Whether the character (a BMP code unit) has a CP932 form.
bool isRepresentable(char16_t ch);
// Whether the character takes two bytes in CP932.
bool isDoubleByte(char16_t ch);

}  // namespace soramiru::cp932
