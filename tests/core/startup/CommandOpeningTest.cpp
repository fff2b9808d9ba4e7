// The command-line steps and init open the data as the program's start does:
// a restore a power cut stopped is undone first, and a settings file the
// engine cannot read is named with what to do.

#include "support/RecordingPrompter.h"

#include "core/backup/BackupCommands.h"
#include "core/backup/DataBackup.h"
#include "core/db/Query.h"
#include "core/startup/Installer.h"
#include "core/startup/SetPath.h"
#include "core/startup/StartUp.h"
#include "core/startup/TDM.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <functional>

namespace soramiru::test {
namespace {

// Runs the backup and init commands on a data folder in the state an interrupted restore leaves,
// without its database, or with settings that cannot be read. SetUp builds real folders through
// the installer, with one book and one letter as the data to protect. cutPower then arranges the
// files by hand into one of two half-done states, the command under test runs, and
// expectDataAsBeforeTheRestore checks that the old data is back. The one prompter records messages
// from setup and commands alike, so it is cleared between runs for the undo message to prove
// anything.
class CommandOpening : public ::testing::Test {
protected:
    void SetUp() override
    {
        work = dir.filePath(QStringLiteral("作業"));
        dataFolder = dir.filePath(QStringLiteral("Book"));
        const installer::Report made = installer::initWorkingFolder(work, dataFolder, prompter);
        ASSERT_TRUE(made.ok) << made.lines.join(u'\n').toStdString();
        {
            // The block ends this connection before a test renames or removes the file.
            auto data = Database::openSqlite(dataPath(TDM::dataFileName()), QStringLiteral("setup"));
            data->exec(QStringLiteral("INSERT INTO BOOK (Book_ID, syomei1) VALUES (7, 'いまの本')"));
        }
        write(QStringLiteral("Memo1.txt"), "current letter");
        prompter.entries.clear();
    }
    QString dataPath(const QString &rel) const { return QDir(dataFolder).filePath(rel); }
    void write(const QString &rel, const QByteArray &bytes)
    {
        // rel may lie in a folder not there yet, such as .restore-new/Memo1.txt.
        QDir().mkpath(QFileInfo(dataPath(rel)).absolutePath());
        QFile f(dataPath(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read(const QString &path) const
    {
        QFile f(path);
        // The marker text keeps a missing file apart from an empty one when a comparison fails.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
    void moveAside(const QString &rel)
    {
        QDir().mkpath(dataPath(QStringLiteral(".restore-old")));
        // QFile::rename does not overwrite, so a second round fails here if the first undo left
        // its set-aside files behind.
        ASSERT_TRUE(QFile::rename(dataPath(rel), dataPath(QStringLiteral(".restore-old/") + rel)));
    }
    // The folder as a swap of the database and the letter leaves it when the
    // power goes: before anything came in, or after both did.
    void cutPower(bool afterBothCameIn)
    {
        // In both states the database is out of its place, so a command that skipped the undo
        // would find either no data file or the restored one.
        moveAside(TDM::dataFileName());
        if (afterBothCameIn) {
            moveAside(QStringLiteral("Memo1.txt"));
            // This text is no SQLite database: if the undo kept it, the later SELECT from BOOK
            // could not succeed.
            write(TDM::dataFileName(), "the restored file");
            write(QStringLiteral("Memo1.txt"), "restored letter");
        } else {
            write(TDM::dataFileName() + QStringLiteral(".restore"), "the restored file");
            write(QStringLiteral(".restore-new/Memo1.txt"), "restored letter");
        }
        // The journal names both files even in the early state, where Memo1.txt has not been
        // moved, so the undo must cope with a listed file that has no set-aside copy.
        write(QStringLiteral(".restore-journal"), "data.sqlite\nMemo1.txt\n");
    }
    void expectDataAsBeforeTheRestore()
    {
        EXPECT_EQ(read(dataPath(QStringLiteral("Memo1.txt"))), QByteArray("current letter"));
        // Names with a leading dot count as hidden on POSIX, hence QDir::Hidden. The second
        // pattern needs a dot after data.sqlite, so it catches data.sqlite.restore but not the
        // database itself.
        EXPECT_TRUE(QDir(dataFolder).entryList({QStringLiteral(".restore*"), QStringLiteral("data.sqlite.*")},
                                               QDir::AllEntries | QDir::Hidden)
                        .isEmpty());
        auto data = Database::openSqlite(dataPath(TDM::dataFileName()), QStringLiteral("check"));
        EXPECT_EQ(Query(*data, QStringLiteral("SELECT syomei1 FROM BOOK")).scalar().toString(), QStringLiteral("いまの本"));
        EXPECT_TRUE(prompter.texts().contains(SetPath::restoreUndoneMessage())) << prompter.texts().join(u'\n').toStdString();
    }
    int backupTo(const QString &to, QString *err)
    {
        QString out;
        QTextStream o(&out), e(err);
        return backup::backupCommand({QStringLiteral("--workdir"), work, QStringLiteral("--to"), to}, prompter, o, e);
    }

    QTemporaryDir dir;
    QString work, dataFolder;
    RecordingPrompter prompter;
};

TEST_F(CommandOpening, ABackupAfterAPowerCutMidRestoreUndoesItAndBacksUpTheDataBeforeIt)
{
    // Both rounds use the same folders: the second cut starts from what the first undo put back.
    for (const bool afterBothCameIn : {false, true}) {
        SCOPED_TRACE(afterBothCameIn ? "after both came in" : "before anything came in");
        ASSERT_NO_FATAL_FAILURE(cutPower(afterBothCameIn));
        // A target of its own for each round lets the count below expect exactly one backup
        // folder.
        const QString to = dir.filePath(afterBothCameIn ? QStringLiteral("控え2") : QStringLiteral("控え1"));
        QString err;
        ASSERT_EQ(backupTo(to, &err), 0) << err.toStdString();
        expectDataAsBeforeTheRestore();
        const QStringList made = QDir(to).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        ASSERT_EQ(made.size(), 1);
        const QString copy = QDir(to).filePath(made[0] + QStringLiteral("/Book"));
        // The one book is the row SetUp inserted, so a copy of an empty database would show 0.
        EXPECT_EQ(backup::inspect(copy).counts.books, 1);
        EXPECT_EQ(read(QDir(copy).filePath(QStringLiteral("Memo1.txt"))), QByteArray("current letter"));
        prompter.entries.clear();
    }
}

TEST_F(CommandOpening, InitAfterAPowerCutMidRestoreUndoesItAndMakesNoEmptyDatabase)
{
    for (const bool afterBothCameIn : {false, true}) {
        SCOPED_TRACE(afterBothCameIn ? "after both came in" : "before anything came in");
        ASSERT_NO_FATAL_FAILURE(cutPower(afterBothCameIn));
        const installer::Report r = installer::initWorkingFolder(work, dataFolder, prompter);
        // An ok report alone would also fit an init that had made a new, empty database; the title
        // read back next rules that out.
        EXPECT_TRUE(r.ok) << r.lines.join(u'\n').toStdString();
        expectDataAsBeforeTheRestore();
        prompter.entries.clear();
    }
}

// A command never makes the database it was to read.
TEST_F(CommandOpening, ABackupOfADataFolderWithoutItsDatabaseCreatesNone)
{
    ASSERT_TRUE(QFile::remove(dataPath(TDM::dataFileName())));
    QString err;
    EXPECT_EQ(backupTo(dir.filePath(QStringLiteral("控え")), &err), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("データベースがありません。"))) << err.toStdString();
    EXPECT_FALSE(QFile::exists(dataPath(TDM::dataFileName())));
}

TEST_F(CommandOpening, ADamagedSettingsFileIsNamedWithWhatToDoAndTheDataIsLeftAlone)
{
    const QString settings = QDir(work).filePath(TDM::settingsFileName());
    {
        QFile f(settings);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file must not be empty, because SQLite accepts a file of zero bytes as a new
        // database.
        f.write(QByteArray(4096, 'z'));
    }
    const QByteArray dataBefore = read(dataPath(TDM::dataFileName()));
    QString err;
    EXPECT_EQ(backupTo(dir.filePath(QStringLiteral("控え")), &err), 1);
    EXPECT_TRUE(err.startsWith(StartUp::noEnvironmentMessage())) << err.toStdString();
    EXPECT_TRUE(err.contains(QDir::toNativeSeparators(settings))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("soramiru init"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("バックアップ"))) << err.toStdString();
    EXPECT_EQ(read(settings), QByteArray(4096, 'z'));
    EXPECT_EQ(read(dataPath(TDM::dataFileName())), dataBefore);
}

}  // namespace
}  // namespace soramiru::test
