#pragma once
// UTF-8 to and from Shift-JIS (CP932) bytes, and URL encoding, for the online
// lookups: the services answer in UTF-8, our files and fields are CP932.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace soramiru {

// Decodes UTF-8 up to the first zero byte and encodes it as CP932; characters
// CP932 lacks, and any four-byte sequence, become "?". Continuation bytes are
// not checked. Throws Utf8Error on a byte that cannot lead a sequence.
QByteArray utf8ToSjis(QByteArrayView utf8);
// Drops the first three bytes (the byte-order mark) unchecked, then utf8ToSjis.
QByteArray utf8BomToSjis(QByteArrayView utf8);
QByteArray sjisToUtf8(QByteArrayView sjis);

// Letters, digits, ! $ ' ( ) * - . _ @ kept, blank as "+", all else "%xx"
// in lower-case hex.
QString urlEncode(QByteArrayView bytes);
// The text's UTF-8 bytes, encoded as above.
QString urlEncode(QStringView text);

}  // namespace soramiru
