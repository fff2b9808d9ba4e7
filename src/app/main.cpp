// ソラミル: the program, and the command-line steps an administrator runs.
//   soramiru [--workdir DIR]                 the program on working folder DIR (default: current folder)
//   soramiru init [DIR] [--data FOLDER]      make DIR a working folder with its data folder
//   soramiru init-server [DIR]               make the server database of DIR's settings ready

#include "codes/TFCodeTable.h"
#include "core/startup/Installer.h"
#include "core/startup/TDM.h"
#include "core/ui/ConsolePrompter.h"
#include "core/ui/MessageBoxPrompter.h"
#include "core/windows/CoreWindows.h"
#include "core/windows/TMain.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

using namespace soramiru;

namespace {

int usage()
{
    QTextStream(stderr) << "usage: soramiru [--workdir DIR]\n"
                           "       soramiru init [DIR] [--data FOLDER]\n"
                           "       soramiru init-server [DIR]\n";
    return 2;
}

int printReport(const installer::Report &report)
{
    QTextStream out(report.ok ? stdout : stderr);
    for (const QString &line : report.lines)
        out << line << '\n';
    return report.ok ? 0 : 1;
}

int runInit(const QStringList &args)
{
    QString dir, data;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == u"--data" && i + 1 < args.size())
            data = args[++i];
        else if (!args[i].startsWith(u"--") && dir.isEmpty())
            dir = args[i];
        else
            return usage();
    }
    ConsolePrompter prompter;
    return printReport(installer::initWorkingFolder(dir, data, prompter));
}

int runInitServer(const QStringList &args)
{
    if (args.size() > 1)
        return usage();
    ConsolePrompter prompter;
    return printReport(installer::initServer(args.value(0), prompter));
}

int runProgram(int argc, char **argv, const QStringList &args)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("soramiru"));
    QApplication::setApplicationDisplayName(QStringLiteral("ソラミル"));
    QString workdir = QDir::currentPath();
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == u"--workdir" && i + 1 < args.size())
            workdir = QFileInfo(args[++i]).absoluteFilePath();
        else
            return usage();
    }
    registerCoreWindows();
    registerCodeWindows();
    TDM dm;
    dm.values.workingFolder = workdir;
    MessageBoxPrompter prompter;
    TMain main(dm, prompter);
    main.show();
    return app.exec();
}

}  // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const QString command = args.value(0);
    if (command == u"init" || command == u"init-server") {
        // The administrator's steps need no display.
        QCoreApplication app(argc, argv);
        return command == u"init" ? runInit(args.mid(1)) : runInitServer(args.mid(1));
    }
    if (command == u"--help" || command == u"-h") {
        usage();
        return 0;
    }
    return runProgram(argc, argv, args);
}
