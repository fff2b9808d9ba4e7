// ソラミル: the program, and the command-line steps an administrator runs.
//   soramiru [--workdir DIR]                 the program on working folder DIR (default: current folder)
//   soramiru init [DIR] [--data FOLDER]      make DIR a working folder with its data folder
//   soramiru init-server [DIR]               make the server database of DIR's settings ready
//   soramiru print control-codes [--pdf FILE]   the desk's control code sheet (preview, or a PDF file)
//   soramiru marc-db import FILE [--workdir DIR]   add a MARC text file to the MARC database
//   soramiru backup [--workdir DIR] [--to FOLDER]  back the data up (default: the automatic backup)
//   soramiru restore FOLDER [--workdir DIR] [--yes]   bring a backup back
//   soramiru import books|marc|patrons|table ... FILE [--dry-run]   import a file, with its review

#include "catalogue/TFBOOK.h"
#include "catalogue/TFBook2.h"
#include "catalogue/batch/BatchWindows.h"
#include "catalogue/labels/LabelWindows.h"
#include "circulation/TFgyoumu1.h"
#include "circulation/TFyoyaku.h"
#include "circulation/overdue/OverdueWindows.h"
#include "circulation/register/RegisterWindows.h"
#include "codes/TFCodeTable.h"
#include "controls/grid/GridExport.h"
#include "controls/range/RangeDialogs.h"
#include "core/AppError.h"
#include "core/backup/BackupCommands.h"
#include "core/startup/CommandData.h"
#include "core/startup/Installer.h"
#include "core/startup/TDM.h"
#include "core/tables/ImportCommand.h"
#include "core/ui/ConsolePrompter.h"
#include "core/widgets/AutoBackupPanel.h"
#include "core/widgets/CoreWindows.h"
#include "core/widgets/GuardedApplication.h"
#include "core/widgets/MessageBoxPrompter.h"
#include "core/widgets/TMain.h"
#include "ledgers/TSyukei.h"
#include "lookup/LookupServices.h"
#include "lookup/LookupSettings.h"
#include "lookup/LookupSettingsPanel.h"
#include "lookup/MarcDb.h"
#include "lookup/imports/ImportCommands.h"
#include "lookup/imports/ImportWindows.h"
#include "patrons/PatronRegistry.h"
#include "patrons/TFNAME.h"
#include "reports/ControlCodeSheet.h"
#include "reports/ReportPresenter.h"
#include "search/TFkensaku.h"

#include <QApplication>
#include <QGuiApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

using namespace soramiru;

namespace {

int usage()
{
    QTextStream(stderr) << "usage: soramiru [--workdir DIR]\n"
                           "       soramiru init [DIR] [--data FOLDER]\n"
                           "       soramiru init-server [DIR]\n"
                           "       soramiru print control-codes [--pdf FILE]\n"
                           "       soramiru marc-db import FILE [--workdir DIR]\n"
                           "       soramiru backup [--workdir DIR] [--to FOLDER]\n"
                           "       soramiru restore FOLDER [--workdir DIR] [--yes]\n"
                        << tableio::importUsage();
    return 2;
}

// soramiru import books|marc|patrons|table ...: the review on standard output,
// the reason of a failure on standard error.
int runImport(const QStringList &args)
{
    QTextStream out(stdout), err(stderr);
    const tableio::ImportArgs a = tableio::parseImportArgs(args);
    if (!a.ok) {
        err << tableio::importUsage();
        return 2;
    }
    ConsolePrompter prompter;
    TDM dm;
    QString error;
    if (!startup::openForCommand(dm, a.workdir, prompter, &error)) {
        err << error << '\n';
        return 1;
    }
    try {
        if (a.kind == u"books")
            return imports::booksCommand(dm.data(), a, out, err);
        if (a.kind == u"marc")
            return imports::marcCommand(dm.data(), a, out, err);
        if (a.kind == u"table")
            return tableio::tableCommand(dm.data(), a, out, err);
        // patrons
        if (!QFileInfo::exists(a.operands.value(0))) {
            err << a.operands.value(0) << ": no such file\n";
            return 1;
        }
        const tableio::ImportResult r = patrons::reviewCsv(dm.data(), a.operands.value(0), a.dryRun);
        if (r.stopped) {
            err << r.error << '\n';
            return 1;
        }
        tableio::printReview(r.review, !a.dryRun, out);
        return 0;
    } catch (const AppError &e) {
        err << e.message() << '\n';
        return 1;
    }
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

int runPrint(int argc, char **argv, const QStringList &args)
{
    if (args.value(0) != u"control-codes")
        return usage();
    if (args.value(1) == u"--pdf" && args.size() == 3) {
        // Writing a file needs fonts but no display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
            && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        QString error;
        if (!report::writeControlCodeSheet(QFileInfo(args[2]).absoluteFilePath(), &error)) {
            QTextStream(stderr) << error << '\n';
            return 1;
        }
        return 0;
    }
    if (args.size() != 1)
        return usage();
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("ソラミル"));
    MessageBoxPrompter prompter;
    report::showControlCodeSheet(prompter);
    return 0;
}

int runMarcImport(const QStringList &args)
{
    QString file;
    QString workdir = QDir::currentPath();
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == u"--workdir" && i + 1 < args.size())
            workdir = QFileInfo(args[++i]).absoluteFilePath();
        else if (file.isEmpty() && !args[i].startsWith(u"--"))
            file = args[i];
        else
            return usage();
    }
    if (file.isEmpty())
        return usage();
    const QString settingsFile = QDir(workdir).filePath(TDM::settingsFileName());
    if (!QFileInfo::exists(settingsFile)) {
        QTextStream(stderr) << QDir::toNativeSeparators(workdir) << " is not a working folder; run init there first.\n";
        return 1;
    }
    QString dbPath;
    {
        auto settings = Database::openSqlite(settingsFile, QStringLiteral("WWW"));
        dbPath = lookup::LookupSettings::load(*settings, lookup::defaultAccessKeyFile()).marcDatabasePath;
    }
    const auto result = marcdb::importTsv(dbPath, file);
    if (!result.ok()) {
        QTextStream(stderr) << result.error << '\n';
        return 1;
    }
    QTextStream(stdout) << "MARC database " << QDir::toNativeSeparators(dbPath) << ": " << result.added << " added, "
                        << result.updated << " replaced, " << result.skipped << " lines without a title skipped.\n";
    return 0;
}

int runProgram(int argc, char **argv, const QStringList &args)
{
    GuardedApplication app(argc, argv);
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
    registerPatronWindows();
    registerCatalogueWindows();
    registerBatchWindows();
    registerLabelWindows();
    registerRegisterWindows();
    registerOverdueWindows();
    search::registerSearchWindows();
    registerLedgerWindows();
    registerCirculationWindows();
    lookup::registerLookupSettingsPanel();
    imports::registerImportWindows();
    TDM dm;
    dm.values.workingFolder = workdir;
    MessageBoxPrompter prompter;
    TMain main(dm, prompter);
    // Made once for the run and handed to every window through the context:
    // the list exports write their work file in the working folder, the range
    // dialogs keep their inputs, the lookups keep their windows' state.
    RangeDialogs ranges;
    report::PreviewPresenter reports(prompter, workdir);
    std::unique_ptr<LookupServices> lookups;  // needs the settings database
    RunContext &run = main.context();
    run.ranges = &ranges;
    run.reports = &reports;
    run.exportFolder = workdir;
    run.quickRegisterBook = [&run](QWidget *parent, qint64 bookId) { return quickRegisterBook(parent, run, bookId); };
    run.reserveBook = [&dm, &prompter](QWidget *parent, qint64 bookId) {
        TFyoyaku window(dm.data(), prompter, bookId, parent);
        window.exec();
    };
    main.setOnStarted([&](RunContext &started) {
        lookups = std::make_unique<LookupServices>(dm.settings(), prompter, &main);
        started.lookups = lookups.get();
        search::prepareWordIndex(dm);
    });
    main.setOnClosing([&] { runDueAutoBackup(dm, prompter, &main); });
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
    if (command == u"marc-db") {
        if (args.value(1) != u"import")
            return usage();
        QCoreApplication app(argc, argv);
        return runMarcImport(args.mid(2));
    }
    if (command == u"backup" || command == u"restore") {
        QCoreApplication app(argc, argv);
        ConsolePrompter prompter;
        QTextStream out(stdout), err(stderr);
        return command == u"backup" ? backup::backupCommand(args.mid(1), prompter, out, err)
                                    : backup::restoreCommand(args.mid(1), prompter, out, err);
    }
    if (command == u"import") {
        QCoreApplication app(argc, argv);
        return runImport(args.mid(1));
    }
    if (command == u"print")
        return runPrint(argc, argv, args.mid(1));
    if (command == u"--help" || command == u"-h") {
        usage();
        return 0;
    }
    return runProgram(argc, argv, args);
}
