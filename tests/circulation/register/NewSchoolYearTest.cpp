// The new school year on both engines: the leavers' deletion all or nothing,
// the new numbers typed, imported and applied.

#include "circulation/register/RegisterFixture.h"

#include "circulation/register/NewSchoolYear.h"
#include "core/AppError.h"
#include "core/db/DbError.h"
#include "core/text/Cp932.h"

#include <QFile>

using namespace soramiru;
using namespace soramiru::test;
using circulation::LeaverDeletion;

namespace {

// Four pupils cover the cases a leaver deletion must tell apart: 000001 holds a book, 000002 has
// only a returned loan, 000003 lies outside the leaving range, and 000004 holds a book although
// the stored count says 0. The small readers below turn the tables into short texts, so one
// comparison shows both what went and what stayed.
class NewSchoolYear : public RegisterTest {
protected:
    void SetUp() override
    {
        RegisterTest::SetUp();
        // The inserts below go through db, so a set-up that ended without a database must stop
        // here.
        if (!db)
            return;
        // 30102 leaves holding a book; 30201 leaves with nothing; 20101 stays.
        patron(QStringLiteral("000001"), QStringLiteral("30102"), QStringLiteral("青木"), 1);
        patron(QStringLiteral("000002"), QStringLiteral("30201"), QStringLiteral("井上"), 0);
        patron(QStringLiteral("000003"), QStringLiteral("20101"), QStringLiteral("上田"), 0);
        // A drifted count must not let a pupil with a book go.
        patron(QStringLiteral("000004"), QStringLiteral("30301"), QStringLiteral("江藤"), 0);
        // The two returned loans of 000001 differ only in the flag, empty text here and null on
        // the next line, so the deletion has to recognise both as returned.
        loan(1, QStringLiteral("000001"), QStringLiteral("30102"), QString(), QDate(2026, 4, 1), QDate(2026, 4, 5));
        loan(2, QStringLiteral("000001"), QStringLiteral("30102"), QVariant(), QDate(2026, 5, 1), QDate(2026, 5, 5));
        loan(3, QStringLiteral("000001"), QStringLiteral("30102"), QStringLiteral("1"), QDate(2026, 12, 1));
        loan(4, QStringLiteral("000002"), QStringLiteral("30201"), QString(), QDate(2026, 6, 1), QDate(2026, 6, 2));
        loan(5, QStringLiteral("000003"), QStringLiteral("20101"), QString(), QDate(2026, 6, 1), QDate(2026, 6, 2));
        // This open loan contradicts the count of 0 given to 000004 above; only a look at kashibo
        // itself shows that the pupil still holds a book.
        loan(6, QStringLiteral("000004"), QStringLiteral("30301"), QStringLiteral("1"), QDate(2026, 12, 1));
        // Both reservations are for the same book, one by a leaver and one by a pupil who stays,
        // so deleting by book instead of by patron would show.
        reservation(7, 1, QStringLiteral("000001"), QStringLiteral("30102"));
        reservation(7, 2, QStringLiteral("000003"), QStringLiteral("20101"));
    }
    QString patrons() { return column(QStringLiteral("SELECT NAME_ID FROM name ORDER BY NAME_ID")); }
    QString loans() { return column(QStringLiteral("SELECT BOOK_ID FROM kashibo ORDER BY BOOK_ID")); }
    QString reservations() { return column(QStringLiteral("SELECT Name_ID FROM yoyaku ORDER BY Name_ID")); }
    // COALESCE shows a missing number as nothing, because joining a null with || would make the
    // whole text null. A pupil without a new number reads "000001:30102>".
    QString numbers()
    {
        return column(QStringLiteral("SELECT NAME_ID || ':' || COALESCE(seito_No, '') || '>' || COALESCE(Seito_NO2, '') "
                                  "FROM name ORDER BY NAME_ID"));
    }
    // The bytes go to disk as given, so the caller decides the encoding and line ends. The file is
    // closed when f goes out of scope, before the caller hands the returned path to the import.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(path(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }
};

// The range takes in 30102, 30201 and 30301 but not 20101. Loans 1, 2 and 4 are returned and go; 3
// and 6 are open and stay, and they keep their patrons. Only 000002 is left without a loan and is
// deleted.
TEST_P(NewSchoolYear, LeaversGoExceptThoseHoldingABook)
{
    const LeaverDeletion done = circulation::deleteLeavers(*db, QStringLiteral("30101"), QStringLiteral("31099"));
    // Returned loans whose flag is an empty text or no value alike.
    EXPECT_EQ(loans(), QStringLiteral("3 5 6"));
    EXPECT_EQ(patrons(), QStringLiteral("000001 000003 000004"));
    // The leaver's reservation goes although the leaver still holds a book.
    EXPECT_EQ(reservations(), QStringLiteral("000003"));
    EXPECT_EQ(done.loans, 3);
    EXPECT_EQ(done.patrons, 1);
    EXPECT_EQ(done.reservations, 1);
    EXPECT_EQ(circulation::leaverDeletionReport(done),
              QStringLiteral("削除しました。\n貸出簿（返却済み）：3件\n生徒：1名\n予約：1件"));
}

// Bad ranges are an empty end, blanks only, and a start after the end. leaverRangeError reports
// them beforehand, and deleteLeavers must refuse them by itself as well.
TEST_P(NewSchoolYear, ABadRangeOrAFailureChangesNothing)
{
    const QString before = patrons() + u'|' + loans() + u'|' + reservations();
    const struct {
        const char16_t *from, *to;
    } bad[] = {{u"", u"31099"}, {u"30101", u""}, {u"  ", u" "}, {u"31099", u"30101"}};
    for (const auto &c : bad) {
        const QString from = QString::fromUtf16(c.from), to = QString::fromUtf16(c.to);
        ASSERT_TRUE(circulation::leaverRangeError(from, to).has_value()) << from.toStdString();
        EXPECT_THROW(circulation::deleteLeavers(*db, from, to), AppError);
    }
    // Equal ends are a valid range holding a single number.
    EXPECT_FALSE(circulation::leaverRangeError(QStringLiteral("30101"), QStringLiteral("30101")).has_value());

    // The reservations fail last; the loans and patrons deleted before come back.
    db->exec(QStringLiteral("DROP TABLE yoyaku"));
    db->forgetAllLayouts();
    EXPECT_THROW(circulation::deleteLeavers(*db, QStringLiteral("30101"), QStringLiteral("31099")), DbError);
    // Only the first two parts of the earlier text, patrons and loans, can be compared, since
    // yoyaku no longer exists to be read.
    EXPECT_EQ(patrons() + u'|' + loans(), before.section(u'|', 0, 1));
}

TEST_P(NewSchoolYear, NewNumbersTypedImportedAndApplied)
{
    // An empty answer means the number was stored; otherwise the text says why not. The six digits
    // of 301011 on the next line are refused.
    EXPECT_EQ(circulation::setNewNumber(*db, QStringLiteral("000003"), QStringLiteral("30101")), QString());
    EXPECT_FALSE(circulation::setNewNumber(*db, QStringLiteral("000002"), QStringLiteral("301011")).isEmpty());

    // Our own export read back, then a spreadsheet's file in UTF-8 with quotes and spaces.
    const QString out = path(QStringLiteral("SeitoNo_CNV.CSV"));
    ASSERT_TRUE(circulation::exportNewNumbers(*db, out, prompter));
    QFile written(out);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The export is CP932 with CRLF line ends, ordered by the current number. Pupils without a new
    // number get an empty second field and are still listed.
    EXPECT_EQ(cp932::decode(written.readAll()),
              QStringLiteral("\"seito_No\",\"Seito_NO2\"\r\n\"20101\",\"30101\"\r\n\"30102\",\"\"\r\n"
                             "\"30201\",\"\"\r\n\"30301\",\"\"\r\n"));
    auto result = circulation::importNewNumbers(*db, out);
    EXPECT_EQ(result.error, QString());
    // All four lines count as set, including the three whose new number is empty, and the stored
    // numbers come out unchanged.
    EXPECT_EQ(result.set, 4);
    EXPECT_EQ(numbers(), QStringLiteral("000001:30102> 000002:30201> 000003:20101>30101 000004:30301>"));

    // The file starts with a byte order mark and a heading. One line is parted by a space instead
    // of a comma, "4,0201" loses its inner comma and becomes 40201, 99999 belongs to nobody, and
    // the last line is empty and counts as neither set nor unknown.
    const QString utf8 = writeFile(QStringLiteral("utf8.csv"),
                                   QByteArray("\xEF\xBB\xBF") + QStringLiteral("運用番号,新運用番号\n"
                                                                               "\"30102\" \"40102\"\n"
                                                                               "30201,\"4,0201\"\n"
                                                                               "99999,40000\n\n").toUtf8());
    result = circulation::importNewNumbers(*db, utf8);
    EXPECT_EQ(result.error, QString());
    EXPECT_EQ(result.set, 2);
    EXPECT_EQ(result.unknown, 1);
    EXPECT_EQ(circulation::newNumberImportReport(result),
              QStringLiteral("2名の新運用番号を取り込みました。\n運用番号が見つからない1行は読み飛ばしました。"));
    // 000003 is not named in this file and keeps the 30101 set earlier; an import touches only the
    // pupils it lists.
    EXPECT_EQ(numbers(), QStringLiteral("000001:30102>40102 000002:30201>40201 000003:20101>30101 000004:30301>"));

    // Files that cannot be used change nothing.
    const QString before = numbers();
    // In short.csv the line for 30301 is good and the one after it lacks a field. The good line
    // must not be stored either, so a file is taken whole or not at all.
    const QString bad[] = {
        writeFile(QStringLiteral("short.csv"), QByteArray("a,b\r\n30301,40301\r\n30102\r\n")),
        writeFile(QStringLiteral("long.csv"), QByteArray("a,b\r\n30301,403011\r\n")),
        path(QStringLiteral("missing.csv")),
    };
    for (const QString &file : bad) {
        result = circulation::importNewNumbers(*db, file);
        EXPECT_FALSE(result.error.isEmpty()) << file.toStdString();
        EXPECT_EQ(numbers(), before);
    }
    EXPECT_TRUE(circulation::importNewNumbers(*db, bad[0]).error.startsWith(QStringLiteral("3行目")));

    // Applying takes the new numbers; a second run changes nothing.
    EXPECT_EQ(circulation::applyNewNumbers(*db), 3);
    // Applying moves the new number into seito_No and empties Seito_NO2, which is why the second
    // run finds 0. 000004 had no new number and keeps 30301.
    EXPECT_EQ(numbers(), QStringLiteral("000001:40102> 000002:40201> 000003:30101> 000004:30301>"));
    EXPECT_EQ(circulation::applyNewNumbers(*db), 0);
    EXPECT_EQ(numbers(), QStringLiteral("000001:40102> 000002:40201> 000003:30101> 000004:30301>"));
}

// Quotes protect spaces but not commas: "a b" stays one value, while "4,01" becomes 401. Blanks
// around a comma add no empty value, but a trailing comma does, so "30101," gives two values and
// "30101" one.
TEST(NewNumberLine, SplitsAtCommasAndUnquotedSpaces)
{
    const struct {
        const char16_t *line;
        QStringList values;
    } cases[] = {
        {u"30101,40101", {QStringLiteral("30101"), QStringLiteral("40101")}},
        {u"\"30101\",\"\"", {QStringLiteral("30101"), QString()}},
        {u"30101 40101", {QStringLiteral("30101"), QStringLiteral("40101")}},
        {u"\"a b\",c", {QStringLiteral("a b"), QStringLiteral("c")}},
        {u"\"4,01\",x", {QStringLiteral("401"), QStringLiteral("x")}},
        {u"30101,", {QStringLiteral("30101"), QString()}},
        {u"30101", {QStringLiteral("30101")}},
        {u"30101 , 40101", {QStringLiteral("30101"), QStringLiteral("40101")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(circulation::splitNewNumberLine(QString::fromUtf16(c.line)), c.values)
            << QString::fromUtf16(c.line).toStdString();
}

// The TEST_P cases above run only through this line; the line-splitting test needs no database and
// stands apart from it.
SORAMIRU_ON_BOTH_ENGINES(NewSchoolYear);

}  // namespace
