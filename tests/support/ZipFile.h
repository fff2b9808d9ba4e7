#pragma once
// Reads the entries of a zip archive (an .xlsx sheet) with no outside tool:
// stored and deflated entries, each checked against its CRC-32.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace soramiru::test {

// The names of the archive's entries; empty when it is not a readable zip.
QStringList zipEntryNames(const QString &zipPath);

// The uncompressed bytes of one entry; empty when the archive or the entry
// is missing, damaged, or packed in a way this reader does not know.
QByteArray zipEntry(const QString &zipPath, const QString &entry);

}  // namespace soramiru::test
