// The patron registry: the fixed-number rule, the patron CSV file, blank rows and the window.

#include "support/KeyInput.h"
#include "support/RecordingPrompter.h"
#include "support/Screenshot.h"
#include "support/DataFixtures.h"
#include "support/TestDatabases.h"

#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/schema/MakeTable.h"
#include "core/text/Cp932.h"
#include "patrons/PatronRegistry.h"
#include "patrons/TFNAME.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSqlRecord>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace soramiru;
using soramiru::test::Engine;
using soramiru::test::RecordingPrompter;
using soramiru::test::ScratchDatabase;

namespace {

// Checks the patron registry at three levels: the rule that turns a typed fixed number into six
// digits, the CSV and tidy-up functions working straight on the tables, and the TFNAME window with
// its grid. The rule returns at the upper levels, so 7 ends as 000007 whether it comes from a file
// or from the keyboard. Fixtures insert their patrons past that rule, and stored results are read
// back with SQL. RecordingPrompter answers questions and keeps what was said, so tests load its
// answers first and look at its entries afterwards.
TEST(PatronRules, FixedNumbersAreSixDigitsOfTheirValue)
{
    // Blanks around the number are dropped and zeros filled in from the left, so 92 and 000092
    // mean the same patron. 0 is accepted too.
    const struct { const char *typed; const char *stored; } cases[] = {
        {"7", "000007"}, {"92", "000092"}, {"000092", "000092"}, {" 123456 ", "123456"}, {"0", "000000"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(patrons::fixedNumber(QString::fromLatin1(c.typed)), QString::fromLatin1(c.stored)) << c.typed;
    // An empty text, a letter, a seventh digit, a sign and wide digits give no value. fromUtf8 is
    // needed for the last of these, which Latin-1 cannot hold.
    for (const char *bad : {"", "12a", "1234567", "-3", "１２"})
        EXPECT_FALSE(patrons::fixedNumber(QString::fromUtf8(bad))) << bad;
}

class PatronDataTest : public test::DataTablesTest {
protected:
    // Writes the row past the registry's own rule, so id must already have its six digits. Without
    // onLoan the count is stored as NULL, the state that normaliseOnClose is tested on.
    void addPatron(const QString &id, const QVariant &seito, const QString &name, const QVariant &onLoan = QVariant())
    {
        tables::insertRecord(*db, QStringLiteral("name"),
                             {{QStringLiteral("NAME_ID"), id}, {QStringLiteral("seito_No"), seito}, {QStringLiteral("sex"), 1},
                              {QStringLiteral("NAME"), name}, {QStringLiteral("mihenkyakuSU"), onLoan}});
    }
    // Gives "fixed number/operational number/name" for each patron. The order is that of NAME_ID
    // as text, which for six-digit numbers is also the numeric order, so expected lists do not
    // depend on the order of insertion.
    QStringList patrons()
    {
        QStringList out;
        Query q(*db, QStringLiteral("SELECT NAME_ID, seito_No, NAME FROM name ORDER BY NAME_ID"));
        q.exec();
        while (q.next())
            out << q.text(QStringLiteral("NAME_ID")) + u'/' + q.text(QStringLiteral("seito_No")) + u'/' + q.text(QStringLiteral("NAME"));
        return out;
    }

};

TEST_P(PatronDataTest, CsvOutAndBackInByFixedNumber)
{
    // The higher number goes in first, so the order of the exported lines cannot come from the
    // order of insertion.
    addPatron(QStringLiteral("000092"), QStringLiteral("10101"), QStringLiteral(u"あおき"));
    addPatron(QStringLiteral("000003"), QStringLiteral("10102"), QStringLiteral(u"いとう"));
    ASSERT_TRUE(patrons::exportCsv(*db, path(patrons::defaultCsvName()), prompter));
    QFile out(path(patrons::defaultCsvName()));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // Compared as one string, so the quoting, the order of columns and the CR LF line ends all
    // count: text is quoted, the sex as a number is not.
    EXPECT_EQ(cp932::decode(out.readAll()),
              QStringLiteral(u"\"固定番号\",\"生徒番号\",\"性別\",\"氏名\"\r\n\"000003\",\"10102\",1,\"いとう\"\r\n"
                             u"\"000092\",\"10101\",1,\"あおき\"\r\n"));

    // A file that writes 92 for 000092 updates that patron; new ones get six digits.
    QFile in(path(QStringLiteral("in.csv")));
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    in.write(cp932::encode(QStringLiteral(u"固定番号,運用番号,性別,氏名\r\n92,20101,1,\"あおき\"\r\n5,20102,2,\"うえだ\"\r\n")));
    // importCsv opens the file by name, so what is still buffered has to be written out first.
    in.close();
    // Updated and new patrons both count: 92 is the one, 5 the other.
    EXPECT_EQ(patrons::importCsv(*db, in.fileName(), prompter), 2);
    // 000003 is not in the file and stays as it was: an import does not delete the patrons it does
    // not name.
    EXPECT_EQ(patrons(), QStringList({QStringLiteral(u"000003/10102/いとう"), QStringLiteral(u"000005/20102/うえだ"),
                                      QStringLiteral(u"000092/20101/あおき")}));
    EXPECT_TRUE(prompter.entries.empty());
}

TEST_P(PatronDataTest, ImportedFixedNumbersFollowTheSaveRule)
{
    for (const char *bad : {"abc", "-5", "1234567"}) {
        SCOPED_TRACE(bad);
        // Each round starts with an empty table and no recorded messages, otherwise the checks
        // below would see what the round before left.
        db->exec(QStringLiteral("DELETE FROM name"));
        prompter.entries.clear();
        QFile in(path(QStringLiteral("bad.csv")));
        ASSERT_TRUE(in.open(QIODevice::WriteOnly));
        // The refused line stands between two good ones, so the effect on both sides of it can be
        // checked.
        in.write(cp932::encode(QStringLiteral(u"固定番号,運用番号,性別,氏名\r\n1,10101,1,\"あ\"\r\n%1,10102,2,\"い\"\r\n3,10103,1,\"う\"\r\n")
                                   .arg(QString::fromLatin1(bad))));
        in.close();
        // The reading stops at the refused line with the grid's message; the line before stays.
        EXPECT_EQ(patrons::importCsv(*db, in.fileName(), prompter), 1);
        // Patron 3 is absent although that line is in order, because nothing after the refused
        // line is read.
        EXPECT_EQ(patrons(), QStringList({QStringLiteral(u"000001/10101/あ")}));
        ASSERT_EQ(prompter.count(RecordingPrompter::Entry::Warn), 1);
        EXPECT_TRUE(prompter.texts()[0].contains(patrons::fixedNumberError(QString::fromLatin1(bad))))
            << prompter.texts()[0].toStdString();
    }
}

// A spreadsheet leaves blank lines, in the middle and at the end: they are
// passed over and every patron after them is read.
TEST_P(PatronDataTest, BlankLinesInThePatronFileAreSkipped)
{
    QFile in(path(QStringLiteral("blank.csv")));
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    // Holds an empty line in the middle, a line of commas and an empty line at the end. The commas
    // make four empty fields, whose empty fixed number would be refused if the line were not
    // passed over first.
    in.write(cp932::encode(QStringLiteral(u"固定番号,運用番号,性別,氏名\r\n1,10101,1,\"あ\"\r\n\r\n,,,\r\n2,10102,2,\"い\"\r\n\r\n")));
    in.close();
    EXPECT_EQ(patrons::importCsv(*db, in.fileName(), prompter), 2);
    EXPECT_EQ(patrons(), QStringList({QStringLiteral(u"000001/10101/あ"), QStringLiteral(u"000002/10102/い")}));
    EXPECT_TRUE(prompter.entries.empty()) << prompter.texts().join(u'\n').toStdString();
}

// The file's columns go by the names of its header; only the registry's four
// columns are read, never the count on loan or the contact data, and each
// column left unread is listed once.
TEST_P(PatronDataTest, PatronColumnsGoByTheHeaderAndOnlyTheRegistrysFour)
{
    struct Case {
        const char *what;
        QString file;
        QString expected;        // patron 000001: number/operational number/name
        QStringList unread;      // the columns listed as not read
    };
    // The second and third files have no operational number, and the patron keeps 10101. In the
    // last file no name is known, so the columns are taken by position: a is the fixed number, b
    // the operational number, c the sex, d the name, and the fifth, e, is left over.
    const Case cases[] = {
        {"extra columns of the table", QStringLiteral(u"固定番号,運用番号,性別,氏名,未返却数,次年度,郵便番号,住所\r\n1,20101,1,\"あおき\",0,30101,1234567,\"どこか\"\r\n"),
         QStringLiteral(u"000001/20101/あおき"), {QStringLiteral(u"未返却数"), QStringLiteral(u"次年度"), QStringLiteral(u"郵便番号"), QStringLiteral(u"住所")}},
        {"field names, two columns", QStringLiteral(u"NAME_ID,NAME\r\n1,\"いのうえ\"\r\n"), QStringLiteral(u"000001/10101/いのうえ"), {}},
        {"columns in another order", QStringLiteral(u"氏名,性別,固定番号\r\n\"うえだ\",2,1\r\n"), QStringLiteral(u"000001/10101/うえだ"), {}},
        {"a header naming nothing we know", QStringLiteral(u"a,b,c,d,e\r\n1,20102,1,\"えもと\",9\r\n"), QStringLiteral(u"000001/20102/えもと"), {QStringLiteral("e")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        db->exec(QStringLiteral("DELETE FROM name"));
        // The row that each file updates; the 5 is the count on loan.
        addPatron(QStringLiteral("000001"), QStringLiteral("10101"), QStringLiteral(u"もと"), 5);
        QFile in(path(QStringLiteral("cols.csv")));
        ASSERT_TRUE(in.open(QIODevice::WriteOnly));
        in.write(cp932::encode(c.file));
        in.close();
        // With false as the last argument the file is written during the call, as the check on
        // patrons() below shows.
        const auto r = patrons::reviewCsv(*db, in.fileName(), false);
        ASSERT_FALSE(r.stopped) << r.error.toStdString();
        EXPECT_EQ(r.review.updated, 1);
        EXPECT_EQ(r.review.skipped + r.review.changed, 0);
        EXPECT_EQ(patrons(), QStringList({c.expected}));
        // Five books on loan stay five, whatever the file says.
        EXPECT_EQ(Query(*db, QStringLiteral("SELECT mihenkyakuSU FROM name")).scalar().toInt(), 5);
        // The first file offers values for all three of these columns, and none of them may
        // arrive.
        EXPECT_EQ(Query(*db, QStringLiteral("SELECT COUNT(*) FROM name WHERE Seito_NO2 IS NULL AND PostNo IS NULL AND Adress IS NULL"))
                      .scalar().toInt(), 1);
        // The problems can also hold refused lines, so the entries about columns are picked out by
        // their column mark.
        QStringList unread;
        for (const tableio::ImportProblem &p : r.review.problems)
            if (p.column)
                unread << p.field;
        EXPECT_EQ(unread, c.unread);
    }
    // A header without the fixed number cannot match a patron: nothing is read.
    QFile in(path(QStringLiteral("cols.csv")));
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    in.write(cp932::encode(QStringLiteral(u"運用番号,氏名\r\n10101,\"だれ\"\r\n")));
    in.close();
    const auto r = patrons::reviewCsv(*db, in.fileName(), false);
    EXPECT_TRUE(r.stopped);
    EXPECT_TRUE(r.error.contains(QStringLiteral(u"固定番号"))) << r.error.toStdString();
    // This is still the patron as the last case of the loop left it, so reordering the cases
    // changes the expected text here.
    EXPECT_EQ(patrons(), QStringList({QStringLiteral(u"000001/20102/えもと")}));
}

TEST_P(PatronDataTest, BlankRowsAndTheCountOnLoan)
{
    // There are two ways to have no operational number, an empty text and NULL, and both rows are
    // to go. The third patron lacks only the name.
    addPatron(QStringLiteral("000001"), QStringLiteral(""), QStringLiteral("a"));
    addPatron(QStringLiteral("000002"), QVariant(), QStringLiteral("b"));
    addPatron(QStringLiteral("000003"), QStringLiteral("10101"), QStringLiteral(""), 2);
    // Used up in order: the first call is told No and deletes nothing, the second is told Yes.
    prompter.answers = {Answer::No, Answer::Yes};
    EXPECT_FALSE(patrons::deleteBlankRows(*db, prompter));
    EXPECT_EQ(patrons().size(), 3);
    EXPECT_TRUE(patrons::deleteBlankRows(*db, prompter));
    EXPECT_EQ(patrons(), QStringList({QStringLiteral("000003/10101/")}));  // an empty name with a number stays
    EXPECT_EQ(prompter.texts(), QStringList(2, patrons::blankRowsQuestion()));

    addPatron(QStringLiteral("000004"), QStringLiteral("10102"), QStringLiteral("d"));
    patrons::normaliseOnClose(*db);
    EXPECT_EQ(Query(*db, QStringLiteral("SELECT mihenkyakuSU FROM name WHERE NAME_ID = '000004'")).scalar().toInt(), 0);
    // NULL also turns into 0 with toInt(), so the line above cannot tell the two apart; this one
    // can.
    EXPECT_FALSE(Query(*db, QStringLiteral("SELECT mihenkyakuSU FROM name WHERE NAME_ID = '000004'")).scalar().isNull());
    // A count that is already there is kept.
    EXPECT_EQ(Query(*db, QStringLiteral("SELECT mihenkyakuSU FROM name WHERE NAME_ID = '000003'")).scalar().toInt(), 2);
}

SORAMIRU_ON_BOTH_ENGINES(PatronDataTest);

class TFNAMETest : public test::LocalDataModuleTest {
protected:
    // The two patrons sort in opposite ways, 000010 with 20101 and 000020 with 10101, so the first
    // row of the grid tells which ordering is in force.
    void SetUp() override
    {
        LocalDataModuleTest::SetUp();
        tables::insertRecord(dm.data(), QStringLiteral("name"),
                             {{QStringLiteral("NAME_ID"), QStringLiteral("000010")}, {QStringLiteral("seito_No"), QStringLiteral("20101")},
                              {QStringLiteral("sex"), 2}, {QStringLiteral("NAME"), QStringLiteral(u"たなか")}});
        tables::insertRecord(dm.data(), QStringLiteral("name"),
                             {{QStringLiteral("NAME_ID"), QStringLiteral("000020")}, {QStringLiteral("seito_No"), QStringLiteral("10101")},
                              {QStringLiteral("sex"), 1}, {QStringLiteral("NAME"), QStringLiteral(u"すずき")}});
    }
};

TEST_F(TFNAMETest, TypingAPatronByKeyboardStoresSixDigits)
{
    TFNAME window(dm, prompter);
    window.show();
    // The keys are sent to QApplication::focusWidget(), which needs an active window.
    QApplication::setActiveWindow(&window);
    GridEditor *editor = window.editor();
    QTableView *grid = editor->grid();
    // Ordered by operational number at first.
    EXPECT_EQ(editor->model()->data(editor->model()->index(0, 0)).toString(), QStringLiteral("000020"));

    editor->navigatorButton(QStringLiteral("insert"))->click();
    // Asks for the focus widget anew each time, because Enter moves on to the editor of another
    // cell.
    auto type = [&](const QString &text) {
        test::typeText(QApplication::focusWidget(), text);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    };
    type(QStringLiteral("7"));
    type(QStringLiteral("30101"));
    type(QStringLiteral("1"));
    type(QStringLiteral(u"やまだ"));  // Enter on the name writes the row and starts the next
    EXPECT_EQ(Query(dm.data(), QStringLiteral("SELECT NAME FROM name WHERE NAME_ID = '000007'")).scalar().toString(),
              QStringLiteral(u"やまだ"));
    test::saveScreenshot(&window, QStringLiteral("TFNAME"));

    // Letters for the fixed number: refused, and the row stays in editing.
    const int row = grid->currentIndex().row();
    editor->model()->setData(editor->model()->index(row, 0), QStringLiteral("A12"));
    editor->model()->setData(editor->model()->index(row, 3), QStringLiteral("x"));
    EXPECT_FALSE(editor->postPending());
    EXPECT_TRUE(prompter.texts().last().contains(u"A12"));
    EXPECT_TRUE(editor->model()->hasPendingRow());
    // The clash is with 000010 from SetUp: the typed 10 gets its zeros before it meets the stored
    // numbers.
    editor->model()->setData(editor->model()->index(row, 0), QStringLiteral("10"));  // a number already taken
    EXPECT_FALSE(editor->postPending());
    // The two from SetUp and 000007; neither refused attempt was stored.
    EXPECT_EQ(tables::rowCount(dm.data(), QStringLiteral("name")), 3);
    // Drops the refused row, which would otherwise stay pending while pages and ordering are
    // changed.
    editor->navigatorButton(QStringLiteral("cancel"))->click();

    // The navigator works on the grid's page only.
    window.pages()->setCurrentIndex(2);
    EXPECT_FALSE(editor->navigatorButton(QStringLiteral("next"))->isEnabled());
    window.pages()->setCurrentIndex(0);
    EXPECT_TRUE(editor->navigatorButton(QStringLiteral("next"))->isEnabled());

    window.ordering()->setCurrentIndex(0);
    // 000007 has the highest operational number, 30101, so it leads by fixed number but not in the
    // first ordering.
    EXPECT_EQ(editor->model()->data(editor->model()->index(0, 0)).toString(), QStringLiteral("000007"));

    // Closing gives patrons without a count a 0.
    dm.data().exec(QStringLiteral("UPDATE name SET mihenkyakuSU = NULL"));
    // The counts were set to NULL by SQL while the window was open, so the three zeros checked
    // next come from closing it.
    window.accept();
    EXPECT_EQ(Query(dm.data(), QStringLiteral("SELECT COUNT(*) FROM name WHERE mihenkyakuSU = 0")).scalar().toInt(), 3);
}

// A patron's loans and reservations name them by the fixed number: while
// there are any, the grid refuses a new number with the reason; a patron
// without any may be renumbered.
TEST_F(TFNAMETest, AFixedNumberWithLoansOrReservationsDoesNotChange)
{
    // One loan for 000010 and none for 000020, so the first must keep its number and the second
    // may change it.
    tables::insertRecord(dm.data(), QStringLiteral("kashibo"),
                         {{QStringLiteral("BOOK_ID"), 5}, {QStringLiteral("NAME_ID"), QStringLiteral("000010")},
                          {QStringLiteral("kashidashiF"), QStringLiteral("1")}});
    TFNAME window(dm, prompter);
    GridEditor *editor = window.editor();
    EditableTableModel *model = editor->model();
    // Finds the patron by the number now in the grid, sets the new one and tries to write the row;
    // true means it was written.
    auto renumber = [&](const QString &from, const QString &to) {
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->data(model->index(r, 0)).toString() == from) {
                model->setData(model->index(r, 0), to);
                return editor->postPending();
            }
        // Returning false alone would look like the refusal that some calls expect, so a patron
        // not found is reported as a failure of its own.
        ADD_FAILURE() << "no patron " << from.toStdString();
        return false;
    };
    // Reads the table and not the model, so a change still pending in the grid does not show.
    auto ids = [&] {
        QStringList out;
        Query q(dm.data(), QStringLiteral("SELECT NAME_ID FROM name ORDER BY NAME_ID"));
        q.exec();
        while (q.next())
            out << q.value(0).toString();
        return out;
    };
    EXPECT_FALSE(renumber(QStringLiteral("000010"), QStringLiteral("30")));
    ASSERT_FALSE(prompter.texts().isEmpty());
    EXPECT_TRUE(prompter.texts().last().contains(QStringLiteral(u"貸出の記録が 1 件、予約が 0 件"))) << prompter.texts().last().toStdString();
    // The refused change is still pending and has to go before another row is edited.
    editor->navigatorButton(QStringLiteral("cancel"))->click();
    EXPECT_EQ(ids(), QStringList({QStringLiteral("000010"), QStringLiteral("000020")}));

    EXPECT_TRUE(renumber(QStringLiteral("000020"), QStringLiteral("40")));
    EXPECT_EQ(ids(), QStringList({QStringLiteral("000010"), QStringLiteral("000040")}));

    tables::insertRecord(dm.data(), QStringLiteral("yoyaku"),
                         {{QStringLiteral("Book_ID"), 6}, {QStringLiteral("yoyaku_No"), 1}, {QStringLiteral("Name_ID"), QStringLiteral("000040")}});
    // Makes the first text the new refusal and not the one about 000010.
    prompter.entries.clear();
    EXPECT_FALSE(renumber(QStringLiteral("000040"), QStringLiteral("41")));
    EXPECT_TRUE(prompter.texts().value(0).contains(QStringLiteral(u"予約が 1 件"))) << prompter.texts().value(0).toStdString();
    editor->navigatorButton(QStringLiteral("cancel"))->click();
    EXPECT_EQ(ids(), QStringList({QStringLiteral("000010"), QStringLiteral("000040")}));
}

TEST_F(TFNAMETest, NumbersAreTypedWithoutTheInputMethodAndTheNameWithIt)
{
    TFNAME window(dm, prompter);
    window.show();
    QApplication::setActiveWindow(&window);
    QTableView *grid = window.editor()->grid();
    const struct { const char *field; bool on; } columns[] = {{"NAME_ID", false}, {"seito_No", false}, {"sex", false}, {"NAME", true}};
    for (const auto &c : columns) {
        SCOPED_TRACE(c.field);
        const QModelIndex at = window.editor()->model()->index(0, window.editor()->model()->record().indexOf(QString::fromLatin1(c.field)));
        grid->setCurrentIndex(at);
        grid->edit(at);
        // While a cell is edited, its editor is the widget at that index; null here would mean
        // that editing did not start.
        auto *edit = qobject_cast<QLineEdit *>(grid->indexWidget(at));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->testAttribute(Qt::WA_InputMethodEnabled), c.on);
    }
}

TEST(TFNAMEOnServer, AConnectionDroppedDuringTheWindowsWorkIsToldNotFatal)
{
    ScratchDatabase scratch(Engine::PostgreSQL);
    SORAMIRU_REQUIRE_DB(scratch);
    RecordingPrompter prompter;
    TDM dm;
    // The window gets a connection of its own, so the scratch connection survives to end that
    // session.
    dm.setData(scratch.openAnother());
    MakeTable(prompter).createAndConvertDataTables(dm.data());
    TFNAME window(dm, prompter);
    window.show();

    // The server ends this workstation's session under the open window.
    const QVariant pid = Query(dm.data(), QStringLiteral("SELECT pg_backend_pid()")).scalar();
    Query kill(*scratch.get(), QStringLiteral("SELECT pg_terminate_backend(:PM1)"));
    kill.bind(QStringLiteral("PM1"), pid).exec();

    // Yes to the question about blank rows sends the window on to the database, where it meets the
    // lost connection.
    prompter.answers = {Answer::Yes};
    ASSERT_NO_THROW(window.findChild<QPushButton *>(QStringLiteral("blankButton"))->click());
    // The question and then one warning. This has to hold before the entries are read by index.
    ASSERT_EQ(prompter.entries.size(), 2u);
    EXPECT_EQ(prompter.entries[0].text, patrons::blankRowsQuestion());
    EXPECT_EQ(prompter.entries[1].kind, RecordingPrompter::Entry::Warn);
    EXPECT_TRUE(prompter.entries[1].text.startsWith(ConnectionLost::lead())) << prompter.entries[1].text.toStdString();
    // Closing does its tidy-up on a new connection and closes.
    ASSERT_NO_THROW(window.accept());
    EXPECT_FALSE(window.isVisible());
    // Still the one warning from before: closing adds none.
    EXPECT_EQ(prompter.count(RecordingPrompter::Entry::Warn), 1);
}

TEST_F(TFNAMETest, EnterOnAnEmptyRegistryBeginsTheFirstRow)
{
    // Emptied before the window is made, so the grid opens without a row.
    dm.data().exec(QStringLiteral("DELETE FROM name"));
    TFNAME window(dm, prompter);
    window.show();
    QApplication::setActiveWindow(&window);
    window.editor()->grid()->setFocus();
    QTest::keyClick(window.editor()->grid(), Qt::Key_Return);
    // The row counts in the model as soon as it is begun, before postPending() is called.
    ASSERT_EQ(window.editor()->model()->rowCount(), 1);
    test::typeText(QApplication::focusWidget(), QStringLiteral("12"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(window.editor()->postPending());
    // A row with nothing typed but its fixed number is accepted, with 12 filled up to 000012.
    EXPECT_EQ(Query(dm.data(), QStringLiteral("SELECT NAME_ID FROM name")).scalar().toString(), QStringLiteral("000012"));
}

}  // namespace

// The patron file is reviewed first: a refused line is listed, cancel writes
// nothing, 取込実行 writes the other lines with six-digit numbers.
TEST_F(TFNAMETest, PatronFileIsReviewedBeforeItIsRead)
{
    TFNAME window(dm, prompter);
    const QString file = QDir(dir.path()).filePath(QStringLiteral("in.csv"));
    {
        // The block closes the file at its end, before importCsv opens it by name.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 10 is in the registry, 7 is not, abc breaks the rule and the empty line is passed over:
        // one update, one addition and one refusal.
        f.write(cp932::encode(QStringLiteral(u"固定番号,運用番号,性別,氏名\r\n10,20102,2,\"たなか２\"\r\nabc,10102,1,\"だめ\"\r\n\r\n7,10103,1,\"やまだ\"\r\n")));
    }
    // Captured by reference below, so setting it to true later changes the answer without a new
    // reviewer.
    bool accept = false;
    tableio::ImportReview seen;
    // Answers in place of a person and keeps a copy of the review, so its counts can be checked
    // after importCsv has returned.
    window.setReviewer([&](const tableio::ImportReview &review, const QString &) {
        seen = review;
        return accept;
    });
    auto names = [&] {
        QStringList out;
        Query q(dm.data(), QStringLiteral("SELECT NAME_ID, NAME FROM name ORDER BY NAME_ID"));
        q.exec();
        while (q.next())
            out << q.text(QStringLiteral("NAME_ID")) + u'/' + q.text(QStringLiteral("NAME"));
        return out;
    };
    const QStringList before = names();
    window.importCsv(file);
    EXPECT_EQ(names(), before);
    EXPECT_EQ(seen.added, 1);
    EXPECT_EQ(seen.updated, 1);
    ASSERT_EQ(seen.problems.size(), 1u);
    EXPECT_EQ(seen.problems[0].line, 3);
    EXPECT_TRUE(seen.problems[0].skipped);

    accept = true;
    window.importCsv(file);
    // 000020 is not in the file and stays; the refused line did not hold up the one for 7 after
    // it.
    EXPECT_EQ(names(), QStringList({QStringLiteral(u"000007/やまだ"), QStringLiteral(u"000010/たなか２"), QStringLiteral(u"000020/すずき")}));
    // The refused line is told in the review and not a second time through the prompter.
    EXPECT_TRUE(prompter.entries.empty()) << prompter.texts().join(u'\n').toStdString();
}
