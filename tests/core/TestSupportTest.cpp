// The test support itself: failures print texts as text, and golden files
// are rewritten only when asked for with SORAMIRU_UPDATE_GOLDEN=1.

#include "support/Golden.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(TestPrinters, TextsAndValuesPrintAsText)
{
    // A null QString must print differently from an empty one, which shows as "" in the list case.
    // QChar adds its code point, which tells apart characters that look alike.
    const struct {
        std::string printed, expected;
    } cases[] = {
        {::testing::PrintToString(QStringLiteral(u"ぐりとぐら")), "\"ぐりとぐら\""},
        {::testing::PrintToString(QStringLiteral("a\"b\n")), "\"a\\\"b\\n\""},
        {::testing::PrintToString(QString()), "null QString"},
        {::testing::PrintToString(QStringList{QStringLiteral(u"ねこ"), QStringLiteral("")}), "{ \"ねこ\", \"\" }"},
        {::testing::PrintToString(std::optional<QString>(QStringLiteral(u"ﾈｺ"))), "(\"ﾈｺ\")"},
        {::testing::PrintToString(QChar(u'ⅱ')), "'ⅱ' (U+2171)"},
        {::testing::PrintToString(QDate(2026, 4, 1)), "2026-04-01"},
        {::testing::PrintToString(QVariant(QStringLiteral(u"本"))), "QVariant(QString, \"本\")"},
        {::testing::PrintToString(QVariant(12)), "QVariant(int, 12)"},
        {::testing::PrintToString(QVariant()), "QVariant()"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.printed, c.expected);
}

// Each pair holds a value for the environment variable and whether that value must cause a
// rewrite.
class GoldenUpdate : public ::testing::TestWithParam<std::pair<const char *, bool>> {};

TEST_P(GoldenUpdate, OnlyAnExplicitOneRewrites)
{
    const auto [value, rewrites] = GetParam();
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("golden.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("kept\n");
    // Closing flushes the text before the function under test opens the same path; f is opened
    // again later to see what is on disk.
    f.close();

    // qgetenv returns an empty array for an unset variable as well as for an empty one, so wasSet
    // is needed to put back the right state for the tests that follow.
    const QByteArray before = qgetenv("SORAMIRU_UPDATE_GOLDEN");
    const bool wasSet = qEnvironmentVariableIsSet("SORAMIRU_UPDATE_GOLDEN");
    qputenv("SORAMIRU_UPDATE_GOLDEN", value);
    // "new" never equals the stored "kept", so the result can be true only if the file was
    // rewritten. Keeping it in a bool lets the expected mismatches be compared instead of failing
    // the test.
    const bool matched = soramiru::test::matchesGoldenText(QStringLiteral("new\n"), path);
    if (wasSet)
        qputenv("SORAMIRU_UPDATE_GOLDEN", before);
    else
        qunsetenv("SORAMIRU_UPDATE_GOLDEN");

    EXPECT_EQ(matched, rewrites) << value;
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), rewrites ? QByteArray("new\n") : QByteArray("kept\n")) << value;
}

TEST(Golden, ACheckoutWithCrLfLineEndsStillMatches)
{
    // In update mode the comparison rewrites the file and reports a match, so the expected
    // mismatch at the end could not occur.
    if (qgetenv("SORAMIRU_UPDATE_GOLDEN") == "1")
        GTEST_SKIP() << "goldens are being rewritten";
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("golden.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file is opened without QIODevice::Text, so exactly these CR LF pairs reach the disk on
    // every platform.
    f.write("page 1\r\n  text 10 20 \"貸出\"\r\n");
    f.close();
    EXPECT_TRUE(soramiru::test::matchesGoldenText(QStringLiteral("page 1\n  text 10 20 \"貸出\"\n"), path));
    // One changed digit must still fail: only the line ends are forgiven.
    EXPECT_FALSE(soramiru::test::matchesGoldenText(QStringLiteral("page 1\n  text 10 21 \"貸出\"\n"), path));
}

// Only the exact value "1" rewrites; "yes" and "true" count as no.
INSTANTIATE_TEST_SUITE_P(Values, GoldenUpdate,
                         ::testing::Values(std::pair{"1", true}, std::pair{"0", false}, std::pair{"", false},
                                           std::pair{"yes", false}, std::pair{"true", false}));

}  // namespace
