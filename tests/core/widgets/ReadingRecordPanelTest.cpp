// 初期設定 「読書記録の設定」: the inputs by their accessible names, the words
// that say what is kept following the choices, and storing them (switching
// on takes in the register).

#include "support/DataFixtures.h"

#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/loans/LoanStore.h"
#include "core/loans/ReadingRecord.h"
#include "core/schema/Schema.h"
#include "core/widgets/ReadingRecordPanel.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>

using namespace soramiru;

namespace {

// Drives the reading record panel through its check boxes, which are found by accessible name, and
// compares the label's text after each change. The fixture puts one reader and one book into a
// local database, and the test lends that book while the record is still off. Storing the panel
// must then write the chosen policy and also take that earlier loan into the record.
template <class W>
W *named(QWidget &w, const QString &name)
{
    for (W *c : w.findChildren<W *>())
        if (c->accessibleName() == name)
            return c;
    return nullptr;
}

class ReadingRecordPanelTest : public test::LocalDataModuleTest {
protected:
    void SetUp() override
    {
        LocalDataModuleTest::SetUp();
        dm.setSettings(Database::openSqlite(QDir(dir.path()).filePath(TDM::settingsFileName()), QStringLiteral("www")));
        auto &db = dm.data();
        // The loan in the test refers to these two rows by reader 000001 and book 1.
        db.exec(QStringLiteral("INSERT INTO name (NAME_ID, seito_No, NAME, mihenkyakuSU) VALUES ('000001', '30101', '青木', 0)"));
        db.exec(QStringLiteral("INSERT INTO BOOK (BOOK_ID, syomei2) VALUES (1, 'ぐりとぐら')"));
    }
};

TEST_F(ReadingRecordPanelTest, SaysWhatIsKeptAndStoresTheChoice)
{
    ReadingPolicy off;
    off.enabled = false;
    // Written before the panel is built, because the panel shows the stored policy from the start.
    off.write(dm.settings());
    const QDate day(2026, 5, 1);
    ASSERT_EQ(LendResult::Lent, LoanStore(dm.data(), off).lend(QStringLiteral("000001"), {1}, day, day.addDays(7)).kind);

    ReadingRecordPanel panel(dm);
    QCheckBox *on = named<QCheckBox>(panel, QStringLiteral("読書記録をとる"));
    QCheckBox *titles = named<QCheckBox>(panel, QStringLiteral("書名と著者名も記録する"));
    QCheckBox *remove = named<QCheckBox>(panel, QStringLiteral("卒業・転出のとき記録も削除する"));
    QLabel *what = named<QLabel>(panel, QStringLiteral("記録する内容"));
    // named returns null when nothing matches, so this stops the test before a missing input is
    // used.
    ASSERT_TRUE(on && titles && remove && what);
    EXPECT_FALSE(on->isChecked());
    EXPECT_FALSE(titles->isEnabled());
    EXPECT_TRUE(what->text().startsWith(QStringLiteral("読書記録をとりません。")));

    panel.show();
    on->setFocus();
    // Space toggles a focused check box as a user would, so the panel's own reaction to the change
    // is tested too.
    QTest::keyClick(on, Qt::Key_Space);
    EXPECT_TRUE(titles->isEnabled());
    EXPECT_TRUE(what->text().contains(QStringLiteral("書名")));
    titles->setFocus();
    QTest::keyClick(titles, Qt::Key_Space);
    EXPECT_TRUE(what->text().contains(QStringLiteral("どの本を読んだかは残しません")));
    // This box starts ticked, so one press clears it.
    QTest::keyClick(remove, Qt::Key_Space);
    EXPECT_TRUE(what->text().contains(QStringLiteral("記録は残します")));

    EXPECT_EQ(QString(), panel.store());
    // Only the two cleared choices are set here; enabled keeps its default, which has to equal the
    // box ticked above.
    ReadingPolicy stored;
    stored.titles = false;
    stored.removeOnLeaving = false;
    EXPECT_EQ(stored, ReadingPolicy::read(dm.settings()));
    // The loan made while the record was off is in it now, without its title.
    const auto lines = ReadingRecord(dm.data()).linesOf(QStringLiteral("000001"));
    ASSERT_EQ(1u, lines.size());
    // The record carries the day of the loan, 2026-05-01, not the day the record was switched on.
    EXPECT_EQ(day, lines[0].lentOn);
    EXPECT_EQ(QString(), lines[0].title);
}

}  // namespace
