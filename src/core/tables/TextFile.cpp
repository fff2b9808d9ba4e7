#include "core/tables/TextFile.h"

#include "core/platform/Files.h"
#include "core/text/Cp932.h"

#include <QFile>
#include <QFileInfo>

namespace soramiru::textfile {
namespace {

// Strict UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF),
// checked before any decoding: a CP932 file fails at its first Japanese
// character instead of after a whole wasted decode.
bool isUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        // The narrowed bounds keep out overlong forms, surrogates and too high values: after E0
        // the second byte starts at A0 (U+0800), after ED it ends at 9F (U+D7FF), after F0 it
        // starts at 90 (U+10000), after F4 it ends at 8F (U+10FFFF).
        unsigned low = 0x80, high = 0xBF;  // the bounds of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        // The length test must come first: it keeps p[i + 1] inside the data when a sequence is
        // cut off at the end.
        if (i + length > n || p[i + 1] < low || p[i + 1] > high)
            return false;
        for (int k = 2; k < length; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

}  // namespace

Decoded decode(const QByteArray &bytes)
{
    // The three bytes of the mark are dropped, or they would end up in the first value.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return {QString::fromUtf8(bytes.mid(3)), {}};
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") || bytes.contains('\0'))
        return {{}, QStringLiteral("このファイルの文字コードは読み込めません（Shift-JIS または UTF-8 のファイルを使ってください）。")};
    // Japanese text in CP932 is practically never valid UTF-8; text that is, is UTF-8.
    if (isUtf8(bytes))
        return {QString::fromUtf8(bytes), {}};
    return {cp932::decode(bytes), {}};
}

QString tooLargeMessage(const QString &path, qint64 size)
{
    // The file's size is rounded up to whole MB, so 10 MB and one byte shows as 11 and not as 10.
    return QStringLiteral("ファイル「%1」は大きすぎるので読み込みません（%2 MB。読み込めるのは %3 MB までです）。")
        .arg(QFileInfo(path).fileName())
        .arg((size + (1 << 20) - 1) >> 20)
        .arg(kMaxImportBytes >> 20);
}

std::optional<QByteArray> readAll(const QString &path, QString *error)
{
    QFile f(path);
    // A missing file leaves error untouched, which is how a caller tells it from one that cannot
    // be read.
    if (!f.exists())
        return std::nullopt;
    if (f.size() > kMaxImportBytes) {
        if (error)
            *error = tooLargeMessage(path, f.size());
        return std::nullopt;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return std::nullopt;
    }
    return f.readAll();
}

QString write(const QString &path, const QString &text)
{
    platform::ReplacingFile f(path);
    if (!f.open() || !f.write(cp932::encode(text)) || !f.commit())
        return f.errorString();
    return {};
}

}  // namespace soramiru::textfile
