// The backup window driven by keys on a started program's local data.

#include "support/KeyInput.h"
#include "support/NoDialogs.h"
#include "support/RecordingPrompter.h"
#include "support/Screenshot.h"

#include "core/backup/AutoBackup.h"
#include "core/backup/DataBackup.h"
#include "core/db/Query.h"
#include "core/startup/HeadRow.h"
#include "core/startup/Installer.h"
#include "core/startup/SignIn.h"
#include "core/widgets/TMain.h"
#include "core/widgets/TdataBackUpB.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace soramiru;
using soramiru::test::NoDialogs;
using soramiru::test::RecordingPrompter;

namespace {

// Each test gets its own temporary folder with a working folder, a data folder "Book" and a TMain
// that has been through start-up. The prompter records the messages and questions, and hands back
// answers queued beforehand, so no test waits for a person.
class BackupWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString work = dir.filePath(QStringLiteral("work"));
        ASSERT_TRUE(installer::initWorkingFolder(work, dir.filePath(QStringLiteral("Book")), prompter).ok);
        // Start-up finds the data through the working folder, so this has to be set before
        // runStartUp(); the data folder itself is never given to dm here.
        dm.values.workingFolder = work;
        main = std::make_unique<TMain>(dm, prompter, &ui);
        ASSERT_TRUE(main->runStartUp());
        // Two books are the known content: the tests tell a good copy, an untouched database or a
        // restored one by this count.
        dm.data().exec(QStringLiteral("INSERT INTO BOOK (Book_ID, syomei1) VALUES (1, 'はらぺこ'), (2, 'ぐりとぐら')"));
    }

    // Members are destroyed in reverse order, so the folder, declared first, outlives the
    // databases that dm works with inside it.
    QTemporaryDir dir;
    TDM dm;
    RecordingPrompter prompter;
    NoDialogs ui;
    // Held by pointer because it can only be built once the working folder exists, and because a
    // test may end it early. Declared after dm, prompter and ui, which it was given, so it is
    // destroyed before them.
    std::unique_ptr<TMain> main;
    const QDateTime at{QDate(2024, 4, 5), QTime(13, 7)};
};

TEST_F(BackupWindow, TypedFolderAndMethodGiveTheDestinationAndTheBackupIsMadeAndRemembered)
{
    TdataBackUpB window(dm, prompter);
    // Without a fixed clock the folder name would depend on the minute in which the test runs.
    window.setClock([this] { return at; });
    window.show();
    window.activateWindow();
    // Qt reports hasFocus() only for a widget in the active window, so the focus check below needs
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(window.sourceEdit()->text(), QDir::toNativeSeparators(dir.filePath(QStringLiteral("Book"))));
    EXPECT_TRUE(window.timeStampedButton()->isChecked());

    const QString target = QDir::toNativeSeparators(dir.filePath(QStringLiteral("backups")));
    // With everything selected, the typed folder replaces whatever the field held instead of being
    // added to it.
    window.targetEdit()->selectAll();
    test::typeText(window.targetEdit(), target);
    QTest::keyClick(window.targetEdit(), Qt::Key_Return);
    EXPECT_TRUE(window.timeStampedButton()->hasFocus());
    const QString dest = target + QDir::separator() + QStringLiteral("2024年04月05日13時07分");
    EXPECT_EQ(window.destinationEdit()->text(), dest);
    test::saveScreenshot(&window, QStringLiteral("TdataBackUpB"));

    QTest::keyClick(window.executeButton(), Qt::Key_Space);
    EXPECT_EQ(window.result(), QDialog::Accepted);
    ASSERT_FALSE(prompter.entries.empty());
    EXPECT_EQ(prompter.entries.back().text,
              QStringLiteral("データのバックアップは終わりました。\n保存先は　%1　のフォルダの中です。").arg(dest));
    // Reading the copy back proves that the backup holds both books, which the closing message
    // alone would not.
    const backup::BackupInfo info = backup::inspect(QDir(dest).filePath(QStringLiteral("Book")));
    ASSERT_TRUE(info.ok) << info.error.toStdString();
    EXPECT_EQ(info.counts.books, 2);
    // The folder as typed is remembered, not the time-stamped one below it; otherwise the next
    // backup would be nested inside this one.
    EXPECT_EQ(headrow::value(dm.settings(), QStringLiteral("PathName2")).toString(), target);
    EXPECT_EQ(headrow::value(dm.settings(), QStringLiteral("PM10")).toInt(), 0);
}

// Three attempts on one window: a malformed path, an existing backup with the question answered
// No, and the live data's own parent folder. Each must leave the window open.
TEST_F(BackupWindow, ABadDestinationKeepsTheWindowOpenAndOverwritingAsksFirst)
{
    TdataBackUpB window(dm, prompter);
    window.show();
    window.targetEdit()->setText(QStringLiteral("C:"));
    window.overwriteButton()->setChecked(true);
    // setText() sends no key to the edit, so the destination is worked out by an explicit call.
    window.computeDestination();
    QTest::keyClick(window.executeButton(), Qt::Key_Space);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(prompter.texts().last(), QStringLiteral("保存先のデータパス名が正しくないので、確かめてください。"));

    const QString target = dir.filePath(QStringLiteral("same"));
    ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/Book")));  // an earlier backup
    window.targetEdit()->setText(target);
    window.computeDestination();
    // The answer is queued before the key because the click handler asks and finishes within
    // keyClick().
    prompter.answers.push_back(Answer::No);
    QTest::keyClick(window.executeButton(), Qt::Key_Space);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(prompter.entries.back().kind, RecordingPrompter::Entry::Ask);
    // mkpath() made an empty folder, so a data.sqlite in it would mean that the copy was made in
    // spite of the No.
    EXPECT_FALSE(QFile::exists(target + QStringLiteral("/Book/data.sqlite")));

    // The folder that holds the data folder: "上書保存" would put the copy over the live data.
    window.targetEdit()->setText(dir.path());
    window.computeDestination();
    QTest::keyClick(window.executeButton(), Qt::Key_Space);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(prompter.texts().last().contains(QStringLiteral("データフォルダ"))) << prompter.texts().last().toStdString();
    EXPECT_EQ(Query(dm.data(), QStringLiteral("SELECT COUNT(*) FROM BOOK")).scalar().toInt(), 2);
    window.reject();
    // Closing without a backup still leaves the chosen method stored: 1 goes with overwriting, 0
    // with the time-stamped folder.
    EXPECT_EQ(headrow::value(dm.settings(), QStringLiteral("PM10")).toInt(), 1);
}

TEST_F(BackupWindow, ATimeStampedBackupInTheSameMinuteGoesBesideTheFirstNotOverIt)
{
    const QString target = dir.filePath(QStringLiteral("backups"));
    // Both rounds use a new window and the same fixed minute, so the second meets a folder name
    // already taken. The book added in between tells the copies apart: the first must still hold
    // 2, and the one marked (2) must hold 3.
    for (int round = 0; round < 2; ++round) {
        TdataBackUpB window(dm, prompter);
        window.setClock([this] { return at; });
        window.targetEdit()->setText(target);
        window.computeDestination();
        window.show();
        QTest::keyClick(window.executeButton(), Qt::Key_Space);
        EXPECT_EQ(window.result(), QDialog::Accepted);
        if (round == 0)
            dm.data().exec(QStringLiteral("INSERT INTO BOOK (Book_ID, syomei1) VALUES (3, 'ちいさいおうち')"));
    }
    EXPECT_EQ(backup::inspect(target + QStringLiteral("/2024年04月05日13時07分/Book")).counts.books, 2);
    EXPECT_EQ(backup::inspect(target + QStringLiteral("/2024年04月05日13時07分(2)/Book")).counts.books, 3);
}

TEST_F(BackupWindow, AFailedAutomaticBackupIsToldAtTheNextStart)
{
    // A plain file stands where the backup folder should be, so no folder can be created there and
    // the backup has to fail.
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    backup::autobackup::store(dm.settings(), {true, blocked, 7, 4});
    ASSERT_FALSE(backup::autobackup::run(dm.settings(), dm.data(), backup::autobackup::sourceOf(dm)).ok);
    // The first program is taken down, TMain before its data connection, so that the second start
    // finds the folder as after a normal exit.
    main.reset();
    dm.disconnectData();

    TDM again;
    // Only the working folder is handed over, so the news of the failure has to come from what was
    // stored on disk.
    again.values.workingFolder = dm.values.workingFolder;
    RecordingPrompter next;
    TMain restarted(again, next, &ui);
    ASSERT_TRUE(restarted.runStartUp());
    ASSERT_FALSE(next.texts().isEmpty());
    EXPECT_TRUE(next.texts().last().startsWith(QStringLiteral("前回の自動バックアップができませんでした。")))
        << next.texts().last().toStdString();
}

TEST_F(BackupWindow, RestoreNamesTheBackupAndBringsItsDataBack)
{
    const backup::Outcome made = backup::backupLocal(dm.data(), dm.values.dataFolder, dir.filePath(QStringLiteral("b")));
    ASSERT_TRUE(made.ok);
    // The live table is emptied after the backup, so the 2 books counted at the end can only come
    // from the restore.
    dm.data().exec(QStringLiteral("DELETE FROM BOOK"));

    TdataBackUpB window(dm, prompter);
    window.targetEdit()->setText(dir.filePath(QStringLiteral("keep")));
    // Returns the backup's folder in place of a folder dialog.
    window.setFolderChooser([&](const QString &) { return made.folder; });
    window.show();
    prompter.answers.push_back(Answer::Yes);
    QTest::keyClick(window.restoreButton(), Qt::Key_Space);
    // The question is the entry before the closing message, and the index size() - 2 is valid only
    // with two entries.
    ASSERT_GE(prompter.entries.size(), 2u);
    const auto &question = prompter.entries[prompter.entries.size() - 2];
    EXPECT_EQ(question.kind, RecordingPrompter::Entry::Ask);
    // The live table holds no books at this point, so the 2 must have been read from the backup.
    EXPECT_TRUE(question.text.contains(QStringLiteral("図書 2 冊"))) << question.text.toStdString();
    EXPECT_TRUE(prompter.entries.back().text.startsWith(QStringLiteral("データを復元しました。")))
        << prompter.entries.back().text.toStdString();
    EXPECT_EQ(Query(dm.data(), QStringLiteral("SELECT COUNT(*) FROM BOOK")).scalar().toInt(), 2);
}

}  // namespace
