// The automatic backup as the program meets it: at its close, and the
// message at the next start about a run that never finished.

#include "support/NoDialogs.h"
#include "support/RecordingPrompter.h"

#include "core/backup/AutoBackup.h"
#include "core/backup/DataBackup.h"
#include "core/startup/Installer.h"
#include "core/widgets/AutoBackupPanel.h"
#include "core/widgets/TMain.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace soramiru;
using soramiru::test::NoDialogs;
using soramiru::test::RecordingPrompter;

namespace {

// Each test starts from a program that has run its start-up on a freshly set up working folder,
// with an automatic backup stored in its settings. One test breaks a run off by throwing out of
// the progress callback, then starts a second program on the same folder and reads what it tells
// the user. The other runs the backup done at the close and looks at both the message and the
// folders on disk. Messages are read from the recording prompter, so no dialog has to be answered.
class AutoBackupStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(installer::initWorkingFolder(work, dir.filePath(QStringLiteral("Book")), prompter).ok);
        dm.values.workingFolder = work;
        main = std::make_unique<TMain>(dm, prompter, &ui);
        ASSERT_TRUE(main->runStartUp());
        backup::autobackup::store(dm.settings(), {true, folder, 1, 0});
        // Drops whatever the start-up told, so that a test counting messages sees just those of
        // the backup.
        prompter.entries.clear();
    }

    // Has to stay ahead of work and folder, whose initialisers call it; members are built in the
    // order they are declared.
    QTemporaryDir dir;
    const QString work = dir.filePath(QStringLiteral("work"));
    const QString folder = dir.filePath(QStringLiteral("auto"));
    TDM dm;
    RecordingPrompter prompter;
    NoDialogs ui;
    // Declared last so that it is destroyed first, while the dm, prompter and ui it was given
    // still exist.
    std::unique_ptr<TMain> main;
};

// What stops the program in the middle of a run, as a kill does: nothing
// after it runs, no outcome is recorded.
struct Killed {};

TEST_F(AutoBackupStart, ARunThatNeverFinishedIsToldAtTheNextStart)
{
    EXPECT_THROW(backup::autobackup::run(dm.settings(), dm.data(), backup::autobackup::sourceOf(dm),
                                         QDateTime::currentDateTime(), [](int done, int) {
                                             if (done == 1)
                                                 throw Killed{};
                                             return true;
                                         }),
                 Killed);
    // The first program lets go of the working folder before a second TDM opens it.
    main.reset();
    dm.disconnectData();

    TDM again;
    again.values.workingFolder = work;
    RecordingPrompter next;
    TMain restarted(again, next, &ui);
    ASSERT_TRUE(restarted.runStartUp());
    ASSERT_FALSE(next.texts().isEmpty());
    EXPECT_TRUE(next.texts().last().startsWith(QStringLiteral("前回の自動バックアップは、終わらないうちに止まりました。")))
        << next.texts().last().toStdString();
}

TEST_F(AutoBackupStart, TheBackupAtTheCloseTellsFoldersDatedInTheFuture)
{
    // Made by hand before the run, so the backup finds a folder whose date has not come yet.
    ASSERT_TRUE(QDir().mkpath(QDir(folder).filePath(QStringLiteral("2099-01-01_000000"))));
    runDueAutoBackup(dm, prompter, nullptr);
    ASSERT_EQ(prompter.texts().size(), 1);
    EXPECT_TRUE(prompter.texts().last().contains(QStringLiteral("2099-01-01_000000"))) << prompter.texts().last().toStdString();
    const QStringList made = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    ASSERT_EQ(made.size(), 2);
    // The list is sorted by name, so made[0] is the folder of this run and made[1] the one of
    // 2099.
    EXPECT_TRUE(backup::inspect(QDir(folder).filePath(made[0] + QStringLiteral("/Book"))).ok);
    EXPECT_TRUE(backup::autobackup::pendingFailure(dm.settings()).isEmpty());
}

}  // namespace
