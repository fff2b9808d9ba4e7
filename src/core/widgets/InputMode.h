#pragma once
// The input method an input expects: on in hiragana for names, titles and
// words; on for readings, which are taken as half-width katakana (the input's
// owner converts what is typed, see readingKey in the search); off for
// numbers and codes, so a barcode reader's digits arrive as typed, neither
// full-width nor held in an unfinished composition.
//
// The platform is told what it can be told: whether the input method is
// enabled, and hints for on-screen and platform input methods. The mode is
// also kept in the property "inputMode" for whoever needs it later.

class QWidget;

namespace soramiru {

enum class InputMode { Hiragana, HalfWidthKatakana, Off };

void setInputMode(QWidget *input, InputMode mode);
InputMode inputMode(const QWidget *input);

}  // namespace soramiru
