// 「読書通帳」 by the keyboard: a class typed and printed on from the last
// line, then nothing new; every input found by its accessible name; the
// window fits the smallest school screen.

#include "support/DataFixtures.h"
#include "support/Screenshot.h"

#include "circulation/passbook/TFtsucho.h"
#include "core/loans/LoanStore.h"
#include "core/widgets/RunContext.h"
#include "reports/Document.h"
#include "reports/ReportPresenter.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

using namespace soramiru;

namespace {

// Prints passbook pages into memory and checks their text, so no printer is needed. The fixture
// lends one book to each of two patrons in different classes and hands the window a run context
// whose presenter stores the layout of each report it is given. The test body then works the
// window with key events and reads both the stored documents and the recorded prompts. Its steps
// depend on their order: the first printing is what leaves the second with nothing new.
class RecordingPresenter : public report::ReportPresenter {
public:
    void present(const report::Report &report, QWidget *) override { docs.push_back(report.layout()); }
    std::vector<report::Document> docs;
};

// Searches children at any depth and returns the first match, or null when no child of type W
// carries the name.
template <class W>
W *named(QWidget &w, const QString &name)
{
    for (W *c : w.findChildren<W *>())
        if (c->accessibleName() == name)
            return c;
    return nullptr;
}

class TFtsuchoTest : public test::LocalDataModuleTest {
protected:
    void SetUp() override
    {
        LocalDataModuleTest::SetUp();
        auto &db = dm.data();
        db.exec(QStringLiteral("INSERT INTO name (NAME_ID, seito_No, NAME, mihenkyakuSU) VALUES "
                               "('000001', '30101', '青木', 0), ('000002', '40101', '井上', 0)"));
        db.exec(QStringLiteral("INSERT INTO BOOK (BOOK_ID, syomei2) VALUES (1, 'ぐりとぐら'), (2, 'スイミー')"));
        const QDate day(2026, 5, 1);
        // The book must really be on loan; a failed assertion in SetUp keeps the test body from
        // running.
        ASSERT_EQ(LendResult::Lent, LoanStore(db).lend(QStringLiteral("000001"), {1}, day, day.addDays(7)).kind);
        ASSERT_EQ(LendResult::Lent, LoanStore(db).lend(QStringLiteral("000002"), {2}, day, day.addDays(7)).kind);
    }
    RecordingPresenter reports;
    // Keeps a pointer to reports, which is declared first and is therefore destroyed after it.
    RunContext run{dm, prompter, &reports, nullptr, nullptr, dir.path(), {}, {}};
};

TEST_F(TFtsuchoTest, AClassPrintedOnFromTheLastLine)
{
    TFtsucho w(run);
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    for (const char *name : {"一人を印刷", "固定番号", "クラスを印刷", "クラス", "ページ数も印刷する", "続きから印刷",
                             "最初から印刷", "閉じる"})
        EXPECT_TRUE(named<QWidget>(w, QString::fromUtf8(name))) << name;
    EXPECT_LE(w.sizeHint().width(), 1366);
    EXPECT_LE(w.sizeHint().height(), 740);
    test::saveScreenshot(&w, QStringLiteral("TFtsucho"));

    QLineEdit *cls = named<QLineEdit>(w, QStringLiteral("クラス"));
    cls->setFocus();
    QTest::keyClicks(cls, "301");
    QPushButton *onward = named<QPushButton>(w, QStringLiteral("続きから印刷"));
    onward->setFocus();
    QTest::keyClick(onward, Qt::Key_Space);
    // On failure the recorded prompts are printed, which shows whether the window answered with a
    // message instead of a document.
    ASSERT_EQ(1u, reports.docs.size()) << prompter.texts().join(u'|').toStdString();
    QStringList texts;
    for (const auto &item : reports.docs[0].pages.at(0).items)
        texts << item.text();
    EXPECT_TRUE(texts.contains(QStringLiteral("ぐりとぐら")));
    // The typed 301 takes in patron 30101 and leaves out 40101, the borrower of this book.
    EXPECT_FALSE(texts.contains(QStringLiteral("スイミー")));  // 4年1組

    // Printed already: nothing new to print on from.
    QTest::keyClick(onward, Qt::Key_Space);
    EXPECT_EQ(1u, reports.docs.size());
    // Comparing the whole list also proves that the first printing raised no prompt.
    EXPECT_EQ(QStringList{QStringLiteral("前に印刷したあとの読書記録はありません。")}, prompter.texts());
    // The whole record again.
    QTest::keyClick(named<QPushButton>(w, QStringLiteral("最初から印刷")), Qt::Key_Space);
    EXPECT_EQ(2u, reports.docs.size());
}

}  // namespace
