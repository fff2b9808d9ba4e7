// The desk window driven as a barcode reader drives it: a code typed into
// whatever has the focus, then Enter.

#include "DeskFixture.h"

#include "core/loans/RequestStore.h"

#include "circulation/DeskDialogs.h"
#include "circulation/TFgyoumu1.h"
#include "circulation/TFyoyaku.h"
#include "core/startup/TDM.h"
#include "controls/grid/TLibXGrid.h"
#include "core/widgets/RunContext.h"
#include "reports/ReportPresenter.h"
#include "support/Screenshot.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTableWidget>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTimer>

using namespace soramiru;
using namespace soramiru::circulation;
using soramiru::test::DeskFixture;

namespace {

class RecordingPresenter : public report::ReportPresenter {
public:
    void present(const report::Report &r, QWidget *) override { titles << r.title(); }
    QStringList titles;
};

// Acts on the next modal dialog once it is shown.
void onNextDialog(std::function<void(QWidget *)> act)
{
    QTimer::singleShot(0, [act] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal)
            act(modal);
    });
}

class DeskWindowTest : public DeskFixture {
protected:
    void SetUp() override
    {
        DeskFixture::SetUp();
        if (!db)
            return;
        for (int i = 1; i <= 8; ++i)
            addBook(i, QStringLiteral("としょかんの本 その%1").arg(i));
        for (int id : {11, 12})
            addBook(id, QStringLiteral("ぐりとぐら"), QStringLiteral("978483400032"));
        addPatron(QStringLiteral("000001"), QStringLiteral("10101"), QStringLiteral("山田太郎"));
        addPatron(QStringLiteral("000002"), QStringLiteral("10102"), QStringLiteral("鈴木花子"));
        headrow::write(*settings, {{QStringLiteral("kashisuu"), 5}});
        // No confirmation windows (貸出確認の表示, 返却確認の表示: なし).
        settingsrows::writeRegist(*settings, 50, {{QStringLiteral("P2"), 1}, {QStringLiteral("P3"), 1}});
        dm.values.workingFolder = work.path();
        // The window's data module gets a connection of its own and the settings database.
        dm.setData(scratch->openAnother());
        dm.setSettings(std::move(settings));
        run = std::make_unique<RunContext>(RunContext{dm, prompter, nullptr, nullptr, nullptr, {}, {}, {}});
        run->reports = &presenter;
        window = std::make_unique<TFgyoumu1>(*run);
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
    }
    void TearDown() override
    {
        if (window)
            window->done(0);
        window.reset();
    }
    // Reader speed: the code and Enter in one burst into the focused input.
    void scan(const QString &code)
    {
        // The window's focused input, also while a closed dialog left no window active.
        QWidget *w = window->focusWidget();
        ASSERT_TRUE(w);
        QTest::keyClicks(w, code);
        QTest::keyClick(w, Qt::Key_Return);
    }
    QString focusName() const { return window->focusWidget() ? window->focusWidget()->accessibleName() : QString(); }
    QString last() const { return prompter.entries.empty() ? QString() : prompter.entries.back().text; }

    TDM dm;
    RecordingPresenter presenter;
    std::unique_ptr<RunContext> run;
    std::unique_ptr<TFgyoumu1> window;
};

TEST_P(DeskWindowTest, WholeDeskByReader)
{
    auto &w = *window;
    ASSERT_EQ(QStringLiteral("利用者番号"), focusName());
    EXPECT_TRUE(w.lendingListButton()->isVisible());
    EXPECT_FALSE(w.returnListButton()->isVisible());

    // Lend 5: a patron card by operational number, five labels in their printed forms.
    scan(QStringLiteral("10101"));
    EXPECT_EQ(QStringLiteral("000001"), w.patronEdit()->text());
    EXPECT_EQ(QStringLiteral("図書番号"), focusName());
    for (const char *code : {"1", "0000002", "2010000000003", "4", "0000005"})  // 13 digits: d5..d13
        scan(QString::fromLatin1(code));
    EXPECT_EQ(5, w.selectionList()->rowCount()) << last().toStdString();
    test::saveScreenshot(&w, QStringLiteral("TFgyoumu1_lending"));
    scan(QStringLiteral("6"));
    EXPECT_EQ(QStringLiteral("貸出数がオーバーしています。"), last());
    scan(QStringLiteral("ACTION"));
    EXPECT_EQ(5, scalar(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE kashidashiF = '1'")));
    EXPECT_FALSE(w.doneLabel()->isVisible());
    EXPECT_EQ(QStringLiteral("利用者番号"), focusName());
    EXPECT_TRUE(w.patronEdit()->text().isEmpty());
    EXPECT_EQ(0, w.selectionList()->rowCount());

    // Limit refusal under normal lending, accepted under group lending; F2 cancels.
    scan(QStringLiteral("000001"));
    EXPECT_EQ(5, w.openLoanList()->rowCount());
    scan(QStringLiteral("6"));
    EXPECT_EQ(QStringLiteral("貸出数がオーバーしています。"), last());
    w.groupChoice()->setCurrentIndex(1);
    Q_EMIT w.groupChoice()->activated(1);
    EXPECT_EQ(QStringLiteral("図書番号"), focusName());
    scan(QStringLiteral("6"));
    EXPECT_EQ(1, w.selectionList()->rowCount());
    QTest::keyClick(w.bookEdit(), Qt::Key_F2);
    EXPECT_EQ(QStringLiteral("貸出をキャンセルしました。"), last());
    EXPECT_EQ(QStringLiteral("利用者番号"), focusName());

    // A copy first reserved by someone else: the reservation list asks; lend anyway.
    Reservations(*db).reserve(11, {QStringLiteral("000002"), QStringLiteral("10102"), QStringLiteral("鈴木花子"), 0},
                              std::nullopt, false);
    scan(QStringLiteral("000001"));
    bool dialogShown = false;
    onNextDialog([&](QWidget *d) {
        dialogShown = true;
        auto *w2 = qobject_cast<TFgyoumu1_W2 *>(d);
        ASSERT_TRUE(w2);
        EXPECT_EQ(1, w2->list()->rowCount());
        test::saveScreenshot(w2, QStringLiteral("TFgyoumu1_W2"));
        for (auto *b : w2->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("リスト印刷") || b->text() == QStringLiteral("予約表の印刷"))
                b->click();
        w2->lendButton()->click();
    });
    scan(QStringLiteral("11"));
    EXPECT_TRUE(dialogShown);
    EXPECT_EQ((QStringList{QStringLiteral("図書の予約リスト"), QStringLiteral("予約図書の連絡")}), presenter.titles);
    presenter.titles.clear();
    EXPECT_EQ(1, w.selectionList()->rowCount());
    QTest::keyClick(w.bookEdit(), Qt::Key_F1);
    // Hanako takes the other copy: she is first in its queue, so no dialog.
    scan(QStringLiteral("10102"));
    scan(QStringLiteral("12"));
    scan(QStringLiteral("ACTION"));
    EXPECT_EQ(7, scalar(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE kashidashiF = '1'")));
    EXPECT_EQ(0, scalar(QStringLiteral("SELECT COUNT(*) FROM yoyaku")));

    // RETURN in the patron field goes to the return page.
    scan(QStringLiteral("RETURN"));
    EXPECT_EQ(1, w.pages()->currentIndex());
    EXPECT_EQ(QStringLiteral("図書登録番号"), focusName());
    EXPECT_TRUE(w.returnListButton()->isVisible());
    scan(QStringLiteral("0000001"));
    EXPECT_EQ(QStringLiteral("返却図書の確認"), w.returnPanel()->title());
    EXPECT_EQ(5, w.remainingList()->rowCount());
    test::saveScreenshot(&w, QStringLiteral("TFgyoumu1_return"));

    // The ISBN of a title lent to two patrons: the chooser asks who brings it back.
    onNextDialog([&](QWidget *d) {
        auto *chooser = qobject_cast<TFhenkyaku2 *>(d);
        ASSERT_TRUE(chooser);
        EXPECT_EQ(2, chooser->list()->rowCount());
        test::saveScreenshot(chooser, QStringLiteral("TFhenkyaku2"));
        chooser->list()->selectRow(1);
        chooser->accept();
    });
    scan(QStringLiteral("9784834000320"));
    EXPECT_EQ(0, scalar(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE kashidashiF = '1' AND BOOK_ID = 12")));
    EXPECT_EQ(1, scalar(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE kashidashiF = '1' AND BOOK_ID = 11")));

    // Cancel mode deletes the loan, then the mode falls back to 返却.
    w.returnMode()->setCurrentIndex(1);
    scan(QStringLiteral("2"));
    EXPECT_EQ(QStringLiteral("貸出後取消図書の確認"), w.returnPanel()->title());
    EXPECT_EQ(0, w.returnMode()->currentIndex());
    EXPECT_EQ(0, scalar(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE BOOK_ID = 2")));
    scan(QStringLiteral("1920193012003"));
    EXPECT_EQ(deskmsg::priceCode(), last());

    w.loanCheckEdit()->setFocus();
    scan(QStringLiteral("3"));
    EXPECT_EQ(QStringLiteral("この本の書名は  としょかんの本 その3  で、 10101山田太郎 さんに貸出中です。"), last());
    w.returnEdit()->setFocus();
    scan(QStringLiteral("LENDING"));
    EXPECT_EQ(0, w.pages()->currentIndex());
    EXPECT_EQ(QStringLiteral("利用者番号"), focusName());
    expectConsistent();

    // A patron at the desk keeps the page; the sheet button previews the control codes.
    scan(QStringLiteral("10101"));
    w.pages()->setCurrentIndex(1);
    EXPECT_EQ(0, w.pages()->currentIndex());
    EXPECT_EQ(QStringLiteral("現在貸出処理を行っていますので、他の処理を行うことは出来ません。"), last());
    for (auto *b : w.findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("制御バーコード印刷"))
            b->click();
    EXPECT_EQ(QStringList{QStringLiteral("制御バーコード")}, presenter.titles);
}

TEST_P(DeskWindowTest, ReservationPages)
{
    auto &w = *window;
    w.pages()->setCurrentIndex(2);
    EXPECT_EQ(2, w.pages()->currentIndex());
    EXPECT_EQ(w.reserveBookEdit(), w.focusWidget());
    scan(QStringLiteral("11"));
    EXPECT_EQ(QStringLiteral("0000011"), w.reserveBookEdit()->text());
    EXPECT_EQ(w.reservePatronEdit(), w.focusWidget());
    scan(QStringLiteral("10102"));
    EXPECT_EQ(QStringLiteral("予約が完了しました。"), last());
    scan(QStringLiteral("12"));
    scan(QStringLiteral("000001"));
    EXPECT_EQ(2, w.reserveList()->rowCount());  // the queue of the title: both copies
    test::saveScreenshot(&w, QStringLiteral("TFgyoumu1_reserve"));
    scan(QStringLiteral("999"));
    EXPECT_EQ(QStringLiteral("該当図書がありません。"), last());

    w.pages()->setCurrentIndex(3);
    for (auto *r : w.findChildren<QRadioButton *>())
        if (r->text() == QStringLiteral("すべて表示する"))
            r->click();
    EXPECT_EQ(2, w.statusList()->rowCount());
    test::saveScreenshot(&w, QStringLiteral("TFgyoumu1_status"));
    for (auto *b : w.findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("印刷"))
            b->click();
    EXPECT_EQ(QStringList{QStringLiteral("予約一覧表")}, presenter.titles);
    // The list as shown goes to the grid export: a title line and its two rows.
    QTemporaryDir exportDir;
    w.statusExport()->exporter().setWorkingFolder(exportDir.path());
    QString opened;
    w.statusExport()->exporter().setOpener([&](const QString &file) {
        opened = file;
        return true;
    });
    for (auto *b : w.findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("エクセル出力"))
            b->click();
    EXPECT_TRUE(QFileInfo::exists(opened)) << opened.toStdString();
    QFile csv(w.statusExport()->exporter().csvPath());
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll().count("\r\n"), 3);
    prompter.answers = {Answer::Yes};
    w.statusList()->selectRow(0);
    w.deleteReservationButton()->click();
    EXPECT_EQ(1, w.statusList()->rowCount());
    EXPECT_EQ(1, scalar(QStringLiteral("SELECT COUNT(*) FROM yoyaku")));
    expectConsistent();
}

TEST_P(DeskWindowTest, DialogsAndReservationWindow)
{
    Tkakunin confirm(QStringLiteral("貸出が出来るようになりました。\n返却日は2026/12/29です。"), QColor(128, 255, 128));
    confirm.show();
    test::saveScreenshot(&confirm, QStringLiteral("Tkakunin"));
    QTest::keyClicks(confirm.keyInput(), QStringLiteral("y"));
    EXPECT_EQ(QDialog::Accepted, confirm.result());

    TFyoyaku reserve(*db, prompter, 11);
    reserve.show();
    QTest::keyClicks(reserve.codeEdit(), QStringLiteral("10102"));
    QTest::keyClick(reserve.codeEdit(), Qt::Key_Return);
    EXPECT_EQ(QStringLiteral("予約が完了しました。"), last());
    QTest::keyClicks(reserve.codeEdit(), QStringLiteral("000002"));
    QTest::keyClick(reserve.codeEdit(), Qt::Key_Return);
    EXPECT_EQ(QStringLiteral("既に予約しています。"), last());
    EXPECT_EQ(QStringLiteral("鈴木花子"), reserve.nameDisplay()->text());
    EXPECT_EQ(1, reserve.list()->rowCount());
    test::saveScreenshot(&reserve, QStringLiteral("TFyoyaku"));
    prompter.answers = {Answer::Yes};
    reserve.list()->selectRow(0);
    reserve.cancelReservationButton()->click();
    EXPECT_EQ(QStringLiteral("ポインタ行の貸出予約を解消してもいいですか"), prompter.entries.back().text);
    EXPECT_EQ(0, reserve.list()->rowCount());
    EXPECT_EQ(0, scalar(QStringLiteral("SELECT COUNT(*) FROM BOOK WHERE yoyakuF = TRUE")));
}

// The next child's card read while "貸出完了" shows is kept and entered once
// the desk is ready; Esc with chosen books asks first; the patron field
// types in upper case.
TEST_P(DeskWindowTest, ACardReadDuringTheLoanIsKeptAndEscAsksFirst)
{
    QWidget *patron = window->focusWidget();
    ASSERT_EQ(focusName(), QStringLiteral("利用者番号"));
    QTest::keyClicks(patron, QStringLiteral("abc"));
    EXPECT_EQ(static_cast<QLineEdit *>(patron)->text(), QStringLiteral("ABC"));
    static_cast<QLineEdit *>(patron)->clear();
    scan(QStringLiteral("000001"));
    scan(QStringLiteral("1"));
    // Esc: asked, and No keeps the desk open with the chosen book.
    prompter.answers = {Answer::No};
    QTest::keyClick(window->focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(last(), deskmsg::closeWithChosenBooks());
    prompter.entries.clear();
    // The reader reads ACTION twice and the next card while the loan is shown
    // as done: the window's own "貸出完了" moment, with the scans inside it.
    auto &hooks = window->desk().hooks;
    hooks.loanDone = [this, shown = hooks.loanDone] {
        scan(QStringLiteral("ACTION"));
        scan(QStringLiteral("000002"));
        shown();
    };
    scan(QStringLiteral("ACTION"));
    // The kept card makes the second child's patron entry once the desk is
    // ready: the desk then waits for her books.
    QTRY_COMPARE(focusName(), QStringLiteral("図書番号"));
    EXPECT_EQ(window->desk().patron().nameId, QStringLiteral("000002"));
    EXPECT_TRUE(prompter.entries.empty()) << last().toStdString();
    EXPECT_EQ(1, scalar(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE NAME_ID = '000001'")));
}

TEST_P(DeskWindowTest, ThePatronsWaitingRequestIsShownBesideTheName)
{
    RequestStore(*db).add(1, QStringLiteral("10101"), QStringLiteral("10101"), 3);
    QLabel *notice = nullptr;
    for (auto *l : window->findChildren<QLabel *>())
        if (l->accessibleName() == u"お知らせ")
            notice = l;
    ASSERT_TRUE(notice);
    scan(QStringLiteral("10101"));
    EXPECT_EQ(notice->text(), Desk::requestNotice());
    EXPECT_TRUE(notice->isVisible());
    test::saveScreenshot(window.get(), QStringLiteral("TFgyoumu1_request_notice"));
    scan(QStringLiteral("CANCEL"));
    EXPECT_TRUE(notice->text().isEmpty());
}

SORAMIRU_ON_BOTH_ENGINES(DeskWindowTest);

// The server restarts under the open desk (each step below ends the desk's
// session first): the scan it was handling says so in words and stays in
// its field, and Enter again does it on a new connection. A file has no
// session to lose, so this runs on the server only.
class DeskWindowOnServer : public DeskWindowTest {
protected:
    void endDeskSession()
    {
        const qint64 pid = Query(dm.data(), QStringLiteral("SELECT pg_backend_pid()")).scalar().toLongLong();
        Query kill(*db, QStringLiteral("SELECT pg_terminate_backend(:PM1)"));
        ASSERT_TRUE(kill.bind(QStringLiteral("PM1"), pid).scalar().toBool());
        prompter.entries.clear();
    }
    // The failed scan was told as a lost connection and left its code in the field.
    void expectToldAndKept(const QString &code)
    {
        ASSERT_EQ(prompter.entries.size(), 1u);
        EXPECT_EQ(prompter.entries[0].kind, test::RecordingPrompter::Entry::Warn);
        EXPECT_TRUE(prompter.entries[0].text.startsWith(QStringLiteral("サーバとの接続が切れました。")))
            << prompter.entries[0].text.toStdString();
        auto *field = qobject_cast<QLineEdit *>(window->focusWidget());
        ASSERT_TRUE(field);
        EXPECT_EQ(field->text(), code);
        prompter.entries.clear();
    }
    void enterAgain() { QTest::keyClick(window->focusWidget(), Qt::Key_Return); }
};

TEST_P(DeskWindowOnServer, EveryScanCutByALostConnectionIsToldKeptAndDoneOnReconnect)
{
    endDeskSession();
    scan(QStringLiteral("10101"));
    expectToldAndKept(QStringLiteral("10101"));
    enterAgain();
    ASSERT_EQ(focusName(), QStringLiteral("図書番号")) << last().toStdString();
    EXPECT_EQ(window->desk().patron().name, QStringLiteral("山田太郎"));

    endDeskSession();
    scan(QStringLiteral("1"));
    expectToldAndKept(QStringLiteral("1"));
    enterAgain();
    ASSERT_EQ(window->selectionList()->rowCount(), 1) << last().toStdString();

    // The loan: nothing lent, the patron and the chosen book stay for the same ACTION.
    endDeskSession();
    scan(QStringLiteral("ACTION"));
    expectToldAndKept(QStringLiteral("ACTION"));
    EXPECT_EQ(0, scalar(QStringLiteral("SELECT COUNT(*) FROM kashibo")));
    enterAgain();
    EXPECT_TRUE(prompter.entries.empty()) << last().toStdString();
    EXPECT_EQ(1, scalar(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE NAME_ID = '000001' AND kashidashiF = '1'")));

    scan(QStringLiteral("RETURN"));
    ASSERT_EQ(focusName(), window->returnEdit()->accessibleName());
    endDeskSession();
    scan(QStringLiteral("1"));
    expectToldAndKept(QStringLiteral("1"));
    enterAgain();
    EXPECT_TRUE(prompter.entries.empty()) << last().toStdString();
    EXPECT_EQ(0, scalar(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE kashidashiF = '1'")));

    // The reservation page empties its patron field before it looks the
    // patron up: the cut scan is put back.
    window->pages()->setCurrentIndex(2);
    ASSERT_EQ(window->focusWidget(), window->reserveBookEdit());
    scan(QStringLiteral("2"));
    ASSERT_EQ(window->focusWidget(), window->reservePatronEdit()) << last().toStdString();
    endDeskSession();
    scan(QStringLiteral("10102"));
    expectToldAndKept(QStringLiteral("10102"));
    enterAgain();
    EXPECT_EQ(last(), QStringLiteral("予約が完了しました。"));
    EXPECT_EQ(1, scalar(QStringLiteral("SELECT COUNT(*) FROM yoyaku WHERE Book_ID = 2 AND Name_ID = '000002'")));
    expectConsistent();
}

INSTANTIATE_TEST_SUITE_P(Server, DeskWindowOnServer, ::testing::Values(test::Engine::PostgreSQL), test::EngineParamName());

// The confirmation's hidden input takes a plain "y"; a reservation memo takes Japanese.
TEST(DeskInputModes, ConfirmationKeyIsPlainAndMemoCellsTakeJapanese)
{
    Tkakunin confirm(QStringLiteral("返却が正常に出来ました。"), QColor(255, 255, 0));
    auto *key = confirm.findChild<QLineEdit *>();
    ASSERT_TRUE(key);
    EXPECT_FALSE(key->testAttribute(Qt::WA_InputMethodEnabled));

    QTableWidget list(1, 4);
    list.setItem(0, 3, new QTableWidgetItem(QStringLiteral("とっておく")));
    memoColumnInHiragana(&list, 3);
    QStyleOptionViewItem option;
    std::unique_ptr<QWidget> editor(
        list.itemDelegateForColumn(3)->createEditor(list.viewport(), option, list.model()->index(0, 3)));
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_EQ(editor->accessibleName(), QStringLiteral("メモ"));
    EXPECT_FALSE(list.itemDelegateForColumn(2));
}

}  // namespace
