#pragma once
// Reading and writing the text files other programs exchange with us: CP932
// with CR LF. A UTF-8 file (with or without a byte-order mark) is read too,
// since current spreadsheet programs save that.

#include <QByteArray>
#include <QString>

#include <optional>

namespace soramiru::textfile {

struct Decoded {
    QString text;
    QString error;  // non-empty when the bytes are no text we can read
};

Decoded decode(const QByteArray &bytes);
// The largest file an import reads: a school's whole catalogue as text is a
// few tens of megabytes; a file far beyond that is a wrong choice (a disk
// image, a video) and must not take the machine's memory.
inline constexpr qint64 kMaxImportBytes = 256LL * 1024 * 1024;
QString tooLargeMessage(const QString &path, qint64 size);

// Reads the whole file; nullopt when it does not exist or cannot be read, or
// is larger than kMaxImportBytes (error says so).
std::optional<QByteArray> readAll(const QString &path, QString *error = nullptr);
// Writes the text as CP932, replacing the file whole; the system's message on failure.
QString write(const QString &path, const QString &text);

}  // namespace soramiru::textfile
