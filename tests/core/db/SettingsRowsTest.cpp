/*
 * Reads and writes single Reg rows by their number and checks the result on both database engines.
 * reg() gives a row as a map keyed by field name and appends the row if it is missing; writeReg()
 * takes such a map. The tests write, then read back through reg() or plain SQL, using the db of
 * the shared fixture.
 */
#include "support/DataFixtures.h"

#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/schema/SettingsRows.h"

namespace soramiru::test {
namespace {

using SettingsRowsTest = DataTablesTest;

TEST_P(SettingsRowsTest, AMissingRowIsAppendedAndWrittenFieldsReadBack)
{
    EXPECT_TRUE(settingsrows::reg(*db, 50).contains(QStringLiteral("B1")));  // appended, fields by upper-case name
    settingsrows::writeReg(*db, 50, {{QStringLiteral("N1"), 7}, {QStringLiteral("B1"), QStringLiteral("題名")}});
    const QVariantMap row = settingsrows::reg(*db, 50);
    EXPECT_EQ(row.value(QStringLiteral("N1")).toInt(), 7);
    EXPECT_EQ(row.value(QStringLiteral("B1")).toString(), QStringLiteral("題名"));
    Query count(*db, QStringLiteral("SELECT COUNT(*) FROM Reg WHERE ID = 50"));
    EXPECT_EQ(count.scalar().toInt(), 1);
}

TEST_P(SettingsRowsTest, ARowAddedByNumberLeavesTheCounterPastIt)
{
    settingsrows::writeReg(*db, 60, {{QStringLiteral("N1"), 1}});
    tables::insertRecord(*db, QStringLiteral("Reg"), {{QStringLiteral("N1"), 2}});  // would collide with 60 later
    // The row inserted above may already hold 61. Writing an empty map to that number must then
    // leave its N1 at 2.
    settingsrows::writeReg(*db, 61, {});
    Query q(*db, QStringLiteral("SELECT COUNT(*) FROM Reg WHERE N1 = 2 AND ID > 60"));
    EXPECT_EQ(q.scalar().toInt(), 1);
}

TEST_P(SettingsRowsTest, ALongTextIsCutToItsFieldAtACharacterBoundary)
{
    const int size = tables::fieldSize(*db, QStringLiteral("Reg"), QStringLiteral("B1"));
    ASSERT_GT(size, 2);
    // One single-byte character first, so the field's last byte would fall inside a kanji.
    const QString text = QStringLiteral("a") + QString(size, QChar(0x6F22));
    settingsrows::writeReg(*db, 3, {{QStringLiteral("B1"), text}});
    const QString stored = settingsrows::reg(*db, 3).value(QStringLiteral("B1")).toString();
    // A kanji takes two bytes of the field. With a size of 10, one byte goes to the letter and 9 /
    // 2 = 4 kanji follow, so 5 characters are kept and the tenth byte stays unused.
    EXPECT_EQ(stored, text.left(1 + (size - 1) / 2));
}

TEST_P(SettingsRowsTest, FieldNamesAreCheckedNotSpliced)
{
    EXPECT_THROW(settingsrows::writeReg(*db, 1, {{QStringLiteral("N1 = 1; DROP TABLE Reg; --"), 1}}), std::exception);
    EXPECT_TRUE(tables::exists(*db, QStringLiteral("Reg")));
}

SORAMIRU_ON_BOTH_ENGINES(SettingsRowsTest);

}  // namespace
}  // namespace soramiru::test
