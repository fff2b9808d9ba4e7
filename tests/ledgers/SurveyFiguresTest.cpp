// The yearly survey's figures of "蔵書の状況": a register around 31 March and
// 1 April on both engines, the bands of the standard's achievement, and the
// CSV a board of education gathers, byte for byte.

#include "support/DataFixtures.h"

#include "core/db/TableOps.h"
#include "core/text/Cp932.h"
#include "ledgers/collection/CollectionFigures.h"
#include "ledgers/collection/CollectionTables.h"
#include "ledgers/collection/SurveyFigures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace soramiru;
using namespace soramiru::ledgers::collection;

namespace {

TEST(SurveyBands, ComeFromTheExactRatio)
{
    const struct {
        qint64 held;
        int band;
    } cases[] = {
        {10360, 0}, {20000, 0},  // the standard reached, or more
        {10359, 1},              // 99.99 %: shown as 100.0 but not reached
        {7770, 1},  {7769, 2},   // 75 % exactly, and one book short of it
        {5180, 2},  {5179, 3},  {2590, 3}, {2589, 4}, {0, 4},
    };
    for (const auto &c : cases)
        EXPECT_EQ(achievementBand(c.held, 10360), c.band) << c.held;
    EXPECT_EQ(achievementBandNames().size(), 5);
}

class SurveyOnEngine : public test::DataTablesTest {
protected:
    void SetUp() override
    {
        DataTablesTest::SetUp();
        if (IsSkipped())
            return;
        struct Book {
            int id;
            QDate registered;
            bool discarded;
            QDate discardDay;
        };
        const QDate old(2020, 1, 1);
        const Book books[] = {
            {1, QDate(2026, 3, 31), false, {}},  // the last day of 2025
            {2, QDate(2026, 4, 1), false, {}},   // the first of 2026
            {3, old, true, QDate(2026, 3, 31)},  // gone at the end of 31 March
            {4, old, true, QDate(2026, 4, 1)},   // still held on 31 March
            {5, QDate(2025, 4, 1), false, {}},
            {6, QDate(2025, 3, 31), false, {}},  // of 2024
            {7, old, true, {}},                  // discarded, no day kept
            {8, {}, false, {}},                  // no registration day: held all along
        };
        for (const Book &b : books) {
            QVariantMap row{{QStringLiteral("BOOK_ID"), b.id}, {QStringLiteral("haikiF"), b.discarded}};
            if (b.registered.isValid())
                row[QStringLiteral("tourokubi")] = b.registered;
            if (b.discardDay.isValid())
                row[QStringLiteral("haiki_date")] = b.discardDay;
            tables::insertRecord(*db, QStringLiteral("BOOK"), row);
        }
        for (const char *id : {"P00001", "P00002", "P00003", "P00004"})
            tables::insertRecord(*db, QStringLiteral("name"), {{QStringLiteral("NAME_ID"), QString::fromLatin1(id)}});
        const std::pair<const char *, QDate> loans[] = {{"P00003", QDate(2025, 3, 31)},
                                                        {"P00001", QDate(2025, 4, 1)},
                                                        {"P00002", QDate(2026, 3, 31)},
                                                        {"P00002", QDate(2026, 3, 31)},
                                                        {"P00001", QDate(2026, 4, 1)}};
        for (const auto &[patron, day] : loans)
            tables::insertRecord(*db, QStringLiteral("kashibo"),
                                 {{QStringLiteral("BOOK_ID"), 1},
                                  {QStringLiteral("NAME_ID"), QString::fromLatin1(patron)},
                                  {QStringLiteral("kashidashibi"), day},
                                  {QStringLiteral("kashidashiF"), QStringLiteral("0")}});
    }
};

TEST_P(SurveyOnEngine, BoundaryDaysFallInTheirYear)
{
    CollectionSettings s;
    s.kind = SchoolKind::Elementary;
    s.classes = 1;  // a standard of 2,400
    const SurveyFigures y2025 = surveyFigures(*db, s, 2025);
    EXPECT_EQ(y2025.registered, 2);  // books 1 and 5
    EXPECT_EQ(y2025.discarded, 1);   // book 3
    EXPECT_EQ(y2025.discardedUndated, 1);
    EXPECT_EQ(y2025.heldAtEnd, 5);   // 1, 4, 5, 6, 8
    EXPECT_EQ(y2025.loans, 3);       // 2025/04/01 and twice 2026/03/31
    EXPECT_EQ(y2025.borrowers, 2);
    EXPECT_EQ(y2025.patrons, 4);
    EXPECT_DOUBLE_EQ(y2025.perPatron, 0.75);
    EXPECT_EQ(y2025.standard, std::optional<qint64>(2400));
    EXPECT_EQ(y2025.band, 4);

    const SurveyFigures y2026 = surveyFigures(*db, s, 2026);
    EXPECT_EQ(std::vector<qint64>({y2026.registered, y2026.discarded, y2026.heldAtEnd, y2026.loans, y2026.borrowers}),
              (std::vector<qint64>{1, 1, 5, 1, 1}));  // book 2 in, book 4 out; the loan of 2026/04/01
    const SurveyFigures y2024 = surveyFigures(*db, s, 2024);
    EXPECT_EQ(std::vector<qint64>({y2024.registered, y2024.discarded, y2024.heldAtEnd, y2024.loans}),
              (std::vector<qint64>{1, 0, 4, 1}));  // book 6 in; 3, 4, 6, 8 held

    // The page 年度の増減 counts by the same rules.
    const CollectionFigures f = computeFigures(*db, s, defaultTargets(s.kind), 2026, QDate(2026, 5, 1));
    EXPECT_EQ(f.survey.year, 2025);
    const YearLine &line = f.years[3];
    ASSERT_EQ(line.year, 2025);
    EXPECT_EQ(std::vector<qint64>({line.registered, line.discarded, line.heldAtEnd, line.loans}),
              (std::vector<qint64>{y2025.registered, y2025.discarded, y2025.heldAtEnd, y2025.loans}));
}

TEST_P(SurveyOnEngine, CsvForTheBoardIsCp932WithAFixedHeader)
{
    CollectionSettings s;
    s.kind = SchoolKind::LowerSecondary;
    s.classes = 0;  // no standard yet: its columns stay empty
    const QDate today(2026, 5, 12);
    const QString header = QStringLiteral(
        u"\"学校名\",\"年度\",\"学校種別\",\"学級数\",\"年度末蔵書冊数\",\"受入冊数\",\"廃棄冊数\",\"図書標準冊数\","
        u"\"達成率\",\"達成区分\",\"年間貸出冊数\",\"貸出利用者数\",\"利用者数\",\"一人当たり貸出冊数\",\"集計日\"\r\n");
    const QByteArray none = surveyCsv(surveyFigures(*db, s, 2025), s, QStringLiteral(u"ひまわり市立第一中学校"), today);
    EXPECT_EQ(none, cp932::encode(QString(header + QStringLiteral(u"\"ひまわり市立第一中学校\",\"2025\",\"中学校\",\"\",\"5\",\"2\","
                                                          u"\"1\",\"\",\"\",\"\",\"3\",\"2\",\"4\",\"0.8\",\"2026/05/12\"\r\n"))));
    EXPECT_TRUE(none.startsWith("\"\x8a\x77"));  // 学 in Shift_JIS, no BOM

    // A school name with a comma and a quote stays one value; the standard fills its columns.
    s.classes = 3;  // 5,440
    const QByteArray withStandard = surveyCsv(surveyFigures(*db, s, 2025), s, QStringLiteral(u"第\"一\",中"), today);
    EXPECT_EQ(withStandard, cp932::encode(QString(header + QStringLiteral(u"\"第\"\"一\"\",中\",\"2025\",\"中学校\",\"3\",\"5\",\"2\","
                                                                  u"\"1\",\"5440\",\"0.1\",\"25％未満\",\"3\",\"2\",\"4\","
                                                                  u"\"0.8\",\"2026/05/12\"\r\n"))));
}

TEST(SurveyCsvFile, AFailedWriteSaysSoAndLeavesNothing)
{
    QTemporaryDir dir;
    const QString blocker = QDir(dir.path()).filePath(QStringLiteral("file"));
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // A folder that is a file: refused even to root.
    QString error;
    EXPECT_FALSE(writeSurveyCsv(blocker + QStringLiteral(u"/調査.csv"), "x\r\n", &error));
    EXPECT_FALSE(error.isEmpty());

    const QString good = QDir(dir.path()).filePath(QStringLiteral(u"調査.csv"));
    ASSERT_TRUE(writeSurveyCsv(good, "a\r\n", &error)) << error.toStdString();
    ASSERT_TRUE(writeSurveyCsv(good, "b\r\n", &error)) << error.toStdString();
    QFile back(good);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), QByteArray("b\r\n"));
}

}  // namespace

SORAMIRU_ON_BOTH_ENGINES(SurveyOnEngine);
