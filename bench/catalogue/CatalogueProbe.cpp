// Figures of the registration window over 100,000 books: opening,
// "新規登録 F2", "書　込 F4", a navigator step, a list-filter change, and the
// memory the open window adds. Prints milliseconds and megabytes.
//
//   soramiru_catalogue_probe [books] [postgres]
//
// With "postgres" the data lives in a schema of its own on the server named
// by SORAMIRU_TEST_PG (host:port:user:database), dropped afterwards.

#include "../QuietPrompter.h"
#include "catalogue/TFBOOK.h"
#include "catalogue/pages/BookListPage.h"
#include "controls/grid/TLibXGrid.h"
#include "core/db/Query.h"
#include "core/db/Transaction.h"
#include "core/schema/MakeTable.h"
#include "core/startup/TDM.h"
#include "core/ui/Prompter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

using namespace soramiru;

namespace {

// Takes the figure from a line such as "VmRSS:  204800 kB": cutting the six characters of the tag
// and reading the first number gives 204800 / 1024 = 200 MB. Gives 0 where the file or the line is
// missing, as on systems without /proc.
double rssMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// The event queue is emptied before the clock is read, so repaints and other posted work count
// with the call that caused them.
double timed(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    QCoreApplication::processEvents();
    return t.nsecsElapsed() / 1e6;
}

// A button of the window by its caption, the shown one first.
QPushButton *button(QWidget *window, const QString &caption)
{
    QPushButton *hidden = nullptr;
    for (QPushButton *b : window->findChildren<QPushButton *>())
        if (b->accessibleName() == caption) {
            if (b->isVisible())
                return b;
            // Kept as the fallback, the first match only. Null comes back when no caption fits;
            // main clicks the result directly, so its captions must match the window's accessible
            // names exactly.
            if (!hidden)
                hidden = b;
        }
    return hidden;
}

// Matches the accessible name exactly and gives null when none fits; the caller uses the result
// unchecked.
QLineEdit *input(QWidget *window, const QString &accessibleName)
{
    for (QLineEdit *e : window->findChildren<QLineEdit *>())
        if (e->accessibleName() == accessibleName)
            return e;
    return nullptr;
}

// Takes its own copy, so sorting leaves the caller's list in the order measured. The list must not
// be empty; of five values it returns the third smallest.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

// Fills a catalogue, opens the window on it, runs five rounds of registration, then shows and
// filters the list. Memory is read before the window, after opening and after the list, and the
// differences are printed at the end.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // An argument that is not a number reads as 0, and the window then opens on an empty
    // catalogue.
    const int books = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 100000;
    QTemporaryDir dir;
    bench::QuietPrompter prompter;
    TDM dm;
    const bool postgres = argc > 2 && QString::fromLatin1(argv[2]) == u"postgres";
    // The process number keeps two runs on one server apart, as in bench_catalogue_4711. The same
    // name is needed again for the drop at the end.
    const QString schemaName = QStringLiteral("bench_catalogue_%1").arg(QCoreApplication::applicationPid());
    if (postgres) {
        const QStringList parts = qEnvironmentVariable("SORAMIRU_TEST_PG").split(u':');
        // Leaves before any schema exists, so there is nothing to clean up on this path.
        if (parts.size() < 4) {
            QTextStream(stderr) << "SORAMIRU_TEST_PG is not set (host:port:user:database)\n";
            return 2;
        }
        ServerSettings server;
        server.host = parts[0];
        server.port = parts[1].toInt();
        server.user = parts[2];
        server.database = parts[3];
        auto db = Database::openPostgres(server, QStringLiteral("AAA"));
        db->exec(QStringLiteral("CREATE SCHEMA %1").arg(schemaName));
        db->exec(QStringLiteral("SET search_path TO %1").arg(schemaName));
        // dm owns the connection from here on, and db is null. The session keeps the search path
        // set just before, which is why the tables made later land in the run's own schema.
        dm.setData(std::move(db));
    } else {
        dm.setData(Database::openSqlite(QDir(dir.path()).filePath(TDM::dataFileName()), QStringLiteral("AAA")));
    }
    // The settings are a local SQLite file with either engine; only the data database changes with
    // the argument.
    dm.setSettings(Database::openSqlite(QDir(dir.path()).filePath(TDM::settingsFileName()), QStringLiteral("WWW")));
    MakeTable(prompter).settingsStep(dm.settings());
    MakeTable(prompter).createAndConvertDataTables(dm.data());
    {
        Transaction tx(dm.data());
        Query q(dm.data(), QStringLiteral("INSERT INTO BOOK (BOOK_ID, ISBN, tourokubi, syomei1, syomei2, cyosya1, syuppansya, "
                                          "NDC_ID, HKN_ID, kakaku, kintaiF, haikiF) VALUES (:PM1, :PM2, :PM3, :PM4, :PM5, "
                                          ":PM6, :PM7, :PM8, :PM9, :PM10, FALSE, :PM11)"));
        // The remainders repeat values across the books. Book 123 gets ISBN 978400000123, series
        // 123, publisher 23, NDC_ID 24, HKN_ID 3 and price 1123; every fortieth book has haikiF
        // true.
        for (int i = 1; i <= books; ++i) {
            q.bind(QStringLiteral("PM1"), i)
                .bind(QStringLiteral("PM2"), QStringLiteral("97840%1").arg(i, 7, 10, QLatin1Char('0')))
                .bind(QStringLiteral("PM3"), QStringLiteral("2020-04-01"))
                .bind(QStringLiteral("PM4"), QStringLiteral(u"シリーズ%1").arg(i % 300))
                .bind(QStringLiteral("PM5"), QStringLiteral(u"書名の例その%1").arg(i))
                .bind(QStringLiteral("PM6"), QStringLiteral(u"著者%1").arg(i % 900))
                .bind(QStringLiteral("PM7"), QStringLiteral(u"出版社%1").arg(i % 50))
                .bind(QStringLiteral("PM8"), double(i % 99))
                .bind(QStringLiteral("PM9"), i % 5)
                .bind(QStringLiteral("PM10"), 1000.0 + i % 700)
                .bind(QStringLiteral("PM11"), i % 40 == 0)
                .exec();
        }
        tx.commit();
    }
    RunContext run{dm, prompter, nullptr, nullptr, nullptr, dir.path(), {}, {}};
    QTextStream out(stdout);
    // Read after the catalogue is written, so the memory used by loading it is not counted as the
    // window's.
    const double before = rssMb();

    // Made inside the timed call but needed to the end, hence a bare pointer out here and an
    // explicit delete below.
    TFBOOK *window = nullptr;
    const double open = timed([&] {
        window = new TFBOOK(run);
        window->show();
    });
    const double afterOpen = rssMb();

    std::vector<double> newRec, save, step, filter;
    // A round is new record, title, save, one step back. The title is typed between the timed
    // calls and belongs to no figure.
    for (int i = 0; i < 5; ++i) {
        newRec.push_back(timed([&] { button(window, QStringLiteral(u"新規登録 F2"))->click(); }));
        window->findChild<QLineEdit *>(QStringLiteral("syomei2"))->setText(QStringLiteral(u"新しい本"));
        save.push_back(timed([&] { button(window, QStringLiteral(u"書　込 F4"))->click(); }));
        step.push_back(timed([&] { button(window, QStringLiteral(u"前へ"))->click(); }));
    }
    // Timed before the filter loop, so the cost of showing the page for the first time does not
    // fall on the first filter.
    double firstList = timed([&] { window->pages()->setCurrentIndex(1); });
    // The prefixes differ in how much they match. Of 100,000 written titles, 11,112 begin with the
    // first and 1,111 with the second, then come no prefix at all, one shared by every written
    // title, and one that none begins with.
    const QString prefixes[] = {QStringLiteral(u"書名の例その1"), QStringLiteral(u"書名の例その22"), QString(),
                                QStringLiteral(u"書名"), QStringLiteral(u"ない")};
    for (const QString &p : prefixes) {
        input(window, QStringLiteral(u"前方一致検索"))->setText(p);
        // The text is set before the clock starts; the figure holds applyFilter itself and the
        // events waiting after it.
        filter.push_back(timed([&] { window->findChild<catalogue::BookListPage *>()->applyFilter(); }));
        if (qEnvironmentVariableIsSet("PROBE_DETAIL"))
            out << "  filter \"" << p << "\": " << filter.back() << " ms, " << window->findChild<QLabel *>(QStringLiteral("listCount"))->text() << " books\n";
    }
    const double afterList = rssMb();
    // Comes after the last memory reading, so these extra calls and the filter they set do not
    // touch the figures printed below.
    if (qEnvironmentVariableIsSet("PROBE_DETAIL")) {
        catalogue::BookListFilter f;
        f.prefix = QStringLiteral(u"書名の例その22");
        window->form().setFilter(f);
        out << "  filtered count: " << timed([&] { window->form().filteredCount(); }) << "\n";
        out << "  count: " << timed([&] { window->form().count(); }) << "\n";
        out << "  tidy: " << timed([&] { window->form().store().tidy(); }) << "\n";
        out << "  activate: " << timed([&] { window->form().activate(QDate::currentDate()); }) << "\n";
    }

    // Both memory figures are differences from the same starting point, so the one with the list
    // page includes the one for the open window.
    out << "engine: " << (postgres ? "PostgreSQL" : "SQLite") << "\n"
        << "books: " << books << "\n"
        << "open window (ms): " << open << "\n"
        << "new registration F2 (ms, median of 5): " << median(newRec) << "\n"
        << "save F4 (ms, median of 5): " << median(save) << "\n"
        << "navigator step (ms, median of 5): " << median(step) << "\n"
        << "list page first shown (ms): " << firstList << "\n"
        << "list filter change (ms, median of 5): " << median(filter) << "\n"
        << "memory: process before " << before << " MB, open window +" << (afterOpen - before)
        << " MB, with list page +" << (afterList - before) << " MB\n";
    // The window goes first, while the run context, the prompter and the databases it works with
    // still exist, and before the schema is dropped.
    delete window;
    if (postgres)
        dm.data().exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schemaName));
    return 0;
}
