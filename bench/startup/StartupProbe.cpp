// Measures the start: the same steps as the program, with the sign-in answered
// by the probe, ending as soon as the main window is on screen.
//   soramiru_startup_probe populate DIR N   a working folder with N books
//   soramiru_startup_probe start DIR        start on DIR, print milliseconds to the main window

#include "core/db/Database.h"
#include "core/db/TableOps.h"
#include "core/db/Transaction.h"
#include "core/startup/Installer.h"
#include "core/startup/HeadRow.h"
#include "core/startup/SignIn.h"
#include "core/startup/TDM.h"
#include "core/ui/ConsolePrompter.h"
#include "core/widgets/TMain.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>
#include <QTimer>

using namespace soramiru;

namespace {

// Answers the sign-in at once, so the measured time holds no waiting for a person to type.
struct ScriptedUi : StartUpUi {
    QString askPassword() override { return SignIn::defaultCode(); }
    QString askOrganisationName() override { return QStringLiteral(u"計測小学校"); }
    void showSettings() override {}
};

int populate(const QString &dir, int books)
{
    ConsolePrompter prompter;
    const auto report = installer::initWorkingFolder(dir, QDir(dir).filePath(QStringLiteral("Book")), prompter);
    if (!report.ok)
        return 1;
    {
        auto settings = Database::openSqlite(QDir(dir).filePath(TDM::settingsFileName()));
        headrow::write(*settings, {{QStringLiteral("meisyou"), QStringLiteral(u"計測小学校")}});
    }
    auto data = Database::openSqlite(QDir(dir).filePath(QStringLiteral("Book/") + TDM::dataFileName()));
    // The rows share one commit; with SQLite a commit for each row would wait for the disk each
    // time. A missing or unreadable N arrives here as 0, and the loop then adds no book.
    Transaction t(*data);
    tables::RowInserter insert(*data, QStringLiteral("BOOK"),
                               {QStringLiteral("BOOK_ID"), QStringLiteral("tourokubi"), QStringLiteral("syomei2"),
                                QStringLiteral("cyosya1"), QStringLiteral("ISBN")});
    for (int i = 1; i <= books; ++i)
        insert.insert({i, QDate(2020, 4, 1), QStringLiteral(u"ぐりとぐら %1").arg(i), QStringLiteral(u"なかがわりえこ"),
                       QStringLiteral("978483400082")});
    t.commit();
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    // Started before the application object is made, so that Qt's own start counts in the result.
    QElapsedTimer clock;
    clock.start();
    // Taken from argv because the first argument decides which application object is made. value()
    // gives an empty string for a missing argument, so a call without arguments ends with exit
    // code 2.
    const QStringList args = [&] {
        QStringList a;
        for (int i = 1; i < argc; ++i)
            a << QString::fromLocal8Bit(argv[i]);
        return a;
    }();
    if (args.value(0) == u"populate") {
        QCoreApplication app(argc, argv);
        return populate(args.value(1), args.value(2).toInt());
    }
    if (args.value(0) != u"start")
        return 2;
    QApplication app(argc, argv);
    TDM dm;
    dm.values.workingFolder = QDir(args.value(1)).absolutePath();
    ConsolePrompter prompter;
    ScriptedUi ui;
    TMain main(dm, prompter, &ui);
    main.show();
    if (!main.runStartUp())
        return 1;
    // The zero timer fires only once exec() runs the event loop, after the window is shown and
    // runStartUp() has succeeded. A quit() before exec() would have no effect and the probe would
    // not end.
    QTimer::singleShot(0, [&] {
        QTextStream(stdout) << clock.elapsed() << '\n';
        app.quit();
    });
    return app.exec();
}
