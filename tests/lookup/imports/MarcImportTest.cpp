/*
 * Checks the import of MARC book files, which have tab-separated fields and no header, into a
 * working catalogue. Most tests build lines with marcLine(), write them to a file and pass it to
 * MarcFileImport, either through run() in one go or as review() followed by apply() on one object.
 * What comes back is checked on three sides: the result's counts and line lists, the BOOK rows,
 * and the messages the prompter recorded. Book numbers come from the file or are counted up from a
 * start, and much of the file is about what happens when a number is missing or taken. The
 * recorded messages pile up within a test, so they are cleared before a new count.
 */
#include "ImportFixtures.h"

#include "lookup/imports/ImportText.h"
#include "lookup/imports/MarcFileImport.h"
#include "support/RecordingProgress.h"

using namespace soramiru;
using namespace soramiru::imports;
using namespace soramiru::test;

namespace {

// One MARC line from its non-empty fields.
QString marcLine(const std::map<int, QString> &fields)
{
    // A line has 29 fields, numbered 0 to 28, and unset ones stay empty between their tabs. A key
    // above 28 would fall outside the list.
    QStringList f(29);
    for (const auto &[k, v] : fields)
        f[k] = v;
    return f.join(u'\t');
}

// The line that must survive beside a bad one, as book 700. In the cases below field 0 is the
// date, 2 the book number, 3 syomei2, 9 the class, 12 the ISBN, 15 the publisher and 21 the price.
const QString kGoodLine = marcLine({{0, QStringLiteral("20241201")}, {2, QStringLiteral("700")}, {3, QStringLiteral(u"よい本")}});

}  // namespace

class MarcImport : public ImportTest {
protected:
    // Options for taking the book numbers from the file: numbering is left at its default, and
    // tests that count up set it themselves. The three default codes fill in for a location,
    // source or acceptance that a line leaves open.
    MarcImportOptions fromFile() const
    {
        MarcImportOptions o;
        o.defaultHkn = 2;
        o.defaultZaigen = 1;
        o.defaultUkeire = 1;
        // A fixed day, so that books whose date is missing or unusable get a date the tests can
        // name.
        o.today = QDate(2026, 12, 15);
        return o;
    }
    MarcImportResult run(const QString &file, const MarcImportOptions &o, Progress *progress = nullptr)
    {
        // A new importer for each call, so nothing carries over from one run to the next but the
        // catalogue and the prompter's messages.
        return MarcFileImport(*db, prompter).run(file, o, progress);
    }
};

TEST_P(MarcImport, HoldingNumbersFromTheFileWithEveryFieldMapped)
{
    const auto result = run(fixture(QStringLiteral("marc_basic.txt")), fromFile());
    ASSERT_FALSE(result.stopped) << prompter.texts().join(u'\n').toStdString();
    EXPECT_EQ(result.added, 3);
    EXPECT_EQ(result.withoutNumber, QList<int>{4});
    EXPECT_EQ(result.numberInUse, QList<int>{5});
    // A run that succeeds speaks once, at the end, with the count and both lists of lines left out
    // in a single message.
    ASSERT_EQ(prompter.texts().size(), 1);
    EXPECT_EQ(prompter.texts()[0], QStringLiteral(u"図書データの読み込みは完了しました。\n登録した図書：3 冊\n"
                                                  u"図書番号が登録済みのため読み込まなかった行：5\n"
                                                  u"図書番号が無いため読み込まなかった行：4"));

    // Picture book "E": class 910, biko 913, main class 11, readings half-width.
    const BookRow e = book(1001);
    EXPECT_EQ(e.value("tourokubi").toDate(), QDate(2024, 12, 1));
    EXPECT_EQ(e.value("syomei2").toString(), u"はらぺこあおむし");
    EXPECT_EQ(e.value("key1").toString(), u"ﾊﾗﾍﾟｺｱｵﾑｼ");
    EXPECT_EQ(e.value("key2").toString(), u"ｶｰﾙ ｴﾘｯｸ");
    // The class falls to the ten below, from 913 to 910, while biko keeps the number in full. The
    // main class and the call number follow the letter E instead.
    EXPECT_EQ(e.value("NDC_ID").toDouble(), 910);
    EXPECT_EQ(e.value("biko").toString(), u"913");
    EXPECT_EQ(e.value("yobi1_ID").toLongLong(), 11);
    EXPECT_EQ(e.value("seikyu").toString(), u"E-カ-");
    EXPECT_EQ(e.value("ISBN").toString(), u"978403328010");  // ten digits: 978 and the first nine
    EXPECT_EQ(e.value("cyosya1").toString(), u"エリック・カール");
    EXPECT_EQ(e.value("cyosya2").toString(), u"もり ひさし");
    EXPECT_EQ(e.value("syuppansya").toString(), u"偕成社");
    EXPECT_EQ(e.value("HKN_ID").toLongLong(), 1);     // named, found in HKN
    EXPECT_EQ(e.value("UKEIRE_ID").toLongLong(), 3);  // given as a code
    EXPECT_EQ(e.value("ZAIGEN_ID").toLongLong(), 1);  // empty: the default
    EXPECT_EQ(e.value("kakaku").toDouble(), 1200);
    EXPECT_EQ(e.value("syuppannen").toString(), u"1976");
    EXPECT_EQ(e.value("ookisa").toString(), u"27cm");
    EXPECT_EQ(e.value("pageSuu").toString(), u"32p");
    EXPECT_EQ(e.value("kenmei1").toString(), u"あおむしのおはなし");

    // 489.5: class 480, main class 4, call number from its first three characters.
    const BookRow n = book(1002);
    EXPECT_EQ(n.value("NDC_ID").toDouble(), 480);
    EXPECT_EQ(n.value("yobi1_ID").toLongLong(), 4);
    EXPECT_EQ(n.value("biko").toString(), u"489.5");
    EXPECT_EQ(n.value("seikyu").toString(), u"489-ニ-1");
    EXPECT_EQ(n.value("ISBN").toString(), u"978406512345");  // hyphens do not count
    EXPECT_EQ(n.value("syomei1").toString(), u"学習まんが");
    EXPECT_EQ(n.value("syomei3").toString(), u"古代");
    EXPECT_EQ(n.value("cyosya4").toString(), u"四郎");  // the fifth is dropped
    EXPECT_EQ(n.value("HKN_ID").toLongLong(), 2);      // unknown location: the default
    EXPECT_EQ(n.value("ZAIGEN_ID").toLongLong(), 5);

    // "Y", a full-width blank for ISBN, a date of another length.
    const BookRow y = book(1003);
    EXPECT_EQ(y.value("NDC_ID").toDouble(), 930);
    EXPECT_EQ(y.value("biko").toString(), u"933");
    EXPECT_EQ(y.value("yobi1_ID").toLongLong(), 12);
    EXPECT_EQ(y.value("seikyu").toString(), u"Y-C-");
    EXPECT_TRUE(y.value("ISBN").toString().isEmpty());
    // The date in the file has another length, so the book gets the day set in fromFile().
    EXPECT_EQ(y.value("tourokubi").toDate(), QDate(2026, 12, 15));

    // The line whose number was in use changed nothing.
    EXPECT_EQ(e.value("syomei2").toString(), u"はらぺこあおむし");
    EXPECT_EQ(bookCount(), 3);
}

TEST_P(MarcImport, UtfEightFileWithOrWithoutMarkReadsAsTheShiftJisOne)
{
    const QString content = cp932::decode(fixtureBytes(QStringLiteral("marc_basic.txt")));
    // Without the mark, nothing but the bytes themselves can tell UTF-8 from Shift-JIS.
    for (const QByteArray &mark : {QByteArray("\xEF\xBB\xBF"), QByteArray()}) {
        SCOPED_TRACE(mark.isEmpty() ? "without mark" : "with mark");
        // The second round brings the same numbers. With the first round's books still there, each
        // line would be passed over as already in use.
        Query(*db, QStringLiteral("DELETE FROM BOOK")).exec();
        ASSERT_FALSE(run(writeFile(QStringLiteral("utf8.txt"), mark + content.toUtf8()), fromFile()).stopped);
        EXPECT_EQ(bookCount(), 3);
        EXPECT_EQ(text(1001, "key1"), u"ﾊﾗﾍﾟｺｱｵﾑｼ");
        EXPECT_EQ(text(1002, "seikyu"), u"489-ニ-1");
    }
}

TEST_P(MarcImport, AutomaticNumbersUseUpTakenNumbersAndStartEmptyAtZero)
{
    ASSERT_TRUE(BookStore(*db).insert({{QStringLiteral("BOOK_ID"), 2}, {QStringLiteral("syomei2"), QStringLiteral(u"既存")}}));
    QStringList lines;
    // Field 2 says 99 on every line, so a book 99 would show that the file's number had been used
    // despite automatic numbering.
    for (int i = 1; i <= 4; ++i)
        lines << marcLine({{2, QStringLiteral("99")}, {3, QStringLiteral(u"本%1").arg(i)}});
    const QString file = writeSjis(QStringLiteral("auto.txt"), lines.join(QStringLiteral("\r\n")));
    MarcImportOptions o = fromFile();
    o.numbering = MarcNumbering::FromStart;
    o.startNumber = QString();
    const auto result = run(file, o);
    ASSERT_FALSE(result.stopped);
    EXPECT_EQ(result.withoutNumber, QList<int>{1});  // number 0
    EXPECT_EQ(result.numberInUse, QList<int>{3});    // number 2, used up all the same
    EXPECT_EQ(text(1, "syomei2"), u"本2");
    EXPECT_EQ(text(2, "syomei2"), u"既存");
    EXPECT_EQ(text(3, "syomei2"), u"本4");
    EXPECT_FALSE(BookStore(*db).exists(99));

    o.startNumber = QStringLiteral("10");
    ASSERT_FALSE(run(file, o).stopped);
    // From 10 the four lines take 10 to 13. The same file goes in a second time without complaint,
    // because a book is known by its number alone.
    EXPECT_EQ(text(13, "syomei2"), u"本4");
    // One past the highest number in the catalogue, which is now 13.
    EXPECT_EQ(MarcFileImport(*db, prompter).suggestedStart(), 14);
}

// Under automatic numbering every line of a book uses up its number, written
// or not, so the numbers match labels printed in file order; a blank line is
// no book and takes none.
TEST_P(MarcImport, AutomaticNumbersFollowTheFileOrderPastRefusedLines)
{
    // Counting from 100, the lines get 100, 101, none, 102 and 103. The long one has 1491
    // full-width characters, 2982 bytes of Shift-JIS in field 28 alone, so 101 is spent but stays
    // empty.
    const QStringList lines{
        marcLine({{3, QStringLiteral(u"一")}}),
        marcLine({{3, QStringLiteral(u"長すぎる")}, {28, QString(1491, QChar(u'あ'))}}),  // over the byte limit
        QString(),
        marcLine({{3, QStringLiteral(u"三")}, {15, QStringLiteral(u"A\u0007B")}}),  // a value changed, still written
        marcLine({{3, QStringLiteral(u"四")}}),
    };
    MarcImportOptions o = fromFile();
    o.numbering = MarcNumbering::FromStart;
    o.startNumber = QStringLiteral("100");
    const auto result = run(writeSjis(QStringLiteral("auto.txt"), lines.join(QStringLiteral("\r\n"))), o);
    ASSERT_FALSE(result.stopped) << prompter.texts().join(u'\n').toStdString();
    EXPECT_EQ(text(100, "syomei2"), u"一");
    EXPECT_FALSE(BookStore(*db).exists(101));
    EXPECT_EQ(text(102, "syomei2"), u"三");
    EXPECT_EQ(text(103, "syomei2"), u"四");
    EXPECT_EQ(bookCount(), 3);
    // Only the line that is too long counts as skipped. The blank one is not a line of the review
    // at all.
    EXPECT_EQ(result.review.skipped, 1);
}

// A file that cannot be read at all changes nothing and says why.
TEST_P(MarcImport, UnreadableFileChangesNothing)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        QString message;
    };
    // The binary sample is split after \x7F because a hex escape would otherwise take in the E
    // that follows. Its length, 11, is given because it contains zero bytes.
    const std::vector<Case> cases{
        {"empty file", QByteArray(), QStringLiteral(u"「bad.txt」には図書データがありません。")},
        {"blank lines only", QByteArray("\r\n \r\n"), QStringLiteral(u"「bad.txt」には図書データがありません。")},
        {"binary", QByteArray("\x7F" "ELF\x02\x01\x00\x00\x00\x10\x20", 11), QStringLiteral(u"このファイルの文字コードは読み込めません")},
    };
    addKeeper();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The prompter lasts for the whole test, so without this the second case would find two
        // entries.
        prompter.entries.clear();
        const auto result = run(writeFile(QStringLiteral("bad.txt"), c.bytes), fromFile());
        EXPECT_TRUE(result.stopped);
        ASSERT_EQ(prompter.entries.size(), 1u);
        EXPECT_EQ(prompter.entries[0].kind, RecordingPrompter::Entry::Warn);
        EXPECT_TRUE(prompter.entries[0].text.startsWith(c.message)) << prompter.entries[0].text.toStdString();
        expectOnlyKeeper();
    }
}

// A value the book cannot take is handled on its own and listed; a line that
// cannot be a book is left out and listed; every other line is written.
TEST_P(MarcImport, ReviewListsEachProblemAndTheImportWritesTheOtherLines)
{
    struct Problem {
        int line;
        // The book's column, or an empty text when the problem concerns the whole line.
        const char *field;
        bool skipped;
    };
    struct Case {
        const char *name;
        QByteArray bytes;
        std::vector<Problem> problems;
        // Cases whose bad line is still written look at book 701 here. It stays empty when that
        // line is left out or has nothing further to show, and the expected count below relies on
        // that.
        std::function<void()> check;  // on the written book 701
    };
    auto withGood = [](const QString &bad) { return cp932::encode(QString(kGoodLine + QStringLiteral("\r\n") + bad + QStringLiteral("\r\n"))); };
    // The fallbacks differ from the CSV import: a class that cannot be used becomes 0 rather than
    // staying empty, and a bad date becomes today. Class 0 goes into the call number as three
    // digits, so with no other parts it reads 000--. The publisher is cut by bytes: 20 full-width
    // characters are 40 bytes, and the 15 that remain are 30.
    const std::vector<Case> cases{
        {"class K becomes 0", withGood(marcLine({{2, QStringLiteral("701")}, {9, QStringLiteral("K")}})), {{2, "NDC_ID", false}},
         [&] { EXPECT_EQ(book(701).value("NDC_ID").toDouble(), 0); EXPECT_EQ(text(701, "seikyu"), u"000--"); }},
        {"ISBN なし left empty", withGood(marcLine({{2, QStringLiteral("701")}, {12, QStringLiteral(u"なし")}})), {{2, "ISBN", false}},
         [&] { EXPECT_EQ(text(701, "ISBN"), QString()); }},
        {"ISBN of 9 digits left empty", withGood(marcLine({{2, QStringLiteral("701")}, {12, QStringLiteral("406123456")}})), {{2, "ISBN", false}},
         [&] { EXPECT_EQ(text(701, "ISBN"), QString()); }},
        {"price in words left empty", withGood(marcLine({{2, QStringLiteral("701")}, {21, QStringLiteral(u"千円")}})), {{2, "kakaku", false}},
         [&] { EXPECT_TRUE(book(701).value("kakaku").isNull()); }},
        {"month 13 gives today", withGood(marcLine({{0, QStringLiteral("20241345")}, {2, QStringLiteral("701")}})), {{2, "tourokubi", false}},
         [&] { EXPECT_EQ(book(701).value("tourokubi").toDate(), QDate(2026, 12, 15)); }},
        {"publisher cut at 30 bytes", withGood(marcLine({{2, QStringLiteral("701")}, {15, QString(20, QChar(u'社'))}})), {{2, "syuppansya", false}},
         [&] { EXPECT_EQ(text(701, "syuppansya"), QString(15, QChar(u'社'))); }},
        {"line over the byte limit", withGood(marcLine({{2, QStringLiteral("701")}, {28, QString(1491, QChar(u'あ'))}})), {{2, "", true}}, {}},
        {"class 12345 is no class", withGood(marcLine({{2, QStringLiteral("701")}, {9, QStringLiteral("12345")}})), {{2, "NDC_ID", false}},
         [&] { EXPECT_EQ(book(701).value("NDC_ID").toDouble(), 0); EXPECT_EQ(book(701).value("yobi1_ID").toLongLong(), 0); }},
        {"class -913 is no class", withGood(marcLine({{2, QStringLiteral("701")}, {9, QStringLiteral("-913")}})), {{2, "NDC_ID", false}},
         [&] { EXPECT_EQ(book(701).value("NDC_ID").toDouble(), 0); }},
        {"class of 23 digits is no class", withGood(marcLine({{2, QStringLiteral("701")}, {9, QStringLiteral("12345678901234567890123")}})),
         {{2, "NDC_ID", false}, {2, "biko", false}}, [&] { EXPECT_EQ(book(701).value("NDC_ID").toDouble(), 0); }},
        // A character the catalogue cannot hold costs its field one mark, not the line.
        {"character Shift-JIS lacks",
         QString(kGoodLine + QStringLiteral("\r\n") + marcLine({{2, QStringLiteral("701")}, {3, QStringLiteral(u"Caf\u00e9 \U0001F600")}})).toUtf8(),
         {{2, "syomei2", false}}, [&] { EXPECT_EQ(text(701, "syomei2"), u"Caf〓 〓"); }},
        {"control character", withGood(marcLine({{2, QStringLiteral("701")}, {15, QStringLiteral(u"A\u0007B")}})), {{2, "syuppansya", false}},
         [&] { EXPECT_EQ(text(701, "syuppansya"), u"A〓B"); }},
        {"blank lines between", cp932::encode(QString(kGoodLine + QStringLiteral("\r\n\r\n   \r\n") + marcLine({{2, QStringLiteral("701")}}))), {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Query(*db, QStringLiteral("DELETE FROM BOOK")).exec();
        MarcFileImport import(*db, prompter);
        const auto reviewed = import.review(writeFile(QStringLiteral("bad.txt"), c.bytes), fromFile());
        ASSERT_TRUE(reviewed.error.isEmpty()) << reviewed.error.toStdString();
        EXPECT_EQ(bookCount(), 0);  // the review writes nothing
        // Asserted before the loop, which uses the same index for both lists.
        ASSERT_EQ(reviewed.review.problems.size(), c.problems.size());
        for (size_t i = 0; i < c.problems.size(); ++i) {
            EXPECT_EQ(reviewed.review.problems[i].line, c.problems[i].line);
            EXPECT_EQ(reviewed.review.problems[i].field, QString::fromLatin1(c.problems[i].field));
            EXPECT_EQ(reviewed.review.problems[i].skipped, c.problems[i].skipped);
            EXPECT_FALSE(reviewed.review.problems[i].reason.isEmpty());
        }
        // A check, or a case without problems, means that both lines are written. The line over
        // the byte limit has a problem and no check, so just book 700 is expected. A new case that
        // keeps its line despite a problem needs a check to be counted rightly.
        const qint64 expected = c.check || c.problems.empty() ? 2 : 1;
        EXPECT_EQ(reviewed.review.added, expected);
        const auto written = import.apply();
        EXPECT_FALSE(written.stopped);
        EXPECT_EQ(written.review.added, expected);
        EXPECT_EQ(bookCount(), expected);
        // The good line must come through in every case, whatever happened to its neighbour.
        EXPECT_EQ(text(700, "syomei2"), u"よい本");
        if (c.check)
            c.check();
    }
}

TEST_P(MarcImport, CancelUndoesTheFileAndOplIsRefused)
{
    QStringList lines;
    for (int i = 1; i <= 250; ++i)
        lines << marcLine({{2, QString::number(i)}, {3, QStringLiteral(u"本")}});
    const QString file = writeSjis(QStringLiteral("many.txt"), lines.join(QStringLiteral("\r\n")));
    RecordingProgress progress;
    // The stop comes at step 200 of a file of 250 lines, well after the start, and still no book
    // may remain.
    progress.cancelAt = 200;
    const auto result = run(file, fromFile(), &progress);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(bookCount(), 0);
    EXPECT_EQ(progress.begins, 1);
    // The progress is closed on the cancelled way out too, once for its one begin.
    EXPECT_EQ(progress.ends, 1);
    EXPECT_EQ(prompter.texts().value(0), u"読込みを中止しました。このファイルの図書は登録していません。");

    // The message about the cancelled run is dropped, so that the count of warnings below covers
    // the refused kind alone.
    prompter.entries.clear();
    MarcImportOptions o = fromFile();
    o.kind = MarcKind::Opl;
    EXPECT_TRUE(run(file, o).stopped);
    EXPECT_EQ(bookCount(), 0);
    EXPECT_EQ(prompter.count(RecordingPrompter::Entry::Warn), 1);

    // The whole file without a cancel; the progress reached its end.
    RecordingProgress whole;
    // The same numbers 1 to 250 are free again. Any book left by the cancelled run would show here
    // as a number in use and lower the count.
    EXPECT_EQ(run(file, fromFile(), &whole).added, 250);
    EXPECT_EQ(whole.steps.back(), std::make_pair(qint64(250), qint64(250)));
}


// A book the engine refuses, past the first batch sent, undoes the whole
// file; the refusal is told once, after the transaction, never in a box that
// waits while the catalogue is held. The file is long enough for the review
// to be shared among worker threads, which must end cleanly.
TEST_P(MarcImport, ARefusedBookUndoesTheFileAndIsToldAfterTheTransaction)
{
    addKeeper();
    refuseBooksTitledNG(*db);
    QStringList lines;
    for (int i = 1; i <= 2400; ++i)
        lines << marcLine({{2, QString::number(1000 + i)}, {3, i == 1400 ? QStringLiteral("NG") : QStringLiteral("OK")}});
    const QString file = writeSjis(QStringLiteral("refused.txt"), lines.join(QStringLiteral("\r\n")));

    // Records how deep the catalogue's transaction is at the moment each message is shown. A real
    // message box would wait there for the user, so the depth then has to be 0. No question is
    // expected, and ask() simply answers No.
    struct DepthPrompter final : Prompter {
        explicit DepthPrompter(Database &d) : db(d) {}
        void inform(const QString &text) override { depths << db.transactionDepth(); shown << text; }
        void warn(const QString &text) override { depths << db.transactionDepth(); shown << text; }
        Answer ask(const QString &, AskButtons, Tone) override { return Answer::No; }
        Database &db;
        QList<int> depths;
        QStringList shown;
    } told(*db);
    // The same prompter sees both steps. The single message counted below therefore also shows
    // that review() itself raised none.
    MarcFileImport import(*db, told);
    // The review accepts the NG line as well, because only the engine refuses that title, once the
    // book is sent.
    EXPECT_EQ(import.review(file, fromFile()).added, 2400);
    const auto result = import.apply();
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.added, 0);
    ASSERT_EQ(told.shown.size(), 1);
    EXPECT_EQ(told.depths, QList<int>{0});
    EXPECT_TRUE(told.shown[0].contains(QStringLiteral(u"一冊も登録していません"))) << told.shown[0].toStdString();
    EXPECT_TRUE(told.shown[0].contains(QStringLiteral("refused"))) << told.shown[0].toStdString();
    // The 1399 good books before the refused one are gone again, and the book that was there
    // beforehand is untouched.
    expectOnlyKeeper();
}

// The review is what is written: a number another workstation took after the
// review stops the write before anything stays; a fresh review leaves that
// line out and writes the rest.
TEST_P(MarcImport, ANumberTakenAfterTheReviewWritesNothing)
{
    addKeeper();
    QStringList lines;
    for (int i = 1; i <= 1200; ++i)
        lines << marcLine({{2, QString::number(1000 + i)}, {3, QStringLiteral(u"本%1").arg(i)}});
    const QString file = writeSjis(QStringLiteral("taken.txt"), lines.join(QStringLiteral("\r\n")));
    MarcFileImport import(*db, prompter);
    ASSERT_EQ(import.review(file, fromFile()).added, 1200);

    auto other = scratch->openAnother();
    ASSERT_TRUE(BookStore(*other).insert({{QStringLiteral("BOOK_ID"), 2100}, {QStringLiteral("syomei2"), QStringLiteral(u"横入り")}}));
    const auto refused = import.apply();
    EXPECT_TRUE(refused.stopped);
    EXPECT_EQ(refused.added, 0);
    EXPECT_EQ(refused.error, catalogueChangedMessage());
    // The two are the book added at the start and the other workstation's. Not one of the 1200
    // lines was written, although 1199 had no clash. Numbers from the file belong to their books,
    // so the import cannot move on to the next free one.
    EXPECT_EQ(bookCount(), 2);

    // The same object can review again after a refused write, and apply() then goes by the newer
    // review.
    const auto again = import.review(file, fromFile());
    EXPECT_EQ(again.added, 1199);
    EXPECT_EQ(again.numberInUse, QList<int>{1100});
    const auto written = import.apply();
    ASSERT_FALSE(written.stopped) << written.error.toStdString();
    EXPECT_EQ(written.added, 1199);
    // 1199 written books, the one added at the start and the other workstation's make 1201.
    EXPECT_EQ(bookCount(), 1201);
    EXPECT_EQ(text(2100, "syomei2"), u"横入り");
    EXPECT_EQ(text(2200, "syomei2"), u"本1200");
}

SORAMIRU_ON_BOTH_ENGINES(MarcImport);
