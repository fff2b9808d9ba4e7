// soramiru print survey on a working folder: the board's CSV, the page as a
// PDF read back, the lines on standard output, and what it refuses.

#include "ledgers/CollectionFixtures.h"
#include "reports/ExternalTools.h"
#include "support/RecordingPrompter.h"

#include "core/startup/CommandData.h"
#include "core/startup/HeadRow.h"
#include "core/startup/Installer.h"
#include "core/text/Cp932.h"
#include "ledgers/collection/CollectionSettings.h"
#include "ledgers/collection/SurveyCommand.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

using namespace soramiru;
using namespace soramiru::ledgers::collection;

namespace {

struct Ran {
    int status;
    QString out, err;
};

// Runs the command inside the test process. The day is fixed at 10 May 2027, which is why the CSV
// line below can end in "2027/05/10" whenever the tests run.
Ran survey(const QStringList &args)
{
    Ran r{0, {}, {}};
    // Both streams write into the strings of r, so r has to be declared before them and outlive
    // them.
    QTextStream out(&r.out), err(&r.err);
    r.status = surveyCommand(args, out, err, QDate(2027, 5, 10));
    return r;
}

// Gives the PDF's text in compatibility form (NFKC), which also turns full-width brackets into
// plain ones. An expected string has to go through the same normalization before it is compared.
// The wave dash is replaced first because NFKC turns U+FF5E into "~" but leaves U+301C alone.
QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    p.waitForFinished(120000);
    // Qt's engine maps some glyphs back to look-alike characters (～ to 〜): fold them.
    return QString::fromUtf8(p.readAllStandardOutput()).replace(QChar(0x301C), QChar(0xFF5E)).normalized(QString::NormalizationForm_KC);
}

// Each test gets a fresh object, and so a working folder of its own that is deleted with it.
class SurveyCommand : public ::testing::Test {
protected:
    // The folder has to be installed before it can be opened and filled. A failed ASSERT here
    // keeps the test body from running. The TDM is local, so it is gone before a test starts the
    // command, which is given only the folder's path.
    void SetUp() override
    {
        ASSERT_TRUE(installer::initWorkingFolder(work.path(), QDir(work.path()).filePath(QStringLiteral("data")), prompter).ok);
        TDM dm;
        QString error;
        ASSERT_TRUE(startup::openForCommand(dm, work.path(), prompter, &error)) << error.toStdString();
        test::fillCollection(dm.data());
        headrow::write(dm.settings(), {{QStringLiteral("meisyou"), QStringLiteral(u"ひまわり小学校")}});
        // The school kind and the 18 classes come back as the third and fourth values of the CSV
        // line, and the standard of 10,360 books there goes with them.
        saveSettings(dm.settings(), {SchoolKind::Elementary, 18, 5, 10});
    }
    QString file(const QString &name) const { return QDir(work.path()).filePath(name); }
    QTemporaryDir work;
    test::RecordingPrompter prompter;
};

TEST_F(SurveyCommand, WritesTheCsvAndThePage)
{
    const QString csv = file(QStringLiteral(u"調査.csv")), pdf = file(QStringLiteral(u"調査.pdf"));
    const Ran r = survey({QStringLiteral("--year"), QStringLiteral("2026"), QStringLiteral("--csv"), csv,
                          QStringLiteral("--pdf"), pdf, QStringLiteral("--workdir"), work.path()});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = cp932::decode(f.readAll()).split(QStringLiteral("\r\n"));
    // The header, one line for the school, and the empty piece that split leaves after the last
    // line end.
    ASSERT_EQ(lines.size(), 3);
    // 8 books held against a standard of 10,360 is 0.077 %, shown as 0.1 and put in the band below
    // 25 %. 4 loans among 5 patrons make 0.8 each; 3 of them borrowed.
    EXPECT_EQ(lines[1], QStringLiteral(u"\"ひまわり小学校\",\"2026\",\"小学校\",\"18\",\"8\",\"2\",\"0\",\"10360\",\"0.1\","
                                       u"\"25％未満\",\"4\",\"3\",\"5\",\"0.8\",\"2027/05/10\""));
    QFile written(pdf);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.read(5) == "%PDF-");
}

TEST_F(SurveyCommand, ThePdfReadsBackAsThePage)
{
    SORAMIRU_REQUIRE_TOOL("pdftotext");
    const QString pdf = file(QStringLiteral(u"調査.pdf"));
    const Ran r = survey({QStringLiteral("--year"), QStringLiteral("2026"), QStringLiteral("--pdf"), pdf,
                          QStringLiteral("--workdir"), work.path()});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QString text = pdfText(pdf);
    QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots"));
    // QFile::copy does not overwrite, so the copy of an earlier run has to go first.
    QFile::remove(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/zosyo-survey.pdf"));
    QFile::copy(pdf, QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/zosyo-survey.pdf"));
    // The page groups digits, "10,360", where the CSV has 10360.
    for (const QString &expected : {QStringLiteral(u"調査用の数値（2026年度）"), QStringLiteral(u"ひまわり小学校"),
                                    QStringLiteral(u"2027年3月31日の蔵書冊数"), QStringLiteral("10,360"),
                                    QStringLiteral(u"2026/04/01～2027/03/31"), QStringLiteral(u"図書標準は今の学校種別")})
        EXPECT_TRUE(text.contains(QString(expected).normalized(QString::NormalizationForm_KC)))
            << expected.toStdString() << "\n" << text.toStdString();
}

TEST_F(SurveyCommand, WithoutFilesPrintsTheLines)
{
    const Ran r = survey({QStringLiteral("--workdir"), work.path(), QStringLiteral("--year"), QStringLiteral("2025")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral(u"調査用の数値（2025年度）\n2025年度\t2025/04/01～2026/03/31\n")))
        << r.out.toStdString();
    // School year 2025 ends on 31 March 2026. The 6 books held then and the 2 received in 2026,
    // with none discarded, make the 8 of the CSV test.
    EXPECT_TRUE(r.out.contains(QStringLiteral(u"2026年3月31日の蔵書冊数\t6\n")));
}

// Status 2 with the usage text answers arguments that cannot be understood: no year, a year that
// is not a number, an unknown option. Status 1 is for a well-formed command that fails on its
// folder or file, and the message then names what was wrong.
TEST_F(SurveyCommand, RefusesWhatItCannotDo)
{
    // This folder exists but was never installed, so the refusal is not about a missing path.
    QTemporaryDir empty;
    const struct {
        QStringList args;
        int status;
        QString says;
    } cases[] = {
        {{QStringLiteral("--workdir"), work.path()}, 2, QStringLiteral("usage:")},
        {{QStringLiteral("--year"), QStringLiteral(u"令和7")}, 2, QStringLiteral("usage:")},
        {{QStringLiteral("--year"), QStringLiteral("2026"), QStringLiteral("--colour")}, 2, QStringLiteral("usage:")},
        {{QStringLiteral("--year"), QStringLiteral("2026"), QStringLiteral("--workdir"), empty.path()}, 1,
         QStringLiteral("working folder")},
        // A folder that is a file: refused even to root.
        {{QStringLiteral("--year"), QStringLiteral("2026"), QStringLiteral("--workdir"), work.path(),
          QStringLiteral("--csv"), file(TDM::settingsFileName()) + QStringLiteral("/x.csv")},
         1, QStringLiteral("x.csv")},
    };
    for (const auto &c : cases) {
        const Ran r = survey(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
    }
}

}  // namespace
