#pragma once
// A consistent copy of a live SQLite file, page by page, by the engine's
// own online backup: one read transaction for the whole copy, so writers on
// other connections go on (write-ahead log) and none of their half-done
// work is in it. Much faster than rebuilding every table and index.

#include <QString>

namespace soramiru::backup {

// Writes a copy of the database file source to target (which must not
// exist), in the rollback-journal mode so it opens read-only anywhere.
// Empty when done, else what went wrong.
QString snapshotSqlite(const QString &source, const QString &target);

// Copies a database file that nothing has open (a backup, also one copied
// by hand from a live folder) to target as a reading of it sees it: its
// write-ahead log or a hot rollback journal beside it is copied too and
// folded into target, which then stands alone in the rollback-journal mode.
// Only reads source's folder: SQLite would write a -shm index there, or
// replay the log into source itself. Empty when done, else what went wrong.
QString foldedCopy(const QString &source, const QString &target);

}  // namespace soramiru::backup
