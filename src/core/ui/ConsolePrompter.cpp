/*
 * Writes notices to standard output and warnings to standard error, and takes yes-or-no replies
 * from standard input.
 */
#include "core/ui/ConsolePrompter.h"

#include "core/platform/Console.h"

#include <QTextStream>

namespace soramiru {

void ConsolePrompter::inform(const QString &text)
{
    QTextStream(stdout) << text << '\n';
}

void ConsolePrompter::warn(const QString &text)
{
    QTextStream(stderr) << text << '\n';
}

Answer ConsolePrompter::ask(const QString &text, AskButtons, Tone)
{
    QTextStream out(stdout);
    out << text << " [y/N] " << Qt::flush;
    if (!platform::stdinIsInteractive()) {
        out << "N\n";
        return Answer::No;
    }
    // Only "y" or "yes", in either case, counts as Yes; an empty line or end of input is No.
    const QString reply = QTextStream(stdin).readLine().trimmed().toLower();
    return reply == u"y" || reply == u"yes" ? Answer::Yes : Answer::No;
}

}  // namespace soramiru
