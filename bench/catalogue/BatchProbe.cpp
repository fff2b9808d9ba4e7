// Figures of the book batch work: a range deletion of 10,000 books with their
// loans (30,000 register rows, 1,000 of them open) inside a catalogue of
// 20,000, and 1,000 discard scans typed into TFBook_WK6 as a reader types
// them. Local SQLite, and the PostgreSQL server named by SORAMIRU_TEST_PG
// ("host:port:user:database", password from PGPASSFILE) when it is set.
// Prints milliseconds.

#include "catalogue/batch/BookBatch.h"
#include "catalogue/batch/TFBook_WK6.h"
#include "core/db/Query.h"
#include "core/db/Transaction.h"
#include "core/schema/MakeTable.h"
#include "core/startup/TDM.h"
#include "core/ui/Prompter.h"
#include "core/widgets/RunContext.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

using namespace soramiru;

namespace {

constexpr int kCatalogue = 20000;
// Both ends count: 15000 - 5001 + 1 = 10,000. The range has to stay inside 1..kCatalogue, or fewer
// books than that are there to delete.
constexpr int kRangeFrom = 5001, kRangeTo = 15000;  // 10,000 books
constexpr int kLoansPerBook = 3;
constexpr int kPatrons = 300;
constexpr int kScans = 1000;

// Answers every question with yes at once, so no step waits for a person. Warnings are only
// counted; scanFigures prints that count as the scans not found.
struct YesPrompter : Prompter {
    void inform(const QString &) override {}
    void warn(const QString &) override { ++warnings; }
    Answer ask(const QString &, AskButtons, Tone) override { return Answer::Yes; }
    int warnings = 0;
};

// One stream shared by all the figures, made on first use. Its text may stay buffered until runAll
// flushes it.
QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

double ms(const QElapsedTimer &t)
{
    // Taken from nanoseconds to keep the fractions a single scan needs: 1,500,000 ns gives 1.5.
    return t.nsecsElapsed() / 1e6;
}

// Books 1..kCatalogue, kLoansPerBook loans each, every tenth book's last loan open.
void fill(Database &db)
{
    Transaction tx(db);
    Query book(db, QStringLiteral("INSERT INTO BOOK (BOOK_ID, syomei2, HKN_ID, haikiF, kintaiF) VALUES (:PM1, :PM2, 1, :PM3, FALSE)"));
    // PM3 stands twice, so the loan date and the due date get the same day.
    Query loan(db, QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashidashibi, henkyakuyotei, kashidashiF, henkyakubi) "
                                  "VALUES (:PM1, :PM2, '30101', :PM3, :PM3, :PM4, :PM5)"));
    Query patron(db, QStringLiteral("INSERT INTO name (NAME_ID, seito_No, NAME, mihenkyakuSU) VALUES (:PM1, '30101', :PM2, 0)"));
    // The precision pads with zeros, 7 to "000007". The loans below must format NAME_ID the same
    // way, or the count of open loans finds no match.
    for (int p = 1; p <= kPatrons; ++p)
        patron.bind(QStringLiteral("PM1"), QString::asprintf("%.6d", p)).bind(QStringLiteral("PM2"), QStringLiteral("利用者%1").arg(p)).exec();
    for (int id = 1; id <= kCatalogue; ++id) {
        book.bind(QStringLiteral("PM1"), id).bind(QStringLiteral("PM2"), QStringLiteral("本%1").arg(id)).bind(QStringLiteral("PM3"), id % 2 == 0).exec();
        for (int l = 0; l < kLoansPerBook; ++l) {
            // Book 10 has its loan l = 2 open; books 1 to 9 have none. That makes 2,000 open loans
            // in the catalogue, 1,000 of them in the deletion range.
            const bool open = id % 10 == 0 && l == kLoansPerBook - 1;
            // Patrons stay within 1..kPatrons and differ within a book: book 43 gives 301 % 300 +
            // 1 = 2, then 3 and 4.
            loan.bind(QStringLiteral("PM1"), id)
                .bind(QStringLiteral("PM2"), QString::asprintf("%.6d", (id * 7 + l) % kPatrons + 1))
                .bind(QStringLiteral("PM3"), QStringLiteral("2026-11-01"))
                .bind(QStringLiteral("PM4"), open ? QStringLiteral("1") : QString())
                .bind(QStringLiteral("PM5"), open ? QVariant() : QVariant(QStringLiteral("2026-11-15")))
                .exec();
        }
    }
    // Patrons went in with a count of 0, so this has to run after the loans are in the register.
    db.exec(QStringLiteral("UPDATE name SET mihenkyakuSU = (SELECT COUNT(*) FROM kashibo k WHERE k.NAME_ID = name.NAME_ID AND k.kashidashiF = '1')"));
    tx.commit();
}

// Times the plan and the execution apart, over the same range and flag, and prints the open loans
// counted beside those closed so that the two can be compared.
void deletionFigures(Database &db, bool discardedOnly)
{
    YesPrompter prompter;
    batch::RangeDeletion deletion(db, prompter);
    QElapsedTimer t;
    t.start();
    const batch::DeletionPlan p = deletion.plan(kRangeFrom, kRangeTo, discardedOnly);
    const double planMs = ms(t);
    t.restart();
    const batch::DeletionResult r = deletion.execute(kRangeFrom, kRangeTo, discardedOnly);
    const double runMs = ms(t);
    out() << "  range deletion" << (discardedOnly ? " (discarded only)" : "") << ": " << r.books
          << " books, " << r.loansClosed << " open loans closed (" << p.openLoans << " counted): count and question " << qRound(planMs)
          << " ms, deletion in one transaction " << qRound(runMs) << " ms\n";
}

void scanFigures(TDM &dm)
{
    YesPrompter prompter;
    // Declared before the window, so it is destroyed after it.
    RunContext run{dm, prompter, nullptr, nullptr, nullptr, {}, {}, {}};
    TFBook_WK6 window(run, TFBook_WK6::Panel::Discard);
    window.show();
    QApplication::setActiveWindow(&window);
    QLineEdit *edit = window.numberEdit();
    std::vector<double> each;
    each.reserve(kScans);
    QElapsedTimer all;
    all.start();
    // 37 shares no factor with 20,000, so the 1,000 scans name 1,000 different books: 1, 38, 75
    // and so on, wrapping at i = 541 to book 18.
    for (int i = 0; i < kScans; ++i) {
        // Spread over the catalogue, as labels come off the shelf.
        const QString code = QString::asprintf("%.7d", (i * 37) % kCatalogue + 1) + u'\r';
        QElapsedTimer t;
        t.start();
        for (const QChar ch : code) {
            // A digit travels as the event's text with no key code; the closing carriage return
            // becomes the Return key with no text.
            const int key = ch == u'\r' ? Qt::Key_Return : 0;
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, ch == u'\r' ? QString() : QString(ch));
            QApplication::sendEvent(edit, &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, ch == u'\r' ? QString() : QString(ch));
            QApplication::sendEvent(edit, &release);
        }
        // Runs the work the scan left queued, such as repaints, so that it counts in this scan's
        // time and not in the next one's.
        QCoreApplication::processEvents();
        each.push_back(ms(t));
    }
    const double total = ms(all);
    // The median and percentile are read by position, [500] and [950] of 1,000, so the times must
    // be in order. The total is taken before the sort.
    std::sort(each.begin(), each.end());
    const qint64 discarded = Query(dm.data(), QStringLiteral("SELECT COUNT(*) FROM BOOK WHERE haiki_date IS NOT NULL")).scalar().toLongLong();
    out() << "  TFBook_WK6, " << kScans << " scans typed (7 digits + Enter): total " << qRound(total) << " ms, per scan median "
          << QString::number(each[each.size() / 2], 'f', 2) << " ms, 95th percentile "
          << QString::number(each[each.size() * 95 / 100], 'f', 2) << " ms, slowest " << QString::number(each.back(), 'f', 2)
          << " ms; " << discarded << " books discarded, " << prompter.warnings << " not found\n";
}

// The scans come before the deletion because they need the whole catalogue: afterwards, codes from
// 5001 to 15000 would name deleted books.
void runAll(TDM &dm, const QString &engine)
{
    out() << engine << '\n';
    QElapsedTimer t;
    t.start();
    fill(dm.data());
    out() << "  set-up: " << kCatalogue << " books, " << kCatalogue * kLoansPerBook << " loan rows in " << qRound(ms(t)) << " ms\n";
    scanFigures(dm);
    deletionFigures(dm.data(), false);
    out().flush();
}

}  // namespace

int main(int argc, char **argv)
{
    // Must be set before the application object is made, which picks its platform then. A value
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    YesPrompter prompter;
    {
        // Declared before dm, so the folder is removed only after dm is gone.
        QTemporaryDir dir;
        TDM dm;
        dm.setData(Database::openSqlite(QDir(dir.path()).filePath(TDM::dataFileName()), QStringLiteral("AAA")));
        MakeTable(prompter).createAndConvertDataTables(dm.data());
        runAll(dm, QStringLiteral("SQLite (local file)"));
    }
    const QStringList pg = qEnvironmentVariable("SORAMIRU_TEST_PG").split(u':');
    // An unset variable splits into one empty part, so the server run is skipped, as it is for any
    // value without exactly four parts.
    if (pg.size() == 4) {
        ServerSettings server;
        server.host = pg[0];
        server.port = pg[1].toInt();
        server.user = pg[2];
        server.database = pg[3];
        TDM dm;
        dm.setData(Database::openPostgres(server, QStringLiteral("AAA")));
        // Clears what an interrupted run may have left, since creating a schema that exists fails.
        dm.data().exec(QStringLiteral("DROP SCHEMA IF EXISTS batch_probe CASCADE"));
        dm.data().exec(QStringLiteral("CREATE SCHEMA batch_probe"));
        // Table names in the probe carry no schema, so this must come before the tables are made.
        // It holds for this connection only.
        dm.data().exec(QStringLiteral("SET search_path TO batch_probe"));
        MakeTable(prompter).createAndConvertDataTables(dm.data());
        runAll(dm, QStringLiteral("PostgreSQL (") + pg[0] + u':' + pg[1] + u')');
        dm.data().exec(QStringLiteral("DROP SCHEMA batch_probe CASCADE"));
    }
    return 0;
}
