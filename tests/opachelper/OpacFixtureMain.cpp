// The browser test's hands on the data, as a desk would do it:
//   opac_fixture make DIR            a working folder DIR holding the fixture catalogue
//   opac_fixture lend DIR BOOK DUE   lends BOOK (to a fixture pupil) until DUE (yyyy-mm-dd)
//   opac_fixture requests DIR        prints the waiting requests as the librarian's window lists them
//   opac_fixture accept DIR CARD     accepts the waiting request of CARD there, printing what it says

#include "opac/OpacFixture.h"

#include "core/db/DbError.h"
#include "core/startup/CommandData.h"
#include "core/startup/Installer.h"
#include "core/startup/TDM.h"
#include "core/ui/ConsolePrompter.h"
#include "search/WordIndex.h"
#include "opac/RequestDesk.h"
#include "support/RecordingPrompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

using namespace soramiru;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    QTextStream err(stderr);
    const bool requests = args.size() == 2 && args[0] == u"requests";
    const bool accept = args.size() == 3 && args[0] == u"accept";
    if (args.size() < 2 || !(args[0] == u"make" || (args[0] == u"lend" && args.size() == 4) || requests || accept)) {
        err << "usage: opac_fixture make DIR | lend DIR BOOK DUE | requests DIR | accept DIR CARD\n";
        return 2;
    }
    const QString dir = QDir(args[1]).absolutePath();
    ConsolePrompter prompter;
    if (args[0] == u"make") {
        const installer::Report made = installer::initWorkingFolder(dir, QDir(dir).filePath(QStringLiteral("data")), prompter);
        if (!made.ok) {
            err << made.lines.join(u'\n') << '\n';
            return 1;
        }
    }
    TDM dm;
    QString error;
    if (!startup::openForCommand(dm, dir, prompter, &error)) {
        err << error << '\n';
        return 1;
    }
    try {
        if (args[0] == u"make") {
            test::opacfixture::fill(dm.data());
            // The desk sets up the search's change log when it first searches.
            search::WordIndex::installChangeLog(dm.data());
            return 0;
        }
        if (requests || accept) {
            test::RecordingPrompter said;
            opac::RequestDesk desk(dm.data(), said);
            desk.refresh();
            QTextStream out(stdout);
            for (int i = 0; i < int(desk.lines().size()); ++i) {
                const opac::RequestLine &l = desk.lines()[i];
                if (requests)
                    out << l.bookId << '\t' << l.cardNo << '\t'
                        << (l.patron ? l.patron->name : opac::RequestDesk::noMatch()) << '\n';
                else if (l.cardNo == args[2])
                    desk.accept(i);
            }
            out << said.texts().join(u'\n') << '\n';
            return 0;
        }
        const auto result = LoanStore(dm.data()).lend(test::opacfixture::patronTexts()[5], {args[2].toLongLong()},
                                                       test::opacfixture::today(), QDate::fromString(args[3], Qt::ISODate));
        if (result.kind != LendResult::Lent) {
            err << "not lent: " << int(result.kind) << '\n';
            return 1;
        }
        return 0;
    } catch (const DbError &e) {
        err << e.message() << '\n';
        return 1;
    }
}
