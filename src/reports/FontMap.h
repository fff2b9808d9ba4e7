#pragma once
// Layouts name Windows fonts (メイリオ, ＭＳ Ｐ明朝, ＭＳ ゴシック ...). Where
// those are not installed, a Japanese font of the same kind stands in, so
// that Japanese text has glyphs in the preview and in PDF files.

#include <QFont>
#include <QString>
#include <QStringList>

namespace soramiru::report {

struct FontSpec;

// The installed family used for a family a layout names.
QString resolveFontFamily(const QString &family);

// Loads the font files and from then on maps every family a layout names to
// theirs alone, whatever the system has: text then measures the same on
// every machine (the tests' golden layouts). False when a file cannot be loaded.
bool useOnlyFontFiles(const QStringList &files);

// Adds every font file (.ttf, .otf) in folder to the application's fonts,
// leaving the system's in place (resolveFontFamily still chooses among all).
// The families added; none when the folder is missing.
QStringList addFontFolder(const QString &folder);

// The fonts installed with the program, in the "fonts" folder beside it: a
// school's Windows has no Japanese gothic or mincho of the kinds the stand-ins
// name. Called once the application object that draws exists.
QStringList addShippedFonts();

// Whether any font can draw text. On a system without fonts Qt draws every
// text as boxes; a report is then refused with noFontMessage().
bool haveAnyFont();
QString noFontMessage();

// The font for a FontSpec: resolved family, size in points, unhinted so that text
// measures the same on every device.
QFont makeFont(const FontSpec &font);

}  // namespace soramiru::report
