// A second desk in a process of its own, for the race and kill tests.
//   desk_helper DB WORKDIR race PATRON ROUNDS SYNCDIR TAG   scan book i, wait until the
//        other desk has scanned it too, then execute; for books 1..ROUNDS. Prints
//        the loans made and the losses reported as lent meanwhile.
//   desk_helper DB WORKDIR slow PATRON MARKER BOOK...         lend the books, pausing
//        inside the transaction after the first (the test kills it there)
//   desk_helper DB WORKDIR churn PATRON FIRST LAST     lend the books FIRST..LAST one by
//        one, returning two of every three at once; prints the loans and returns made
// DB is sqlite:FILE or pg:SCHEMA (server from SORAMIRU_TEST_PG).

#include "circulation/Desk.h"
#include "core/db/Query.h"
#include "core/loans/LoanStore.h"
#include "core/ui/ConsolePrompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <iostream>

using namespace soramiru;

namespace {

std::unique_ptr<Database> openDb(const QString &target)
{
    if (target.startsWith(u"sqlite:"))
        return Database::openSqlite(target.mid(7));
    const QStringList parts = qEnvironmentVariable("SORAMIRU_TEST_PG").split(u':');
    ServerSettings s;
    s.host = parts.value(0);
    s.port = parts.value(1).toInt();
    s.user = parts.value(2);
    s.database = parts.value(3);
    auto db = Database::openPostgres(s);
    db->exec(QStringLiteral("SET search_path TO %1").arg(target.mid(3)));
    return db;
}

void touch(const QString &path)
{
    QFile f(path);
    (void)f.open(QIODevice::WriteOnly);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 6)
        return 2;
    try {
        auto data = openDb(a[1]);
        auto settings = Database::openSqlite(QDir(a[2]).filePath(QStringLiteral("settings.sqlite")), QStringLiteral("WWW"));
        ConsolePrompter prompter;
        circulation::Desk desk(*data, *settings, prompter, a[2]);
        desk.open();
        desk.groupLending = true;
        desk.options.confirmLoan = false;
        if (a[3] == u"race" && a.size() == 8) {
            const int rounds = a[5].toInt();
            const QDir sync(a[6]);
            const QString tag = a[7];
            int won = 0, meanwhile = 0;
            for (int i = 1; i <= rounds; ++i) {
                desk.enterPatron(a[4]);
                desk.enterBook(QString::number(i));
                touch(sync.filePath(QStringLiteral("r%1.%2").arg(i).arg(tag)));
                // Both desks have scanned the book before either lends it.
                while (sync.entryList({QStringLiteral("r%1.*").arg(i)}, QDir::Files).size() < 2)
                    QThread::usleep(200);
                if (desk.selection().empty())
                    desk.cancelPatron();
                else if (desk.executeLoan())
                    ++won;
                else if (desk.lentMeanwhile() == i)
                    ++meanwhile;
            }
            // Last line: loans made, and losses told as "lent meanwhile".
            std::cout << won << ' ' << meanwhile << std::endl;
            return 0;
        }
        if (a[3] == u"churn" && a.size() == 7) {
            desk.options.confirmReturn = false;
            int lent = 0, returned = 0;
            for (qint64 b = a[5].toLongLong(); b <= a[6].toLongLong(); ++b) {
                desk.enterPatron(a[4]);
                desk.enterBook(QString::number(b));
                if (desk.selection().empty()) {
                    desk.cancelPatron();
                    continue;
                }
                if (!desk.executeLoan())
                    continue;
                ++lent;
                if (b % 3 == 0)
                    continue;
                desk.enterReturn(QString::number(b), false);
                if (!LoanStore(*data).isOpen(b))
                    ++returned;
            }
            std::cout << lent << ' ' << returned << std::endl;
            return 0;
        }
        if (a[3] == u"slow") {
            const QString marker = a[5];
            desk.hooks.betweenBooks = [&](qint64) {
                static int n = 0;
                if (n++ == 1) {
                    touch(marker);
                    QThread::sleep(30);  // killed here
                }
            };
            desk.enterPatron(a[4]);
            for (int i = 6; i < a.size(); ++i)
                desk.enterBook(a[i]);
            return desk.executeLoan() ? 0 : 1;
        }
    } catch (const std::exception &e) {
        std::cerr << e.what() << std::endl;
        return 3;
    }
    return 2;
}
