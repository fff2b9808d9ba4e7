#pragma once
// A copy of a library database with one table's first page overwritten by
// garbage, as a failing disk leaves it: the schema still reads, so the file
// opens, but the table's pages fail the engine's check. The engine's own copy
// carries such a page over as it is.

#include "core/db/Database.h"
#include "core/db/Query.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace soramiru::test {

// Copies the database at live (every change in it written into the main
// file first) to copy, and damages the table there.
inline void copyDamaged(Database &live, const QString &copy, const QString &table = QStringLiteral("BOOK"))
{
    live.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    const qint64 pageSize = Query(live, QStringLiteral("PRAGMA page_size")).scalar().toLongLong();
    const qint64 root = Query(live, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = :PM1"))
                            .bind(QStringLiteral("PM1"), table)
                            .scalar()
                            .toLongLong();
    ASSERT_GT(root, 1);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).absolutePath()));
    QFile::remove(copy);
    ASSERT_TRUE(QFile::copy(live.filePath(), copy));
    QFile f(copy);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek((root - 1) * pageSize));
    ASSERT_EQ(f.write(QByteArray(int(pageSize), '\x5a')), pageSize);
}

}  // namespace soramiru::test
