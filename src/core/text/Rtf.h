#pragma once
// The rich-text form in which the card back text ("Memo2.txt") and the
// overdue letter's preface ("Memo1.txt") are kept: plain paragraphs in one
// font size, written as RTF with the Japanese code page (\ansicpg932) and
// Shift-JIS bytes as \'xx escapes, as the editing boxes of earlier versions
// stored them. Reading understands what such boxes and word processors write
// (font tables, \uN escapes, groups to skip) and keeps only the text.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace soramiru::rtf {

struct RichText {
    QString text;           // paragraphs joined by '\n'
    double fontSizePt = 0;  // 0: the file names no size
    QString fontName;       // empty: the file names no font
};

// Anything that does not start as RTF is read as a plain CP932 text.
RichText read(QByteArrayView bytes);
QByteArray write(const RichText &doc);

// The font a written file names when the text has none.
QString defaultFontName();

// Whether the bytes cannot be such a text: control bytes (a NUL, as in a
// binary file), or rich text whose groups never close (a file cut short).
bool looksDamaged(QByteArrayView bytes);

// nullopt (with the reason) when the file cannot be read or looks damaged.
std::optional<RichText> readFile(const QString &path, QString *error = nullptr);
// Replaces the file whole or leaves it as it was; false with the reason.
bool writeFile(const QString &path, const RichText &doc, QString *error = nullptr);

}  // namespace soramiru::rtf
