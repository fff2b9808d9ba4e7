#include "core/tables/TextFile.h"

#include "core/text/Cp932.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace soramiru::textfile {
namespace {

bool hasNonAscii(const QByteArray &bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

}  // namespace

Decoded decode(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return {QString::fromUtf8(bytes.mid(3)), {}};
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") || bytes.contains('\0'))
        return {{}, QStringLiteral("このファイルの文字コードは読み込めません（Shift-JIS または UTF-8 のファイルを使ってください）。")};
    if (hasNonAscii(bytes)) {
        // Japanese text in CP932 is practically never valid UTF-8; text that is, is UTF-8.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(bytes);
        if (!utf8.hasError())
            return {text, {}};
    }
    return {cp932::decode(bytes), {}};
}

QString tooLargeMessage(const QString &path, qint64 size)
{
    return QStringLiteral("ファイル「%1」は大きすぎるので読み込みません（%2 MB。読み込めるのは %3 MB までです）。")
        .arg(QFileInfo(path).fileName())
        .arg((size + (1 << 20) - 1) >> 20)
        .arg(kMaxImportBytes >> 20);
}

std::optional<QByteArray> readAll(const QString &path, QString *error)
{
    QFile f(path);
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
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QStringLiteral("%1\n%2").arg(path, f.errorString());
    f.write(cp932::encode(text));
    if (!f.commit())
        return QStringLiteral("%1\n%2").arg(path, f.errorString());
    return {};
}

}  // namespace soramiru::textfile
