// The console program's steps as a script or a scheduled task runs them:
// exit status, output, and what they leave on disk. The program itself runs
// the same steps under the name the README gives.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/loans/LoanStore.h"

#include <gtest/gtest.h>

namespace {

// Carries what one run of a program left behind: run() fills it, the tests compare its fields with
// what a script would see, and said() turns it into the text shown when a check fails. The status
// starts at -1 and keeps that value when the process cannot start, does not finish or crashes, so
// such a run is not mistaken for the 0, 1 or 2 the tests expect. Within a test the runs build on
// each other through the files in its temporary folder.
struct Outcome {
    int status = -1;
    QString out, err;
};

// home: where the steps may keep things of their own (a restore's kept copy).
// No display and no platform named: the program chooses its own, as in a
// scheduled task. extra: variables set on top.
Outcome run(const QString &program, const QStringList &args, const QString &home = QDir::tempPath(),
            const QMap<QString, QString> &extra = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed before extra is applied, so a test can still put QT_QPA_PLATFORM back on purpose, as
    // the font test does with offscreen.
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    for (auto it = extra.begin(); it != extra.end(); ++it)
        env.insert(it.key(), it.value());
    // Set after extra, so home wins over a HOME or USERPROFILE given there. Both names are set
    // because Unix reads the first and Windows the second.
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("USERPROFILE"), home);
    p.setProcessEnvironment(env);
    p.start(program, args);
    // The child sees end of input at once, so a step that asks a question gets no answer instead
    // of blocking until the time limit below.
    p.closeWriteChannel();  // nobody answers questions
    Outcome r;
    // Two minutes, in milliseconds. False also comes back when the program could not be started.
    // The second wait after kill() lets the process end before its QProcess object is destroyed.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("did not finish");
        return r;
    }
    // The exit code means nothing after a crash, so a crash is reported as -1.
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

const QString console = QStringLiteral(SORAMIRU_CONSOLE_PROGRAM);
// Inside run() the parameter of the same name hides this constant.
const QString program = QStringLiteral(SORAMIRU_PROGRAM);

std::string said(const Outcome &r)
{
    // Both texts go into a single arg() call, which replaces %2 and %3 in one pass. With chained
    // calls, a %3 printed by the program itself would be taken for a placeholder.
    return (QStringLiteral("status %1\n%2\n%3").arg(r.status).arg(r.out, r.err)).toStdString();
}

}  // namespace

TEST(Commands, WrongArgumentsExitWithTwoAndTheUsage)
{
    // The first row is a run with no arguments at all. The others name a known step with an
    // argument too many, one missing, or an unknown one.
    const QList<QStringList> wrong = {
        {},
        {QStringLiteral("init"), QStringLiteral("a"), QStringLiteral("b")},
        {QStringLiteral("marc-db"), QStringLiteral("export")},
        {QStringLiteral("print"), QStringLiteral("letters")},
        {QStringLiteral("print"), QStringLiteral("control-codes"), QStringLiteral("--pdf")},
        {QStringLiteral("backup"), QStringLiteral("--nonsense")},
        {QStringLiteral("restore")},
    };
    for (const QStringList &args : wrong) {
        const Outcome r = run(console, args);
        EXPECT_EQ(r.status, 2) << args.join(u' ').toStdString() << '\n' << said(r);
        EXPECT_TRUE(r.err.contains(QStringLiteral("usage: soramiru"))) << said(r);
    }
    // Asking for help is no mistake, so it ends with 0 where the rows above end with 2.
    EXPECT_EQ(run(console, {QStringLiteral("--help")}).status, 0);
}

TEST(Commands, InitBackupRestoreMarcAndPrintOnAFolderWithAJapaneseName)
{
    QTemporaryDir dir;
    // Neither this folder nor its parent is created here: init has to make the whole path, for the
    // data folder as well.
    const QString work = dir.filePath(QStringLiteral("学校図書館/作業"));
    const QString data = dir.filePath(QStringLiteral("学校図書館/Book"));
    const QString to = dir.filePath(QStringLiteral("控え"));

    // The settings go to the working folder and the data to a folder of its own. Later steps are
    // given only --workdir, so they have to find the data from there.
    Outcome r = run(console, {QStringLiteral("init"), work, QStringLiteral("--data"), data}, dir.path());
    ASSERT_EQ(r.status, 0) << said(r);
    EXPECT_TRUE(QFile::exists(QDir(work).filePath(QStringLiteral("settings.sqlite"))));
    EXPECT_TRUE(QFile::exists(QDir(data).filePath(QStringLiteral("data.sqlite"))));

    // The README's name for the steps keeps working where the program runs them.
#ifdef _WIN32
    const QString backupProgram = console;
#else
    const QString backupProgram = program;
#endif
    r = run(backupProgram, {QStringLiteral("backup"), QStringLiteral("--workdir"), work, QStringLiteral("--to"), to}, dir.path());
    ASSERT_EQ(r.status, 0) << said(r);
    // The backup chooses the name of its own folder under the target, so the test lists the target
    // and requires exactly one entry. The data lies inside it under the name of the data folder,
    // Book.
    const QStringList made = QDir(to).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(made.size(), 1) << said(r);
    const QString backup = QDir(to).filePath(made[0] + QStringLiteral("/Book"));
    EXPECT_TRUE(QFile::exists(QDir(backup).filePath(QStringLiteral("data.sqlite")))) << said(r);

    // Without --yes nobody can answer the question: nothing is replaced.
    r = run(console, {QStringLiteral("restore"), backup, QStringLiteral("--workdir"), work}, dir.path());
    EXPECT_NE(r.status, 0) << said(r);
    r = run(console, {QStringLiteral("restore"), backup, QStringLiteral("--workdir"), work, QStringLiteral("--yes")}, dir.path());
    EXPECT_EQ(r.status, 0) << said(r);

    // The MARC database: the review alone, then the import with the same review.
    const QString marcText = QStringLiteral(SORAMIRU_TESTS_DIR "/lookup/fixtures/marc.tsv");
    // The counts must be the same in the dry run and in the real import: 5 added, 1 updated, 1
    // line not read.
    r = run(console, {QStringLiteral("marc-db"), QStringLiteral("import"), marcText, QStringLiteral("--workdir"), work,
                      QStringLiteral("--dry-run")}, dir.path());
    EXPECT_EQ(r.status, 0) << said(r);
    EXPECT_TRUE(r.out.contains(QStringLiteral(u"確認のみ（書き込んでいません）: 追加 5 件、更新 1 件、読み込まない行 1 件"))) << said(r);
    EXPECT_TRUE(r.out.contains(QStringLiteral(u"5,\"書名\""))) << said(r);
    // Had the dry run stored its rows, these 5 would already be there and would no longer count as
    // added.
    r = run(console, {QStringLiteral("marc-db"), QStringLiteral("import"), marcText, QStringLiteral("--workdir"), work}, dir.path());
    EXPECT_EQ(r.status, 0) << said(r);
    EXPECT_TRUE(r.out.contains(QStringLiteral(" 5 added"))) << said(r);  // the dry run wrote nothing
    EXPECT_TRUE(r.out.contains(QStringLiteral(u"取込済み: 追加 5 件、更新 1 件、読み込まない行 1 件"))) << said(r);

    // A local working folder has no server to make ready.
    r = run(console, {QStringLiteral("init-server"), work}, dir.path());
    // The command line is well formed but the step cannot be done here, hence 1 and not the 2 of a
    // wrong argument.
    EXPECT_EQ(r.status, 1) << said(r);

    const QString pdf = dir.filePath(QStringLiteral("管理コード.pdf"));
    r = run(console, {QStringLiteral("print"), QStringLiteral("control-codes"), QStringLiteral("--pdf"), pdf}, dir.path());
    ASSERT_EQ(r.status, 0) << said(r);
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5) == "%PDF-");
}

// A settings file that is no database: every step that reads it ends with
// the file's name and what to do, instead of failing on the engine's words.
TEST(Commands, ADamagedSettingsFileIsNamedByEveryStepThatReadsIt)
{
    QTemporaryDir dir;
    const QString work = dir.filePath(QStringLiteral("作業"));
    // Made by hand and not by init, so the damaged file is the only thing in the folder.
    ASSERT_TRUE(QDir().mkpath(work));
    const QString settings = QDir(work).filePath(QStringLiteral("settings.sqlite"));
    {
        // The block closes the file, which puts its bytes on disk before another process reads it.
        QFile f(settings);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // SQLite expects its own header at the start of a file, which these bytes are not. An
        // empty file would not do, since SQLite takes that for a new database.
        f.write(QByteArray(4096, 'z'));
    }
    const QString marcText = QStringLiteral(SORAMIRU_TESTS_DIR "/lookup/fixtures/marc.tsv");
    const QList<QStringList> steps{
        {QStringLiteral("backup"), QStringLiteral("--workdir"), work},
        {QStringLiteral("marc-db"), QStringLiteral("import"), marcText, QStringLiteral("--workdir"), work},
    };
    for (const QStringList &step : steps) {
        const Outcome r = run(console, step, dir.path());
        EXPECT_EQ(r.status, 1) << step[0].toStdString() << ": " << said(r);
        // The message shows the path in the platform's style, with backslashes on Windows, so the
        // expected text is converted too.
        EXPECT_TRUE(r.err.contains(QDir::toNativeSeparators(settings))) << step[0].toStdString() << ": " << said(r);
        EXPECT_TRUE(r.err.contains(QStringLiteral("soramiru init"))) << step[0].toStdString() << ": " << said(r);
    }
}

TEST(Commands, TheConsoleProgramOpensNoWindowsWithoutACommand)
{
    const Outcome r = run(console, {QStringLiteral("--workdir"), QDir::tempPath()});
    // A program that opened a window and waited would run into the limit in run() and give -1
    // here.
    EXPECT_EQ(r.status, 2) << said(r);
}

// The installation's fonts folder beside the program is what draws its reports
// on a system that has no fonts of its own (here the offscreen platform, and no
// fontconfig font elsewhere); without it the report is refused, never a crash.
TEST(Commands, ThePrintedSheetUsesTheFontsBesideTheProgram)
{
    // The paths are joined by a bar. Skipping empty parts makes a list with nothing in it give no
    // entries, so the size check leads to the skip.
    const QStringList fonts = QString::fromUtf8(SORAMIRU_TEST_FONT_FILES).split(u'|', Qt::SkipEmptyParts);
    if (fonts.size() != 2 || !QFileInfo::exists(fonts[0]) || !QFileInfo::exists(fonts[1]))
        GTEST_SKIP() << "the IPAex font files were not found when the tests were configured";
    QTemporaryDir dir;
    const QString installed = dir.filePath(QStringLiteral(u"ソラミル"));
    ASSERT_TRUE(QDir().mkpath(installed));
    // A copy in a folder of its own lets the test decide what lies beside the program: first no
    // fonts folder, then one with fonts.
    const QString copy = QDir(installed).filePath(QFileInfo(console).fileName());
    ASSERT_TRUE(QFile::copy(console, copy));
    const QString fontConfig = dir.filePath(QStringLiteral("fonts.conf"));
    {
        QFile conf(fontConfig);
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        // The configuration names a cache folder but no font folder, so fontconfig has no font to
        // offer.
        conf.write("<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" + dir.filePath(QStringLiteral("fc-cache")).toUtf8()
                   + "</cachedir></fontconfig>\n");
    }
    const QMap<QString, QString> noSystemFonts{{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")},
                                               {QStringLiteral("FONTCONFIG_FILE"), fontConfig}};
    const QString pdf = dir.filePath(QStringLiteral(u"管理コード.pdf"));
    const QStringList print{QStringLiteral("print"), QStringLiteral("control-codes"), QStringLiteral("--pdf"), pdf};

    Outcome r = run(copy, print, dir.path(), noSystemFonts);
    EXPECT_EQ(r.status, 1) << said(r);
    EXPECT_TRUE(r.err.contains(QStringLiteral(u"フォント"))) << said(r);
    // The second run writes to the same path, so nothing may be left there by the refused one.
    EXPECT_FALSE(QFile::exists(pdf));

    const QString folder = QDir(installed).filePath(QStringLiteral("fonts"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString &font : fonts)
        ASSERT_TRUE(QFile::copy(font, QDir(folder).filePath(QFileInfo(font).fileName())));
    // A file with a font's ending but other content must not keep the real fonts beside it from
    // being used.
    QFile notAFont(QDir(folder).filePath(QStringLiteral("readme.ttf")));
    ASSERT_TRUE(notAFont.open(QIODevice::WriteOnly));
    notAFont.write("not a font");
    notAFont.close();
    r = run(copy, print, dir.path(), noSystemFonts);
    ASSERT_EQ(r.status, 0) << said(r);
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    EXPECT_TRUE(written.startsWith("%PDF-"));
    // A font embedded in part is named in a PDF with six letters and a plus sign before its own
    // name, as in ABCDEF+IPAexGothic. Finding the plus shows that the font is in the file and not
    // merely referred to.
    EXPECT_TRUE(written.contains("+IPAex")) << "no IPAex font embedded";
}

// A class's passbooks printed by the command: the pupils of that class who
// read something, then nothing more to print until they read again.
TEST(Commands, PrintsAClassesPassbooks)
{
    using namespace soramiru;
    QTemporaryDir dir;
    const QString work = dir.filePath(QStringLiteral("作業"));
    const QString data = dir.filePath(QStringLiteral("Book"));
    Outcome r = run(console, {QStringLiteral("init"), work, QStringLiteral("--data"), data}, dir.path());
    ASSERT_EQ(r.status, 0) << said(r);
    {
        // The connection lives only in this block, so it is closed before the console program
        // opens the same file.
        auto db = Database::openSqlite(QDir(data).filePath(QStringLiteral("data.sqlite")), QStringLiteral("passbook"));
        // The leading digits of seito_No give the class: 30101 and 30102 belong to 301, 30201 to
        // 302.
        const struct {
            const char *nameId, *seitoNo, *name;
        } pupils[] = {{"000001", "30101", "青木"}, {"000002", "30102", "井上"}, {"000003", "30201", "上田"}};
        for (const auto &p : pupils)
            Query(*db, QStringLiteral("INSERT INTO name (NAME_ID, seito_No, NAME, mihenkyakuSU) VALUES (:PM1, :PM2, :PM3, 0)"))
                .bind(QStringLiteral("PM1"), QString::fromUtf8(p.nameId))
                .bind(QStringLiteral("PM2"), QString::fromUtf8(p.seitoNo))
                .bind(QStringLiteral("PM3"), QString::fromUtf8(p.name))
                .exec();
        for (int id = 1; id <= 3; ++id)
            Query(*db, QStringLiteral("INSERT INTO BOOK (BOOK_ID, syomei2, cyosya1) VALUES (:PM1, :PM2, '作者')"))
                .bind(QStringLiteral("PM1"), id)
                .bind(QStringLiteral("PM2"), QStringLiteral("物語%1").arg(id))
                .exec();
        const QDate day(2026, 5, 1);
        LoanStore loans(*db);
        // The second pupil borrows nothing and no book is returned, so the loans alone have to
        // produce the passbook lines.
        ASSERT_EQ(LendResult::Lent, loans.lend(QStringLiteral("000001"), {1, 2}, day, day.addDays(7)).kind);
        ASSERT_EQ(LendResult::Lent, loans.lend(QStringLiteral("000003"), {3}, day, day.addDays(7)).kind);
    }
    const QString pdf = dir.filePath(QStringLiteral("読書通帳.pdf"));
    const QStringList print{QStringLiteral("print"), QStringLiteral("passbook"), QStringLiteral("--class"),
                            QStringLiteral("301"), QStringLiteral("--pdf"), pdf, QStringLiteral("--workdir"), work};
    r = run(console, print, dir.path());
    ASSERT_EQ(r.status, 0) << said(r);
    // One pupil and two lines: 000001 has books 1 and 2, 000002 has no loan, and 000003 is in the
    // other class.
    EXPECT_TRUE(r.out.contains(QStringLiteral("1人、2行を印刷しました。"))) << said(r);
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    // pdftotext may not be installed. The wait then returns false and the checks on the text are
    // left out.
    if (text.waitForFinished(60000) && text.exitCode() == 0) {
        const QString got = QString::fromUtf8(text.readAllStandardOutput());
        EXPECT_TRUE(got.contains(QStringLiteral("物語1")) && got.contains(QStringLiteral("物語2"))) << got.toStdString();
        EXPECT_TRUE(got.contains(QStringLiteral("青木")));
        EXPECT_FALSE(got.contains(QStringLiteral("物語3")));  // 3年2組
    }
    // The same command again: the first run has to have recorded in the data what it printed.
    // Having nothing left to print still counts as success.
    r = run(console, print, dir.path());
    EXPECT_EQ(r.status, 0) << said(r);
    EXPECT_TRUE(r.out.contains(QStringLiteral("印刷する読書記録はありません。"))) << said(r);

    r = run(console, {QStringLiteral("print"), QStringLiteral("passbook"), QStringLiteral("--class"), QStringLiteral("3年"),
                      QStringLiteral("--workdir"), work}, dir.path());
    // A class written as 3年 instead of digits such as 301 is refused as a wrong argument.
    EXPECT_EQ(r.status, 2) << said(r);
}
