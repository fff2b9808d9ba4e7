// The start-up from a working folder to a connected data database.

#include "support/RecordingPrompter.h"
#include "support/TestDatabases.h"

#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/startup/CommandData.h"
#include "core/startup/DataOpening.h"
#include "core/startup/HeadRow.h"
#include "core/startup/Installer.h"
#include "core/startup/PasswordHash.h"
#include "core/startup/SetPath.h"
#include "core/startup/SignIn.h"
#include "core/startup/StartUp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

using namespace soramiru;
using soramiru::test::RecordingPrompter;

namespace {

// Drives StartUp from a working folder through the sign-in and the organisation's name to an open
// database, and checks what the installer and the other openers leave on disk. The start-up tests
// write the settings' head row through a short connection of their own, then run StartUp, which
// reads it. FakeUi answers in place of the windows and logs the calls in order; its onSettings
// callback plays the user by rewriting that row, after which StartUp tries again.
// RecordingPrompter keeps the messages shown. The last tests widen file permissions on purpose and
// check that opening narrows them.
struct FakeUi : StartUpUi {
    QString password = QStringLiteral("0581");
    QString name = QStringLiteral(u"さくら 幼稚園");
    // Left empty, the settings window closes with nothing changed.
    std::function<void()> onSettings;
    QStringList calls;
    TDM *dm = nullptr;
    // Stays false also when the name is never asked, so it proves something only together with the
    // entry in calls.
    bool dataOpenWhenNameAsked = false;

    QString askPassword() override { calls << QStringLiteral("password"); return password; }
    QString askOrganisationName() override
    {
        calls << QStringLiteral("name");
        dataOpenWhenNameAsked = dm && dm->hasData();
        return name;
    }
    void showSettings() override
    {
        calls << QStringLiteral("settings");
        if (onSettings)
            onSettings();
    }
};

class StartUpTest : public ::testing::Test {
protected:
    // Makes the working folder but no settings in it; a test that needs them calls
    // installSettingsOnly first.
    void SetUp() override
    {
        work = dir.filePath(QStringLiteral("work"));
        dataFolder = dir.filePath(QStringLiteral("a/b/Book"));  // three levels to make
        QDir().mkpath(work);
        dm.values.workingFolder = work;
        ui.dm = &dm;
    }
    // A working folder as the installer leaves it, data folder not made yet.
    void installSettingsOnly()
    {
        // The connection ends with the function, so StartUp opens the settings afresh.
        auto settings = Database::openSqlite(QDir(work).filePath(TDM::settingsFileName()));
        MakeTable(prompter).settingsStep(*settings);
        headrow::write(*settings, {{QStringLiteral("PathName1"), dataFolder}});
    }
    // The fixed date keeps the school year the same whatever day the test runs: 1 June 2025 gives
    // 2025.
    bool start() { return StartUp(dm, prompter, ui, QDate(2025, 6, 1)).run(); }
    // Columns not named keep their values. Tests rely on this when they set only the name and
    // still expect the PathName1 that installSettingsOnly wrote.
    void setHead(const QVariantMap &values)
    {
        auto settings = Database::openSqlite(QDir(work).filePath(TDM::settingsFileName()));
        headrow::write(*settings, values);
    }

    // Declared before dm, so it is destroyed after it: the databases dm holds are let go before
    // the folder is deleted.
    QTemporaryDir dir;
    QString work, dataFolder;
    TDM dm;
    RecordingPrompter prompter;
    FakeUi ui;
};

TEST_F(StartUpTest, FirstStartSignsInAsksTheNameBeforeConnectingAndCreatesTheData)
{
    installSettingsOnly();
    ASSERT_TRUE(start());
    // The list compares order as well as content: the sign-in comes first, and no settings window
    // was shown.
    EXPECT_EQ(ui.calls, QStringList({QStringLiteral("password"), QStringLiteral("name")}));
    EXPECT_FALSE(ui.dataOpenWhenNameAsked);
    // The name is the program's as stored: its blanks stay (banner, labels).
    EXPECT_EQ(dm.values.organisationName, QStringLiteral(u"さくら 幼稚園"));
    EXPECT_EQ(headrow::value(dm.settings(), QStringLiteral("meisyou")).toString(), QStringLiteral(u"さくら 幼稚園"));
    // One form inside ('/'); the menu's line shows the system's separators.
    EXPECT_EQ(dm.values.dataFolder, QString(dataFolder + u'/'));
    EXPECT_TRUE(QFile::exists(QDir(dataFolder).filePath(TDM::dataFileName())));
    EXPECT_EQ(dm.values.dataFolderLine, QDir::toNativeSeparators(dataFolder + u'/'));
    EXPECT_EQ(dm.values.schoolYear, 2025);
    ASSERT_TRUE(dm.hasData());
    EXPECT_EQ(Query(dm.data(), QStringLiteral("SELECT N1 FROM Reg WHERE ID = 10")).scalar().toInt(), 4);
    EXPECT_EQ(dm.values.isbnLendingSwitch, 0);
    EXPECT_TRUE(prompter.entries.empty());

    // The next start knows the name and the ISBN switch of Reg row 2.
    dm.data().exec(QStringLiteral("UPDATE Reg SET N2 = 1 WHERE ID = 2"));
    // Only calls of the second start are to be counted.
    ui.calls.clear();
    // A new TDM holds nothing from the first start, so the name and the switch can only come from
    // the databases.
    TDM again;
    again.values.workingFolder = work;
    ASSERT_TRUE(StartUp(again, prompter, ui).run());
    EXPECT_EQ(ui.calls, QStringList({QStringLiteral("password")}));
    EXPECT_EQ(again.values.organisationName, QStringLiteral(u"さくら 幼稚園"));
    EXPECT_EQ(again.values.isbnLendingSwitch, 1);
}

TEST_F(StartUpTest, AFolderWithoutSettingsIsNoWorkingFolder)
{
    EXPECT_FALSE(start());
    EXPECT_EQ(prompter.texts(), QStringList({StartUp::noEnvironmentMessage()}));
    EXPECT_FALSE(QFile::exists(QDir(work).filePath(TDM::settingsFileName())));  // not created by the attempt
    // The refusal comes before the sign-in: not even the password was asked.
    EXPECT_TRUE(ui.calls.isEmpty());

    QFile broken(QDir(work).filePath(TDM::settingsFileName()));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray(2048, 'z'));
    broken.close();
    prompter.entries.clear();
    EXPECT_FALSE(start());
    // One message and no settings window: unlike a bad data folder, unreadable settings end the
    // start instead of looping.
    ASSERT_EQ(prompter.entries.size(), 1u);
    EXPECT_TRUE(prompter.entries[0].text.startsWith(StartUp::noEnvironmentMessage()));
    // Which file, and the two ways back to a working one.
    EXPECT_TRUE(prompter.entries[0].text.contains(QDir::toNativeSeparators(broken.fileName())));
    EXPECT_TRUE(prompter.entries[0].text.contains(QStringLiteral("soramiru init")));
    EXPECT_TRUE(prompter.entries[0].text.contains(QStringLiteral("バックアップ")));

    QFile::remove(broken.fileName());
    Database::openSqlite(broken.fileName());  // a database without head
    prompter.entries.clear();
    EXPECT_FALSE(start());
    // The whole text is compared here: settings that open but lack the head row get the bare
    // message, without the file name and advice given for the unreadable file.
    EXPECT_EQ(prompter.texts(), QStringList({StartUp::noEnvironmentMessage()}));
}

TEST_F(StartUpTest, SignInCodes)
{
    struct Case { QVariant pm5; QString typed; bool accepted; };
    // A stored number is compared as four digits: 42 accepts 0042 and refuses 42. With 0, 80617 or
    // null stored, the code FakeUi types by default is accepted, while a stored 1234 refuses it.
    // The row with 0619 shows a second code accepted beside the stored one.
    const Case cases[] = {
        {0, QStringLiteral("0581"), true},       {80617, QStringLiteral("0581"), true},
        {42, QStringLiteral("0042"), true},      {42, QStringLiteral("42"), false},
        {1234, QStringLiteral("1234"), true},    {1234, QStringLiteral("0581"), false},
        {1234, QStringLiteral("0619"), true},    {QVariant(), QStringLiteral("0581"), true},
    };
    installSettingsOnly();
    // With a name stored, the start does not stop to ask for one.
    setHead({{QStringLiteral("meisyou"), QStringLiteral(u"みどり小")}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + " for " + c.pm5.toString().toStdString());
        // The hash has to be cleared each round: an accepted sign-in turns PM5 into a hash, and
        // that hash, not the new number, would decide the next case.
        setHead({{QStringLiteral("PM5"), c.pm5}, {QStringLiteral("PassHash"), QVariant(QMetaType(QMetaType::QString))}});
        ui.password = c.typed;
        ui.calls.clear();
        TDM fresh;
        fresh.values.workingFolder = work;
        // True needs more than the code: the whole start must have run through to the data.
        EXPECT_EQ(StartUp(fresh, prompter, ui).run(), c.accepted);
        EXPECT_EQ(fresh.hasData(), c.accepted);  // a refused code ends before the data
    }
}

TEST_F(StartUpTest, AStoredNumberMovesToItsHashAndStaysTheCode)
{
    installSettingsOnly();
    // A settings row from before the hash: the code as a number only.
    setHead({{QStringLiteral("meisyou"), QStringLiteral("x")}, {QStringLiteral("PM5"), 7},
             {QStringLiteral("PassHash"), QVariant(QMetaType(QMetaType::QString))}});
    auto settings = Database::openSqlite(QDir(work).filePath(TDM::settingsFileName()));
    SignIn signIn(*settings);
    // This first acceptance is what moves the number to the hash, so the head row is read only
    // afterwards.
    EXPECT_TRUE(signIn.accepts(QStringLiteral("0007")));
    // The columns come back under lower-case keys, though they were written as PM5 and PassHash.
    const QVariantMap head = headrow::read(*settings);
    EXPECT_TRUE(head.value(QStringLiteral("pm5")).isNull());
    EXPECT_TRUE(head.value(QStringLiteral("passhash")).toString().startsWith(u"pbkdf2-sha256$"));
    EXPECT_FALSE(head.value(QStringLiteral("passhash")).toString().contains(u"0007"));
    // PM5 is null by now, so this answer comes from the hash alone.
    EXPECT_TRUE(signIn.accepts(QStringLiteral("0007")));
    EXPECT_FALSE(signIn.accepts(QStringLiteral("0581")));
    signIn.setCode(QStringLiteral("4321"));
    EXPECT_TRUE(signIn.accepts(QStringLiteral("4321")));
    EXPECT_FALSE(signIn.accepts(QStringLiteral("0007")));
    signIn.setMasterCode(QStringLiteral("9999"));
    EXPECT_TRUE(signIn.accepts(QStringLiteral("9999")));
    // Setting a master code replaces the built-in one; it does not add to it.
    EXPECT_FALSE(signIn.accepts(QStringLiteral("0619")));
}

TEST_F(StartUpTest, ADataFolderThatCannotBeMadeLoopsThroughTheSettings)
{
    installSettingsOnly();
    // A plain file stands where a parent folder would have to be, so making the data folder fails
    // whatever rights the account has.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    setHead({{QStringLiteral("meisyou"), QStringLiteral("x")},
             {QStringLiteral("PathName1"), dir.filePath(QStringLiteral("file/Book"))}});  // under a file
    // The first try fails and the window changes nothing; the second fails and the window stores
    // the good path; the third opens. That makes two messages and two visits.
    int shown = 0;
    ui.onSettings = [&] {
        if (++shown == 2)  // the user mends it on the second visit
            setHead({{QStringLiteral("PathName1"), dir.filePath(QStringLiteral("good"))}});
    };
    ASSERT_TRUE(start());
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(prompter.texts(), QStringList(2, QStringLiteral("データパス名の設定が間違っています。")));
    // The path was stored without its final slash; the start adds it.
    EXPECT_EQ(dm.values.dataFolder, dir.filePath(QStringLiteral("good/")));
}

TEST_F(StartUpTest, ADamagedDataFileIsReportedAndLeftAlone)
{
    installSettingsOnly();
    setHead({{QStringLiteral("meisyou"), QStringLiteral("x")}});
    QDir().mkpath(dataFolder);
    QFile damaged(QDir(dataFolder).filePath(TDM::dataFileName()));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(4096, 'q'));
    damaged.close();
    // Pointing to another folder is what ends the loop, as the damaged file would fail on each new
    // try.
    ui.onSettings = [&] { setHead({{QStringLiteral("PathName1"), dir.filePath(QStringLiteral("other"))}}); };
    ASSERT_TRUE(start());
    ASSERT_EQ(prompter.entries.size(), 1u);
    EXPECT_TRUE(prompter.entries[0].text.contains(TDM::dataFileName()));
    QFile check(damaged.fileName());
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    // The same bytes show that the file was neither repaired nor replaced by a new database.
    EXPECT_EQ(check.readAll(), QByteArray(4096, 'q'));
}

TEST_F(StartUpTest, ServerMode)
{
    const auto server = test::testServer();
    if (!server) {
        // Where the server is required, a skip would hide that this test never ran, so it fails
        // instead.
        if (test::serverRequired())
            FAIL() << "CI requires the test PostgreSQL";
        GTEST_SKIP() << "PostgreSQL test server not configured (SORAMIRU_TEST_PG)";
    }
    // A database of its own, so the tables of other tests do not count.
    const QString dbName = QStringLiteral("startup_%1").arg(QCoreApplication::applicationPid());
    {
        // Drops what an earlier run with the same process id may have left. The two statements are
        // sent apart because PostgreSQL allows neither inside a transaction block.
        auto admin = Database::openPostgres(*server);
        admin->exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(dbName));
        admin->exec(QStringLiteral("CREATE DATABASE %1").arg(dbName));
    }
    installSettingsOnly();
    // PM4 chooses the engine: 1 the server described by the other columns, 0 the local folder in
    // PathName1.
    setHead({{QStringLiteral("meisyou"), QStringLiteral("x")}, {QStringLiteral("PM4"), 1},
             {QStringLiteral("HostName"), server->host}, {QStringLiteral("portNo"), server->port},
             {QStringLiteral("UserName"), server->user}, {QStringLiteral("DataBaseName"), dbName}});

    // An empty server database is refused until the administrator prepares it.
    EXPECT_FALSE(start());
    EXPECT_EQ(prompter.texts(), QStringList({QStringLiteral("図書館ソフトのデータフォルダ Book がありませんので、終了します。")}));
    // Only the working folder is passed; the server and database come from the head row written
    // above.
    const auto report = installer::initServer(work, prompter);
    EXPECT_TRUE(report.ok) << report.lines.join(u'\n').toStdString();

    prompter.entries.clear();
    TDM dm2;
    dm2.values.workingFolder = work;
    ASSERT_TRUE(StartUp(dm2, prompter, ui).run());
    EXPECT_EQ(dm2.data().kind(), EngineKind::PostgreSQL);
    EXPECT_EQ(dm2.values.dataFolderLine, SetPath::serverLine());
    EXPECT_EQ(Query(dm2.data(), QStringLiteral("SELECT N1 FROM Reg WHERE ID = 10")).scalar().toInt(), 4);
    // PostgreSQL does not drop a database that still has sessions, so this connection has to end
    // before the clean-up below.
    dm2.disconnectData();

    // A server that does not answer: the message, the settings window, then local.
    setHead({{QStringLiteral("portNo"), 1}});
    // Only PM4 changes, so the retry uses the PathName1 that installSettingsOnly stored and
    // creates the data there.
    ui.onSettings = [&] { setHead({{QStringLiteral("PM4"), 0}}); };
    prompter.entries.clear();
    TDM dm3;
    dm3.values.workingFolder = work;
    ASSERT_TRUE(StartUp(dm3, prompter, ui).run());
    EXPECT_EQ(dm3.data().kind(), EngineKind::SQLite);
    ASSERT_EQ(prompter.entries.size(), 1u);
    EXPECT_TRUE(prompter.entries[0].text.startsWith(QStringLiteral("データベースの接続に失敗しました。")));
    dm3.disconnectData();

    auto admin = Database::openPostgres(*server);
    admin->exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(dbName));
}

TEST(Installer, InitTwiceAddsOnlyWhatIsMissing)
{
    QTemporaryDir dir;
    RecordingPrompter prompter;
    const QString work = dir.filePath(QStringLiteral("w"));
    const QString data = dir.filePath(QStringLiteral("d/Book"));
    auto first = installer::initWorkingFolder(work, data, prompter);
    ASSERT_TRUE(first.ok) << first.lines.join(u'\n').toStdString();
    // The search is case-sensitive, so the folder name Book in a reported path cannot satisfy it.
    EXPECT_TRUE(first.lines.join(u'\n').contains(u"BOOK"));
    // An empty data folder means keep the one already stored.
    auto second = installer::initWorkingFolder(work, {}, prompter);
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(second.lines.join(u'\n').count(QStringLiteral("nothing was missing")), 2);
    EXPECT_TRUE(second.lines.join(u'\n').contains(data));  // the stored data folder is kept
    // No sign-in code in clear, even before the first sign-in.
    {
        auto settings = Database::openSqlite(QDir(work).filePath(TDM::settingsFileName()), QStringLiteral("check"));
        const QVariantMap head = headrow::read(*settings);
        EXPECT_TRUE(head.value(QStringLiteral("pm5")).isNull());
        // The hash is checked by matching the default code against it, not by comparing it with a
        // fixed text.
        EXPECT_TRUE(passwordhash::matches(head.value(QStringLiteral("passhash")).toString(), SignIn::defaultCode()));
    }

    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The working folder would lie under a plain file and cannot be made; init must report that in
    // its result.
    auto bad = installer::initWorkingFolder(dir.filePath(QStringLiteral("blocker/w")), {}, prompter);
    EXPECT_FALSE(bad.ok);
}

// The data file holds the patrons' names and classes, the settings file the
// sign-in code's hash and the server's user: on POSIX no other account may
// read or write them, nor the files SQLite keeps beside them.
void expectClosedToOthers(const QString &file)
{
#ifdef Q_OS_WIN
    // Not a skip for want of a check: the file keeps the access list of its
    // folder, which the installer set for the PC's users to share.
    std::cout << "[ NOTE     ] on Windows a database file keeps its folder's shared access list: " << file.toStdString()
              << "\n";
#else
    // Existence is checked first, since a missing file has no permission bits to show and would
    // pass the mask below.
    ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
    // The owner's bits are left out of the mask, as they are expected to be set.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFile::permissions(file) & others, QFileDevice::Permissions()) << file.toStdString();
#endif
}

TEST(DataFileAccess, TheDataFolderDatabaseAndItsLogAreTheOwnersAlone)
{
    QTemporaryDir dir;
    RecordingPrompter prompter;
    const QString folder = dir.filePath(QStringLiteral("Book"));
    const QString file = QDir(folder).filePath(TDM::dataFileName());
    auto made = installer::initWorkingFolder(dir.filePath(QStringLiteral("w")), folder, prompter);
    ASSERT_TRUE(made.ok) << made.lines.join(u'\n').toStdString();
    expectClosedToOthers(file);

    // A file an older version left open to everyone is narrowed when opened,
    // and the log made by the next write follows it.
    ASSERT_TRUE(QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    TDM dm;
    dm.values.dataFolder = folder + u'/';
    const startup::LocalOpening opened = startup::openLocalData(dm);
    ASSERT_EQ(opened.result, startup::LocalOpening::Opened) << opened.error.toStdString();
    // The write makes SQLite create the log, after the database has been narrowed.
    dm.data().exec(QStringLiteral("CREATE TABLE written (x INTEGER)"));
    ASSERT_TRUE(QFile::exists(file + QStringLiteral("-wal")));
    // Checked while dm is still connected: SQLite normally removes both side files when the last
    // connection closes.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        expectClosedToOthers(file + suffix);
}

// The settings database holds the sign-in code's hash and the server's
// address and user: made for its owner alone, and one an older version left
// open to everyone is narrowed by whichever opener comes first, log and
// shared memory with it.
TEST(DataFileAccess, TheSettingsDatabaseAndItsLogAreTheOwnersAlone)
{
    QTemporaryDir dir;
    RecordingPrompter prompter;
    const QString work = dir.filePath(QStringLiteral("w"));
    const QString file = QDir(work).filePath(TDM::settingsFileName());
    auto made = installer::initWorkingFolder(work, dir.filePath(QStringLiteral("Book")), prompter);
    ASSERT_TRUE(made.ok) << made.lines.join(u'\n').toStdString();
    expectClosedToOthers(file);

    // Three ways to open the same settings file, each run on files opened up again beforehand.
    // Each returns whether the opening worked, not whether the start went through.
    const struct {
        const char *opener;
        std::function<bool(TDM &)> open;
    } openers[] = {
        {"start", [&](TDM &dm) {
             FakeUi ui;
             ui.password = QStringLiteral("wrong");  // opened, upgraded, and refused at the sign-in
             // The result is ignored because the wrong code makes it false; hasSettings tells
             // whether the database was opened.
             StartUp(dm, prompter, ui).run();
             return dm.hasSettings();
         }},
        {"command", [&](TDM &dm) {
             QString error;
             const bool opened = startup::openForCommand(dm, work, prompter, &error);
             EXPECT_TRUE(opened) << error.toStdString();
             return dm.hasSettings();
         }},
        {"installer", [&](TDM &) { return installer::initWorkingFolder(work, {}, prompter).ok; }},
    };
    for (const auto &o : openers) {
        SCOPED_TRACE(o.opener);
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            // The log and shared memory may be absent here, depending on whether the last
            // connection has closed.
            if (QFile::exists(file + suffix)) {
                ASSERT_TRUE(QFile::setPermissions(file + suffix, QFile::permissions(file + suffix) | QFileDevice::ReadGroup
                                                                    | QFileDevice::ReadOther));
            }
        }
        // Made anew in each round, so its connection ends with the round and the next opener
        // really opens the file itself.
        TDM dm;
        dm.values.workingFolder = work;
        ASSERT_TRUE(o.open(dm));
        // The installer leaves this TDM untouched, so for it only the files found on disk are
        // checked.
        if (dm.hasSettings()) {
            // Later rounds meet the table the first one made, hence IF NOT EXISTS; the INSERT then
            // makes sure that each round writes to the log.
            dm.settings().exec(QStringLiteral("CREATE TABLE IF NOT EXISTS written (x INTEGER)"));
            dm.settings().exec(QStringLiteral("INSERT INTO written VALUES (1)"));
            ASSERT_TRUE(QFile::exists(file + QStringLiteral("-wal")));
        }
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            if (QFile::exists(file + suffix))
                expectClosedToOthers(file + suffix);
    }
}

}  // namespace
