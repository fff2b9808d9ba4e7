// Lock files taken over once their owner is gone, and data folders on a
// network share opened without the write-ahead log.

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/platform/DataFolderUse.h"
#include "core/platform/Files.h"
#include "core/platform/HeldLockFile.h"
#include "core/platform/Paths.h"
#include "core/support/HeldFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <filesystem>

namespace soramiru::test {
namespace {

using platform::HeldLockFile;

// Host name, machine id and boot id of a lock file's lines all tell another machine.
void onHost(QList<QByteArray> &lines, const QByteArray &host)
{
    for (int i = 2; i < lines.size() && i <= 4; ++i)
        if (!lines[i].isEmpty())
            lines[i] = host + QByteArray::number(i);
}

// A held lock file as a program on another machine sees it, copied to view:
// its lines and its time, but none of the holder's native locks (a share need
// not carry them) and a holder on another host, whose process cannot be
// asked after. Only the file's age tells there whether the holder lives.
void viewFromAnotherMachine(const QString &held, const QString &view)
{
    QFile f(held);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = f.readAll().split('\n');
    f.close();
    ASSERT_GE(lines.size(), 3);
    onHost(lines, "other-school-pc");
    QFile::remove(view);
    QFile out(view);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(lines.join('\n'));
    out.close();
    // To the millisecond: std::filesystem reads whole seconds on mingw, which
    // would age the view by up to a second.
    ASSERT_TRUE(platform::setModified(view, QFileInfo(held).lastModified().toUTC()));
}

// The lock file another program would have left: its pid line and host line
// replaced, its time set back.
void leaveLock(const QString &path, const QByteArray &pid, const QByteArray &host, std::chrono::minutes age)
{
    QByteArray content;
    QFile::remove(path);
    {
        HeldLockFile real(path);
        ASSERT_TRUE(real.tryLock());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        content = f.readAll();
    }
    QList<QByteArray> lines = content.split('\n');
    ASSERT_GE(lines.size(), 3);
    lines[0] = pid;
    if (!host.isEmpty())
        onHost(lines, host);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(lines.join('\n'));
    f.close();
    const std::filesystem::path p(path.toStdU16String());
    std::filesystem::last_write_time(p, std::filesystem::file_time_type::clock::now() - age);
}

TEST(HeldLockFile, ALockWhoseOwnerIsGoneIsTakenOverAndALiveOneIsNot)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("WK01.lock"));
    // The pid of another machine cannot be looked up here, so the age decides: one minute is
    // alive, eleven minutes is gone. The last case has age 0, so only the ended process can
    // explain the takeover.
    const struct {
        const char *what;
        QByteArray pid;
        QByteArray host;
        std::chrono::minutes age;
        bool takenOver;
    } cases[] = {
        {"another machine, refreshed a minute ago", "4242", "other-school-pc", std::chrono::minutes(1), false},
        {"another machine, silent since a power cut", "4242", "other-school-pc", std::chrono::minutes(11), true},
        {"this machine, a process that ended", "2147480000", {}, std::chrono::minutes(0), true},
    };
    for (const auto &c : cases) {
        leaveLock(path, c.pid, c.host, c.age);
        const auto owner = HeldLockFile::liveOwner(path);
        EXPECT_EQ(owner.has_value(), !c.takenOver) << c.what;
        if (owner) {
            // leaveLock() adds the line's index to the host, and the host name is at index 2, so
            // other-school-pc2 is expected.
            EXPECT_EQ(owner->host, QString::fromLatin1(c.host + "2")) << c.what;
        }
        // Written afresh so that tryLock() meets the same file whatever liveOwner() did with it.
        leaveLock(path, c.pid, c.host, c.age);
        HeldLockFile lock(path);
        EXPECT_EQ(lock.tryLock(), c.takenOver) << c.what;
        lock.unlock();
        // Where the lock was refused, the foreign file is still there and would reach into the
        // next case.
        QFile::remove(path);
    }

    // A holder in this program: the owner is alive.
    HeldLockFile held(path);
    ASSERT_TRUE(held.tryLock());
    // The lock belongs to the object, not the process, so a second one in the same program is
    // refused too.
    HeldLockFile second(path);
    EXPECT_FALSE(second.tryLock());
    // An ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(HeldLockFile::liveOwner(path).has_value());
    EXPECT_EQ(HeldLockFile::liveOwner(path)->pid, QCoreApplication::applicationPid());
}

// Another machine tells a lock whose holder lost power by its age, so the
// holder keeps it fresh; on Windows the lock file is open for writing in the
// holder, sharing only reading, and yet its time is set.
TEST(HeldLockFile, AHeldLockIsKeptFreshWhileItsHolderLives)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("WK01.lock"));
    const QDateTime longAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
    {
        // Its time can be set back while it is held (no refresh comes meanwhile).
        HeldLockFile quiet(path, std::chrono::hours(1));
        ASSERT_TRUE(quiet.tryLock());
        ASSERT_TRUE(platform::setModified(path, longAgo));
        ASSERT_LT(QFileInfo(path).lastModified(), longAgo.addSecs(60));
    }
    HeldLockFile lock(path, std::chrono::milliseconds(50));
    ASSERT_TRUE(lock.tryLock());
    ASSERT_TRUE(platform::setModified(path, longAgo));
    const QDateTime deadline = QDateTime::currentDateTimeUtc().addSecs(10);
    while (QFileInfo(path).lastModified() < longAgo.addSecs(60) && QDateTime::currentDateTimeUtc() < deadline)
        QThread::msleep(20);
    EXPECT_GT(QFileInfo(path).lastModified(), QDateTime::currentDateTimeUtc().addSecs(-60));
}

// A holder busy for longer than the stale time is still alive to another
// machine, which tells a holder that lost power by the file's age alone:
// however long it holds the lock, its refresh keeps the file younger than
// the stale time.
TEST(HeldLockFile, ALockHeldPastTheStaleTimeIsAliveToAnotherMachine)
{
    using namespace std::chrono_literals;
    constexpr auto refreshEvery = 50ms;
    constexpr auto staleAfter = 800ms;
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("WK01.lock"));
    const QString view = QDir(dir.path()).filePath(QStringLiteral("seen-elsewhere.lock"));
    HeldLockFile holder(path, refreshEvery, staleAfter);
    ASSERT_TRUE(holder.tryLock());

    // Held for three stale times, the file's time watched meanwhile.
    QElapsedTimer held;
    held.start();
    QDateTime stamp = QFileInfo(path).lastModified();
    int refreshes = 0;
    while (held.elapsed() < 3 * staleAfter.count()) {
        QThread::msleep(10);
        const QDateTime now = QFileInfo(path).lastModified();
        if (now != stamp) {
            ++refreshes;
            stamp = now;
        }
    }
    EXPECT_GE(refreshes, 5);

    viewFromAnotherMachine(path, view);
    EXPECT_TRUE(HeldLockFile::liveOwner(view, staleAfter).has_value());
    HeldLockFile other(view, refreshEvery, staleAfter);
    EXPECT_FALSE(other.tryLock());

    // The control: the same view once the holder has been silent past the stale time.
    viewFromAnotherMachine(path, view);
    ASSERT_TRUE(platform::setModified(view, QDateTime::currentDateTimeUtc().addMSecs(-2 * staleAfter.count())));
    EXPECT_TRUE(other.tryLock());
}

// A second program that starts just as a restore ends reads the restore's
// mark: on Windows the mark cannot be removed at that moment. It must not
// turn every later start away as "restoring" while this program runs on.
TEST(DataFolderUse, ARestoreMarkReadByAnotherProgramAsTheRestoreEndsStopsNoLaterStart)
{
    QTemporaryDir dir;
    QString error;
    auto restoring = platform::DataFolderUse::alone(dir.path(), nullptr, &error);
    ASSERT_TRUE(restoring) << error.toStdString();
    const QString mark = QDir(dir.path()).filePath(QStringLiteral(".inuse/restore.lock"));
    {
        HeldFile starting(mark);
        ASSERT_TRUE(starting.opened());
        restoring.reset();
    }
    auto user = platform::DataFolderUse::share(dir.path(), &error);
    EXPECT_TRUE(user) << error.toStdString();
    user.reset();
    auto again = platform::DataFolderUse::alone(dir.path(), nullptr, &error);
    EXPECT_TRUE(again) << error.toStdString();
}

TEST(Paths, NetworkSharesAreToldFromLocalFolders)
{
    QTemporaryDir dir;
    EXPECT_TRUE(platform::isOnNetworkShare(QStringLiteral("//fileserver/library/Book")));
    EXPECT_TRUE(platform::isOnNetworkShare(QStringLiteral("\\\\fileserver\\library\\Book")));
    EXPECT_FALSE(platform::isOnNetworkShare(dir.path()));
    // A data folder may be asked about before it is created, so a path that does not exist yet
    // must still count as local.
    EXPECT_FALSE(platform::isOnNetworkShare(QDir(dir.path()).filePath(QStringLiteral("not/made/yet"))));
}

TEST(Paths, AFileOnAShareIsOpenedWithTheRollbackJournal)
{
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("data.sqlite"));
    {
        // SQLite stores the WAL mode in the file itself, so the file starts out in the mode a
        // share must not use. The block closes this connection, as the mode cannot be changed
        // while another one is open.
        auto wal = Database::openSqlite(file, QStringLiteral("wal"));
        EXPECT_EQ(Query(*wal, QStringLiteral("PRAGMA journal_mode")).scalar().toString(), QStringLiteral("wal"));
        wal->exec(QStringLiteral("CREATE TABLE t (a INTEGER)"));
    }
    auto shared = Database::openSqlite(file, QStringLiteral("share"), Database::Journal::Rollback);
    // SQLite reports its ordinary rollback journal as "delete".
    EXPECT_EQ(Query(*shared, QStringLiteral("PRAGMA journal_mode")).scalar().toString(), QStringLiteral("delete"));
    shared->exec(QStringLiteral("INSERT INTO t VALUES (1)"));
    EXPECT_FALSE(QFile::exists(file + QStringLiteral("-wal")));
}

}  // namespace
}  // namespace soramiru::test
