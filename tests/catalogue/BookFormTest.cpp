/*
 * Drives the registration form without its window, on both database engines, and checks each step
 * three ways: through the form's own values, the stored rows and the texts the prompter recorded.
 * SetUp builds one form on the fixture's database, settings and lookups, and the tests that use it
 * call activate with a fixed date first. A question is answered from answers queued in the
 * prompter before the call that asks it. Some tests open a second connection to the same scratch
 * database to play another workstation; HeldWrite brings the two connections together at a known
 * moment, with no sleeping.
 */
#include "CatalogueFixture.h"

#include "catalogue/BookForm.h"
#include "core/db/Query.h"
#include "core/db/Transaction.h"
#include "core/startup/HeadRow.h"

#include <QSqlDriver>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace soramiru;
using namespace soramiru::catalogue;
using namespace soramiru::test;

namespace {

// Passed to activate as the current day, so the default registration date can be compared exactly
// whatever the clock says.
const QDate kToday(2026, 12, 15);

// Owns the form; what the form works on belongs to the fixture, which sets the order of SetUp and
// TearDown below.
class BookFormTest : public CatalogueFixture {
protected:
    void SetUp() override
    {
        CatalogueFixture::SetUp();
        // A skip in the base SetUp returns from that function alone; without this check the form
        // would be built on a database that may not have been opened.
        if (IsSkipped())
            return;
        form = std::make_unique<BookForm>(*db, *settings, prompter, lookups.get());
    }
    void TearDown() override
    {
        // The form goes before the database and settings it was built on.
        form.reset();
        CatalogueFixture::TearDown();
    }
    // With no record on screen this gives -1, which no expected number equals, so a comparison
    // fails instead of reading an empty optional.
    qint64 id() const { return form->currentId().value_or(-1); }
    std::unique_ptr<BookForm> form;
};

// Checks the mode table alone. Correction can be cancelled and navigated; New offers neither, and
// is left by saving or removing the book.
TEST_P(BookFormTest, ModesEnableTheirButtons)
{
    const ModeState browse = stateFor(BookMode::Browse), correct = stateFor(BookMode::Correction),
                    added = stateFor(BookMode::New);
    EXPECT_TRUE(browse.modeButtons && browse.navigation && !browse.save && !browse.panel && !browse.remove);
    EXPECT_TRUE(!correct.modeButtons && correct.save && correct.cancel && correct.navigation && correct.panel);
    EXPECT_TRUE(!added.modeButtons && added.save && !added.cancel && added.remove && !added.navigation && added.panel);
}

// The next number is the highest plus one, gaps left alone: 1 on an empty catalogue, and 6 once
// books 1 and 5 exist.
TEST_P(BookFormTest, NewRegistrationOnAnEmptyCatalogueAndAfterTheLastBook)
{
    form->activate(kToday);
    EXPECT_FALSE(form->hasRecord());
    form->newRecord();
    EXPECT_EQ(id(), 1);
    EXPECT_EQ(form->mode(), BookMode::New);
    EXPECT_EQ(form->value("tourokubi").toDate(), kToday);
    ASSERT_TRUE(form->save());

    // Book 5 differs from book 1 in every carried code, and has an NDC_ID that must not be
    // carried.
    addBooks(5, 5, {{"HKN_ID", 3}, {"ZAIGEN_ID", 4}, {"UKEIRE_ID", 2}, {"NDC_ID", 913}, {"tourokubi", QDate(2020, 4, 1)}});
    form->first();
    form->correct();
    form->setValue("tourokubi", QDate(2026, 4, 2));
    ASSERT_TRUE(form->save());  // the saved date is remembered
    form->newRecord();
    EXPECT_EQ(id(), 6);
    // The date is the one last saved, on book 1, and neither book 5's 2020 date nor kToday.
    EXPECT_EQ(form->value("tourokubi").toDate(), QDate(2026, 4, 2));
    // Book 1 was on screen, yet the codes 3, 4 and 2 are those of book 5, the last in the
    // catalogue.
    EXPECT_EQ(form->value("HKN_ID").toInt(), 3);
    EXPECT_EQ(form->value("ZAIGEN_ID").toInt(), 4);
    EXPECT_EQ(form->value("UKEIRE_ID").toInt(), 2);
    EXPECT_TRUE(form->value("NDC_ID").isNull());
    EXPECT_TRUE(form->store().exists(6));  // posted at once
}

TEST_P(BookFormTest, ClosingRemovesOnlyAnUnsavedNewBookAndKeepsTheChoice)
{
    addBooks(1, 3);
    form->activate(kToday);
    EXPECT_EQ(id(), 3);
    form->newRecord();
    form->setLookupChoice(kRakuten);
    form->close();
    // newRecord had stored row 4 at once, so close has to delete it again.
    EXPECT_FALSE(form->store().exists(4));
    EXPECT_EQ(headrow::value(*settings, "PM8").toInt(), kRakuten);

    form->activate(kToday);
    EXPECT_EQ(form->lookupChoice(), kRakuten);
    prompter.answers = {Answer::Yes};
    ASSERT_TRUE(form->copyRecord());
    // A copy is not pending once it is written, which is why the next close leaves it in place.
    EXPECT_FALSE(form->pendingNew());
    form->close();
    EXPECT_TRUE(form->store().exists(4));
    // Number 4 became free when the new book was removed, so the copy of book 3 takes it, title
    // included.
    EXPECT_EQ(form->store().read(4)->value("syomei2").toString(), u"本3");
}

TEST_P(BookFormTest, CopyAsksAndCopiesEveryFieldButTheLoanMarks)
{
    addBooks(1, 1, {{"ISBN", "978406512345"}, {"haikiF", true}, {"kashidashiF", true}, {"kakaku", 1200},
                    {"tourokubi", QDate(2019, 5, 1)}});
    form->activate(kToday);
    prompter.answers = {Answer::No};
    EXPECT_FALSE(form->copyRecord());
    // The question comes before the insert: after No there is still one row.
    EXPECT_EQ(form->store().count(), 1);
    prompter.answers = {Answer::Yes};
    ASSERT_TRUE(form->copyRecord());
    EXPECT_EQ(prompter.texts().last(), msg::kCopyQuestion);
    EXPECT_EQ(id(), 2);
    EXPECT_EQ(form->mode(), BookMode::Copy);
    EXPECT_EQ(form->text("ISBN"), "978406512345");
    EXPECT_TRUE(form->value("haikiF").toBool());
    // The loan belongs to the original volume, so its mark is cleared in the copy while haikiF
    // goes along.
    EXPECT_FALSE(form->value("kashidashiF").toBool());
    EXPECT_DOUBLE_EQ(form->value("kakaku").toDouble(), 1200);
    EXPECT_EQ(form->value("tourokubi").toDate(), QDate(2019, 5, 1));
}

TEST_P(BookFormTest, NavigatorMovesByKeyAndKeepsCorrectionOnceUsed)
{
    addBooks(10, 12);
    // The gap from 13 to 19 shows that a move goes to the nearest existing number, not to the
    // number minus one.
    addBooks(20, 20);
    form->activate(kToday);
    EXPECT_EQ(id(), 20);
    form->prior();
    EXPECT_EQ(id(), 12);
    form->first();
    EXPECT_EQ(id(), 10);
    // At the first book a move back reports false and leaves the record where it is.
    EXPECT_FALSE(form->prior());
    EXPECT_EQ(id(), 10);
    form->correct();
    form->setValue("syomei2", "直した");
    form->next();  // the change is posted by the move; correction stays
    EXPECT_EQ(id(), 11);
    EXPECT_EQ(form->mode(), BookMode::Correction);
    EXPECT_EQ(form->store().read(10)->value("syomei2").toString(), u"直した");
    form->setValue("syomei2", "やめた");
    form->cancel();
    // Cancel goes back to the stored title of book 11; the change to book 10 was already posted by
    // the move and is not undone.
    EXPECT_EQ(form->text("syomei2"), u"本11");
    EXPECT_EQ(form->mode(), BookMode::Browse);
    form->correct();
    form->last();
    EXPECT_EQ(form->mode(), BookMode::Correction);  // correction used since activation

    // The filter stays in force for the navigator.
    BookListFilter f;
    // Book 10 was renamed above and book 20 does not start with this prefix, so 11 and 12 remain
    // and last() stops at 12 instead of 20.
    f.prefix = "本1";
    form->setFilter(f);
    form->setFilterOn(true);
    form->last();
    EXPECT_EQ(id(), 12);
    EXPECT_EQ(form->filteredCount(), 2);  // 本11, 本12
}

TEST_P(BookFormTest, EditOfABookDeletedElsewhereIsRefusedAndKeepsTheTyping)
{
    addBooks(1, 3);
    form->activate(kToday);
    form->correct();
    form->setValue("syomei2", "書きかけ");
    // The temporary connection deletes book 3, the one being corrected, and is gone before save
    // runs.
    BookStore(*scratch->openAnother()).remove(3);
    EXPECT_FALSE(form->save());
    EXPECT_EQ(prompter.texts(), QStringList{msg::kBookGone});
    EXPECT_EQ(form->text("syomei2"), u"書きかけ");
    EXPECT_EQ(form->mode(), BookMode::Correction);
    // The refused save must not bring the deleted row back as an insert.
    EXPECT_FALSE(form->store().exists(3));
}

TEST_P(BookFormTest, CorrectionKeySavesTheTypingFirst)
{
    addBooks(1, 3);
    form->activate(kToday);
    form->correct();
    form->setValue("syomei2", "訂正した書名");
    // Pressed while already correcting: the typing is saved first, then correction goes on with
    // the stored row.
    form->correct();
    EXPECT_EQ(form->store().read(3)->value("syomei2").toString(), u"訂正した書名");
    EXPECT_EQ(form->mode(), BookMode::Correction);

    // A new book: saved as by F4, so closing keeps it.
    form->newRecord();
    ASSERT_EQ(id(), 4);
    form->setValue("syomei2", "新しい本");
    form->correct();
    EXPECT_EQ(form->mode(), BookMode::Correction);
    // With the pending mark gone, the new book is an ordinary one to close.
    EXPECT_FALSE(form->pendingNew());
    EXPECT_EQ(form->store().read(4)->value("syomei2").toString(), u"新しい本");

    // Refused like F4 (a taken number): nothing re-read, the typing stays.
    form->setValue("syomei2", "まだ途中");
    // Number 1 belongs to another book, so the save inside correct() is refused as a whole and the
    // title typed with it stays unposted.
    form->setValue("BOOK_ID", 1);
    form->correct();
    EXPECT_EQ(prompter.texts(), QStringList{msg::kNumberTaken});
    EXPECT_EQ(form->text("syomei2"), u"まだ途中");
    // The current id is the key of the stored row, not the number typed over it.
    EXPECT_EQ(id(), 4);
    form->close();
    EXPECT_TRUE(form->store().exists(4));
}

TEST_P(BookFormTest, ClosingRemovesTheRenumberedNewBookAndNoOther)
{
    // Numbers 51 to 55 stay free, while the next automatic number is 101.
    addBooks(1, 50);
    addBooks(56, 100);
    form->activate(kToday);
    form->newRecord();
    ASSERT_EQ(id(), 101);
    // Moves the pending row from 101 to 55, which frees 101 for the other workstation below.
    EXPECT_TRUE(form->bookNumberLeave("55"));  // 55 was free: a pre-printed label
    ASSERT_EQ(id(), 55);
    {
        auto other = scratch->openAnother();
        ASSERT_TRUE(BookStore(*other).insert({{"BOOK_ID", 101}, {"syomei2", "他の端末の本"}}));
    }
    // Close has to delete by the present number, 55; using the number first given would remove the
    // other workstation's book.
    form->close();
    EXPECT_FALSE(form->store().exists(55));
    ASSERT_TRUE(form->store().exists(101));
    EXPECT_EQ(form->store().read(101)->value("syomei2").toString(), u"他の端末の本");

    // A pending book another workstation changed is no longer this window's own.
    form->activate(kToday);
    form->newRecord();
    ASSERT_EQ(id(), 102);
    // The row now differs from what this form wrote, so close leaves it although it was never
    // saved here.
    BookStore(*scratch->openAnother()).update(102, {{"syomei2", "他の端末が入力"}});
    form->close();
    EXPECT_TRUE(form->store().exists(102));
}

// Another workstation's write, held open until this window's connection is
// seen waiting for it: on SQLite through the connection's busy handler, on
// the server by the lock the connection waits for.
class HeldWrite {
public:
    // Build it before the waiter's connection is used for the insert: it installs the busy
    // handler, or asks for the server process id, through that connection.
    explicit HeldWrite(Database &waiter)
    {
        if (waiter.dialect().isSQLite()) {
            // The driver's handle is a QVariant holding a sqlite3 pointer, so its data is the
            // address of that pointer.
            sqlite_ = *static_cast<sqlite3 **>(waiter.handle().driver()->handle().data());
            // SQLite keeps one busy handler per connection, so this takes the place of the timeout
            // until the destructor sets it again.
            sqlite3_busy_handler(sqlite_, &HeldWrite::busy, this);
        } else {
            waiterPid_ = Query(waiter, QStringLiteral("SELECT pg_backend_pid()")).scalar().toLongLong();
        }
    }
    ~HeldWrite()
    {
        // Harmless after an earlier release, since it only sets the flag again.
        released();
        // Takes out the handler, which carries a pointer to this object.
        if (sqlite_)
            sqlite3_busy_timeout(sqlite_, 15000);  // as Database opens it
    }
    // In the holder's thread, its transaction open: true once the waiter waits for it.
    bool waitUntilWaited(Database &holder)
    {
        // Bounds the wait, so an insert that does not wait ends in false and not in a hanging
        // test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        if (sqlite_) {
            // The predicate also covers a waiter that set waiting_ before this thread got here.
            std::unique_lock lock(mutex_);
            return wake_.wait_until(lock, deadline, [this] { return waiting_; });
        }
        // Asks from inside the open transaction whether this very connection is among those
        // blocking the waiter. The count turns positive once the waiter's insert hangs on the
        // uncommitted number.
        Query blocked(holder, QStringLiteral("SELECT COUNT(*) FROM unnest(pg_blocking_pids(:PM1)) AS b(pid) "
                                             "WHERE b.pid = pg_backend_pid()"));
        while (std::chrono::steady_clock::now() < deadline) {
            blocked.bind(QStringLiteral("PM1"), waiterPid_);
            if (blocked.scalar().toInt() > 0)
                return true;
            std::this_thread::yield();
        }
        return false;
    }
    // After the holder committed: the waiter's lock is free.
    void released()
    {
        {
            // Set under the mutex, so busy() cannot test the flag and then fall asleep past the
            // notification.
            const std::lock_guard lock(mutex_);
            released_ = true;
        }
        wake_.notify_all();
    }

private:
    // SQLite calls this on the waiter's thread when it meets the lock. Returning 1 makes it try
    // again; 0 lets the statement fail as busy. If it is called again after the release, the wait
    // ends at once.
    static int busy(void *self, int)
    {
        auto *h = static_cast<HeldWrite *>(self);
        std::unique_lock lock(h->mutex_);
        h->waiting_ = true;
        h->wake_.notify_all();
        return h->wake_.wait_for(lock, std::chrono::seconds(30), [h] { return h->released_; }) ? 1 : 0;
    }

    sqlite3 *sqlite_ = nullptr;
    qint64 waiterPid_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool waiting_ = false;
    bool released_ = false;
};

// F2 and 複写登録 while another workstation registers a book: the number it
// takes is still uncommitted when this window inserts (its insert waits
// for the other's), and is not adopted.
TEST_P(BookFormTest, NewNumberTakenMeanwhileIsSkipped)
{
    addBooks(1, 3);
    for (const bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "copy" : "new");
        form->activate(kToday);
        // The first round takes 4 and the second 5, because the unsaved book 5 of the first round
        // is removed by its close.
        const qint64 taken = form->store().nextNumber();
        HeldWrite held(*db);
        std::atomic<bool> ready{false}, waited{false}, failed{false};
        std::thread other([&] {
            // An exception leaving a thread's function would end the whole program, so it is
            // turned into a flag.
            try {
                auto second = scratch->openAnother();
                Transaction tx(*second);
                // Uncommitted, this row is invisible to the form, which therefore picks the same
                // number and runs into it.
                if (!BookStore(*second).insert({{"BOOK_ID", taken}, {"syomei2", "他の端末の本"}}))
                    failed = true;
                ready = true;
                ready.notify_all();
                waited = held.waitUntilWaited(*second);
                tx.commit();
            } catch (const std::exception &) {
                failed = true;
                // Needed on this path too, or the main thread would wait for ready for ever.
                ready = true;
                ready.notify_all();
            }
            held.released();
        });
        // Blocks until ready turns true, so the form inserts only after the other row is in place.
        ready.wait(false);
        if (copy) {
            prompter.answers = {Answer::Yes};
            EXPECT_NO_THROW(form->copyRecord());
        } else {
            EXPECT_NO_THROW(form->newRecord());
        }
        // Joined before the first ASSERT, which returns from the test and would destroy a running
        // thread.
        other.join();
        ASSERT_FALSE(failed);
        EXPECT_TRUE(waited) << "this window's insert never waited for the other's";
        EXPECT_EQ(id(), taken + 1);
        form->close();
        ASSERT_TRUE(form->store().exists(taken));
        EXPECT_EQ(form->store().read(taken)->value("syomei2").toString(), u"他の端末の本");
        EXPECT_EQ(form->store().exists(taken + 1), copy);  // a copy is kept, a new book unsaved is not
    }
}

TEST_P(BookFormTest, BookNumberRules)
{
    addBooks(1, 2);
    form->activate(kToday);
    form->correct();
    form->setValue("syomei2", "書きかけ");
    // Ten digits are one too many; the typed title is dropped along with the message.
    form->bookNumberEnter("1234567890");
    EXPECT_EQ(prompter.texts(), QStringList{msg::kNumberUnusable});
    EXPECT_EQ(form->text("syomei2"), u"本2");  // unposted changes discarded
    EXPECT_FALSE(form->bookNumberLeave(""));
    EXPECT_FALSE(form->bookNumberLeave("12a"));
    EXPECT_FALSE(form->bookNumberLeave("1"));
    // The first text came from entering the number; the rest answer the three refusals in order:
    // empty, with a letter, taken.
    EXPECT_EQ(prompter.texts().mid(1), (QStringList{msg::kNumberMissing, msg::kNumberUnusable, msg::kNumberTaken}));
    EXPECT_TRUE(form->store().exists(2));
    // A free number, e.g. a label printed beforehand.
    EXPECT_TRUE(form->bookNumberLeave("0000777"));
    EXPECT_EQ(id(), 777);
    // The row is moved, not copied: leading zeros fall away, 0000777 becomes 777, and number 2 is
    // free.
    EXPECT_FALSE(form->store().exists(2));
}

TEST_P(BookFormTest, NumberSearchFromADuplicateNumberSaysOnlyThat)
{
    addBooks(1, 3);
    form->activate(kToday);
    form->correct();
    form->setValue("BOOK_ID", 2);  // typed, not yet left
    // The pending number has to be posted before the search can leave the record. It is refused,
    // so the search for 1 is not begun.
    EXPECT_FALSE(form->numberSearch("1"));  // the input is kept
    EXPECT_EQ(prompter.texts(), QStringList{msg::kNumberTaken});
    EXPECT_EQ(id(), 3);
}

TEST_P(BookFormTest, ANumberOverNineDigitsIsNeverSaved)
{
    addBooks(1, 1);
    form->activate(kToday);
    form->correct();
    // Set past the input field, so save has to check the length itself; the value would still fit
    // a 32-bit integer.
    form->setValue("BOOK_ID", "1234567890");
    EXPECT_FALSE(form->save());
    EXPECT_EQ(prompter.texts(), QStringList{msg::kNumberUnusable});
    EXPECT_TRUE(form->store().exists(1));
    EXPECT_FALSE(form->store().exists(1234567890));
}

TEST_P(BookFormTest, DeleteAsksAndSaysWhenTheBookIsOnLoan)
{
    addBooks(1, 3);
    // The loan stands in kashibo alone, so the question's wording cannot rest on the mark in the
    // BOOK row.
    db->exec("INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashiF) VALUES (2, '000001', '1')");
    form->activate(kToday);
    form->correct();
    EXPECT_TRUE(form->removeRecord() == false);  // default answer No
    EXPECT_EQ(prompter.texts().last(), msg::kDelete);
    form->prior();
    prompter.answers = {Answer::Yes};
    ASSERT_TRUE(form->removeRecord());
    EXPECT_EQ(prompter.texts().last(), msg::kDeleteOnLoan);
    EXPECT_FALSE(form->store().exists(2));
    // After a deletion the form moves on to the following book.
    EXPECT_EQ(id(), 3);
    EXPECT_EQ(form->mode(), BookMode::Browse);
}

TEST_P(BookFormTest, IsbnEntryStoresTwelveDigitsAndRunsTheChosenLookups)
{
    serveAbc();
    serveRakuten();
    form->activate(kToday);
    form->newRecord();
    form->setValue("syomei1", "自分で入れたシリーズ");
    form->setLookupChoice(kNdlThenRakuten);
    EXPECT_TRUE(form->isbnEnter("978-4-06-512345-4"));
    // Stored before any save, and without the last of the thirteen digits; the lookup gets all
    // thirteen.
    EXPECT_EQ(form->store().read(1)->value("ISBN").toString(), "978406512345");
    EXPECT_EQ(form->lastLookupDigits(), "9784065123454");
    EXPECT_EQ(form->text("syomei2").trimmed(), u"ABC");  // NDL first, not Rakuten's title
    EXPECT_EQ(form->text("syomei1"), u"自分で入れたシリーズ");  // typed text never overwritten
    EXPECT_EQ(form->text("URL"), u"https://books.rakuten.co.jp/rb/17654321/");  // filled by Rakuten
    EXPECT_TRUE(form->urlVisible());
    ASSERT_TRUE(form->save());
    EXPECT_EQ(form->store().read(1)->value("syomei2").toString().trimmed(), u"ABC");
}

TEST_P(BookFormTest, IsbnDigitCounts)
{
    form->activate(kToday);
    form->newRecord();
    form->setLookupChoice(kNdl);
    // Nothing served: the lookup fails with its message, the ISBN is kept.
    EXPECT_TRUE(form->isbnEnter("4-06-987650-2"));
    // Ten digits get 978 in front for the lookup, and the stored form again drops the last digit.
    EXPECT_EQ(form->lastLookupDigits(), "9784069876502");
    EXPECT_EQ(form->store().read(1)->value("ISBN").toString(), "978406987650");
    EXPECT_FALSE(prompter.entries.empty());
    EXPECT_TRUE(form->isbnEnter("97840698765021"));  // 14 digits: nothing stored
    EXPECT_TRUE(form->isbnEnter("abc"));
    EXPECT_EQ(form->store().read(1)->value("ISBN").toString(), "978406987650");
}

TEST_P(BookFormTest, NumberSearchByNumberBarcodeAndIsbn)
{
    addBooks(1, 3);
    // Twelve digits, as the form stores them, so the thirteen of a barcode must be shortened to
    // match.
    form->store().update(2, {{"ISBN", "978406512345"}});
    form->activate(kToday);
    // The cases run in order on one form. A failed search stays on the record before it: the
    // unregistered ISBN expects 2, where the case above it ended.
    struct Case {
        const char *input;
        qint64 expectId;
        QString message;
        bool cleared;
    } cases[] = {
        {"1", 1, {}, true},
        {"0000000000003", 3, {}, true},         // book-number barcode: last 7 digits
        {"9784065123454", 2, {}, true},         // ISBN barcode through the ISBN index
        {"9784000000000", 2, msg::kIsbnNotRegistered, false},
        {"9791000000001", 1, {}, true},         // 9791…: a number barcode, last 7 digits
        {"42", 1, msg::kNoSuchBook, true},
        {"", 1, msg::kSearchEmpty, true},
        {"abc", 1, msg::kNoSuchBook, true},
    };
    for (const Case &c : cases) {
        prompter.entries.clear();
        EXPECT_EQ(form->numberSearch(c.input), c.cleared) << c.input;
        EXPECT_EQ(id(), c.expectId) << c.input;
        EXPECT_EQ(prompter.texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message}) << c.input;
    }
}

TEST_P(BookFormTest, ListFilterFromBoundValues)
{
    addBooks(1, 1, {{"syomei2", "100%の本"}, {"kintaiF", true}, {"NDC_ID", 913}, {"yobi1_ID", 9}});
    addBooks(2, 2, {{"syomei2", "1000の本"}, {"haikiF", true}});
    // If the percent sign acted as a wildcard, book 2 would match as well; taken literally it
    // matches book 1 by title and book 3 by syomei3.
    addBooks(3, 3, {{"syomei2", "ちがう"}, {"syomei3", "100%の副題"}, {"HKN_ID", 2}});
    form->activate(kToday);
    struct Case {
        BookListFilter filter;
        qint64 count;
    };
    BookListFilter percent;
    percent.prefix = "100%";
    BookListFilter underscore;
    // As a wildcard this would match titles beginning 100; literally it matches none.
    underscore.prefix = "10_";
    BookListFilter kintai;
    kintai.choice = 1;
    BookListFilter current;
    current.choice = 3;
    BookListFilter ndcAndColour;
    ndcAndColour.ndc = 913;
    ndcAndColour.colour = 9;
    BookListFilter hkn;
    hkn.hkn = 2;
    // The prefix alone fits all three books; together with the HKN_ID only book 3 is left, so the
    // conditions are joined by AND.
    hkn.prefix = "100";
    const Case cases[] = {{{}, 3}, {percent, 2}, {underscore, 0}, {kintai, 1}, {current, 2}, {ndcAndColour, 1}, {hkn, 1}};
    for (const Case &c : cases) {
        form->setFilter(c.filter);
        EXPECT_EQ(form->filteredCount(), c.count) << c.filter.prefix.toStdString();
    }
    // Clears the flag on book 2, which brings the count of books not discarded from 2 to 3.
    form->toggleFlag(2, "haikiF");
    form->setFilter(current);
    EXPECT_EQ(form->filteredCount(), 3);
}

SORAMIRU_ON_BOTH_ENGINES(BookFormTest);

}  // namespace
