// Quick registration from the desk: the ISBN step posts at once, OK saves,
// cancel saves nothing.

#include "CatalogueFixture.h"

#include "catalogue/BookForm.h"
#include "catalogue/TFBook2.h"
#include "core/startup/HeadRow.h"
#include "core/widgets/TLibEdit.h"
#include "support/Screenshot.h"

#include <QApplication>
#include <QButtonGroup>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace soramiru;
using namespace soramiru::catalogue;
using namespace soramiru::test;

namespace {

// Drives the quick registration window with keys and clicks, then compares its widgets with the
// stored rows. SetUp gives dm a database opened from scratch and builds run around it, and open()
// shows a window for one book number. The window works through dm while the checks read through
// the fixture's db, so a row they find has really been written. The run object must exist before
// open() is called and must outlive the window it returns.
class TFBook2Test : public CatalogueFixture {
protected:
    void SetUp() override
    {
        CatalogueFixture::SetUp();
        // A skip raised in the base SetUp ends that function alone, so this one has to stop as
        // well before it uses scratch.
        if (IsSkipped())
            return;
        dm.setData(scratch->openAnother());
        // The fixture's settings member is spent after this move; tests change settings through
        // dm.settings().
        dm.setSettings(std::move(settings));
        run = std::make_unique<RunContext>(RunContext{dm, prompter, nullptr, nullptr, lookups.get(), {}, {}, {}});
    }
    void TearDown() override
    {
        // Goes before the base teardown, because run holds the raw pointer taken from lookups.
        run.reset();
        CatalogueFixture::TearDown();
    }
    std::unique_ptr<TFBook2> open(qint64 id)
    {
        auto w = std::make_unique<TFBook2>(*run, id);
        w->show();
        QApplication::setActiveWindow(w.get());
        // The focus checks in the tests need an active window, since QApplication::focusWidget()
        // reports nothing useful without one.
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        return w;
    }
    TDM dm;
    std::unique_ptr<RunContext> run;
};

TEST_P(TFBook2Test, ChoiceFollowsTheRegistrationSetting)
{
    // The book window's lookup order; the item shown is its first service.
    const struct {
        // Each row gives the stored PM8 value, the button that must be checked and the order that
        // must be used. With 2, the NDL button is shown but the order is NDL then Rakuten, so the
        // button alone does not tell the whole order.
        int pm8, item, order;
    } cases[] = {{0, QuickBookForm::kNdl, kNdl},
                 {1, QuickBookForm::kRakuten, kRakuten},
                 {2, QuickBookForm::kNdl, kNdlThenRakuten},
                 {3, QuickBookForm::kRakuten, kRakutenThenNdl},
                 {4, QuickBookForm::kMarc, kMarc}};
    for (const auto &c : cases) {
        // Written before the form is built and activated, so that each pass starts from its own
        // setting.
        headrow::write(dm.settings(), {{"PM8", c.pm8}});
        QuickBookForm form(dm.data(), dm.settings(), prompter, nullptr, 5, QDateTime::currentDateTime());
        form.activate();
        EXPECT_EQ(form.source(), c.item) << c.pm8;
        EXPECT_EQ(form.lookupOrder(), c.order) << c.pm8;
    }
}

TEST_P(TFBook2Test, CombinedSettingAsksNdlThenRakutenNotTheMarcDatabase)
{
    serveAbc();
    serveRakuten();
    headrow::write(dm.settings(), {{"PM8", kNdlThenRakuten}});
    auto w = open(77);
    EXPECT_TRUE(w->sources()->button(QuickBookForm::kNdl)->isChecked());
    QTest::keyClicks(w->edit("ISBN"), "9784065123454");
    QTest::keyClick(w->edit("ISBN"), Qt::Key_Return);
    EXPECT_TRUE(prompter.entries.empty()) << prompter.texts().join('|').toStdString();
    EXPECT_EQ(w->edit("syomei2")->text(), u"ABC");  // NDL first
    bool ndl = false, rakuten = false;
    // Notes just that both services were asked, whatever the sequence of requests; the title ABC
    // above is what shows whose answer won.
    for (const QString &r : server.requests()) {
        ndl = ndl || r.contains(u"/api/opensearch");
        rakuten = rakuten || r.contains(u"/services/api/BooksBook");
    }
    EXPECT_TRUE(ndl);
    EXPECT_TRUE(rakuten);
    // OK was never pressed, so the row can come from the ISBN step alone.
    EXPECT_TRUE(BookStore(*db).exists(77));
}

TEST_P(TFBook2Test, ScannedIsbnPostsAtOnceAndCancelIsGone)
{
    serveRakuten();
    headrow::write(dm.settings(), {{"PM8", 1}});
    auto w = open(1234);
    EXPECT_EQ(w->windowTitle(), u"図書の簡易登録");
    EXPECT_EQ(QApplication::focusWidget(), w->edit("ISBN"));
    // The number is shown padded to seven digits: 1234 becomes 0001234.
    EXPECT_EQ(w->edit("BOOK_ID")->text(), "0001234");
    EXPECT_FALSE(w->okButton()->isEnabled());
    QTest::keyClicks(w->edit("ISBN"), "9784065123454");
    QTest::keyClick(w->edit("ISBN"), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w->edit("syomei1"));
    EXPECT_TRUE(w->okButton()->isEnabled());
    EXPECT_FALSE(w->cancelButton()->isEnabled());
    const auto row = BookStore(*db).read(1234);
    ASSERT_TRUE(row);
    // Thirteen digits are typed and twelve stored: the last one, the check digit 4, is left off.
    EXPECT_EQ(row->value("ISBN").toString(), "978406512345");
    EXPECT_EQ(row->value("syomei3").toString(), "DEF");
    QTest::keyClick(w->edit("syomei1"), Qt::Key_Escape);  // Esc does nothing now
    EXPECT_TRUE(w->isVisible());
    saveScreenshot(w.get(), "TFBook2");
    w->close();  // the close box: the posted row stays
    EXPECT_TRUE(BookStore(*db).exists(1234));
}

TEST_P(TFBook2Test, TenDigitsLookNothingUpAndCancelSavesNothing)
{
    serveRakuten();
    auto w = open(77);
    QTest::keyClicks(w->edit("ISBN"), "4065123454");
    QTest::keyClick(w->edit("ISBN"), Qt::Key_Return);
    // A Rakuten reply was prepared above, so an empty request list means the ten digits triggered
    // no lookup, not that the lookup failed.
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), w->edit("syomei1"));
    QTest::keyClick(w->edit("syomei1"), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w->edit("syomei2"));
    QTest::keyClick(w->edit("syomei2"), Qt::Key_Return);  // an empty title keeps OK off
    EXPECT_FALSE(w->okButton()->isEnabled());
    QTest::mouseClick(w->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(w->result(), QDialog::Rejected);
    EXPECT_FALSE(BookStore(*db).exists(77));
}

TEST_P(TFBook2Test, TitleEnablesOkWhichSavesTheBook)
{
    auto w = open(78);
    w->edit("syomei2")->setFocus();
    QTest::keyClicks(w->edit("syomei2"), "hand typed");
    QTest::keyClick(w->edit("syomei2"), Qt::Key_Return);
    EXPECT_TRUE(w->okButton()->isEnabled());
    QTest::keyClicks(w->edit("syomei3"), "sub");
    QTest::mouseClick(w->okButton(), Qt::LeftButton);
    EXPECT_EQ(w->result(), QDialog::Accepted);
    const auto row = BookStore(*db).read(78);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->value("syomei2").toString(), "hand typed");
    EXPECT_EQ(row->value("syomei3").toString(), "sub");
    // The test never types a registration date; a new entry starts with today's.
    EXPECT_EQ(row->value("tourokubi").toDate(), QDate::currentDate());
}

TEST_P(TFBook2Test, TheDateTakesAnEraAndTheTitleItsBytes)
{
    auto w = open(9);
    // Empties the input and types by key events instead of calling setText(), so the input's own
    // handling of keystrokes is exercised.
    auto typeInto = [](QLineEdit *e, const QString &text) {
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, text);
    };
    typeInto(w->edit("tourokubi"), QStringLiteral("R6/4/1"));
    // R6 is year 6 of Reiwa, whose year 1 is 2019, hence 2024.
    EXPECT_EQ(w->form().value("tourokubi").toDate(), QDate(2024, 4, 1));
    // One character more than fits: of 61 typed, 60 remain.
    typeInto(w->edit("syomei2"), QString(61, QChar(u'a')));
    EXPECT_EQ(w->edit("syomei2")->text(), QString(60, QChar(u'a')));
    EXPECT_TRUE(w->edit("BOOK_ID")->isReadOnly());
    // The required inputs stay yellow once the focus has passed through them.
    EXPECT_EQ(w->edit("tourokubi")->palette().color(QPalette::Base), QColor(QRgb(0xF8FFC1)));
    // The whole window on a 1366×768 screen, under its title bar and above the taskbar.
    EXPECT_LE(w->height(), 698);
    EXPECT_LE(w->width(), 1366);
    saveScreenshot(w.get(), "TFBook2");
}

// TEST_P bodies need an instantiation to run at all; a further TEST_P of this class is covered by
// the same line.
SORAMIRU_ON_BOTH_ENGINES(TFBook2Test);

}  // namespace
