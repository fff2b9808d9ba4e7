#pragma once
// Half-width and full-width forms, as the Japanese input edit converts them.

#include <QString>
#include <QStringView>

namespace soramiru {

enum class WidthMode : int {
    All = 0,                   // letters, digits, symbols and katakana
    LettersDigitsSymbols = 1,  // printable ASCII only
    Katakana = 2,              // katakana and their punctuation only
};

// Printable ASCII to the full-width forms CP932 holds, half-width katakana to
// full width, joining a kana with its voicing mark where a voiced letter exists.
QString hanToZen(QStringView text, WidthMode mode = WidthMode::All);
// The exact reverse of hanToZen: zenToHan(hanToZen(t, m), m) == t.
QString zenToHan(QStringView text, WidthMode mode = WidthMode::All);
// ぁ to ん become ァ to ン.
QString hiraToKata(QStringView text);
// Everything that has a half-width form: zenToHan's mapping plus the
// full-width forms hanToZen never makes (＼ ～ ＂ ＇ ｀), ヴ as ｳﾞ, and the
// combining voicing marks U+3099 and U+309A as ﾞ and ﾟ.
QString toHalfWidth(QStringView text);

}  // namespace soramiru
