// ソラミル: the program, and the command-line steps an administrator runs.
// Built twice: the program (a GUI program on Windows, without a console), and
// the console program for the steps (soramiru.com beside soramiru.exe on
// Windows, so that "soramiru backup" in a console finds it first; build/soramiru-cmd
// elsewhere, where the program itself runs the steps as well).
//   soramiru [--workdir DIR]                 the program on working folder DIR (default: current folder)
//   soramiru init [DIR] [--data FOLDER]      make DIR a working folder with its data folder
//   soramiru init-server [DIR]               make the server database of DIR's settings ready
//   soramiru print control-codes [--pdf FILE]   the desk's control code sheet (preview, or a PDF file)
//   soramiru print passbook (--patron NAME_ID | --class CLASS) [--from DATE | --from-start] [--no-pages]
//                           [--pdf FILE] [--workdir DIR]   the pupils' reading passbooks
//   soramiru print survey --year YYYY [--csv FILE] [--pdf FILE] [--workdir DIR]   the yearly survey's figures
//   soramiru marc-db import FILE [--workdir DIR] [--dry-run]   add a MARC text file to the MARC database
//   soramiru backup [--workdir DIR] [--to FOLDER]  back the data up (default: the automatic backup)
//   soramiru restore FOLDER [--workdir DIR] [--yes]   bring a backup back
//   soramiru import books|marc|patrons|table ... FILE [--dry-run]   import a file, with its review
//   soramiru opac [--workdir DIR] [--port N] [--bind ADDRESS]   serve the pupils' catalogue

#include "catalogue/TFBOOK.h"
#include "catalogue/TFBook2.h"
#include "catalogue/batch/BatchWindows.h"
#include "catalogue/labels/LabelWindows.h"
#include "circulation/TFgyoumu1.h"
#include "circulation/TFyoyaku.h"
#include "circulation/overdue/OverdueWindows.h"
#include "circulation/passbook/PassbookCommand.h"
#include "circulation/passbook/TFtsucho.h"
#include "circulation/register/RegisterWindows.h"
#include "codes/TFCodeTable.h"
#include "controls/grid/GridExport.h"
#include "controls/range/RangeDialogs.h"
#include "core/AppError.h"
#include "core/backup/BackupCommands.h"
#include "core/db/DbError.h"
#include "core/platform/Console.h"
#include "core/startup/CommandData.h"
#include "core/startup/DataOpening.h"
#include "core/startup/Installer.h"
#include "core/startup/StartUp.h"
#include "core/startup/TDM.h"
#include "core/tables/ImportCommand.h"
#include "core/ui/ConsolePrompter.h"
#include "core/widgets/AutoBackupPanel.h"
#include "core/widgets/CoreWindows.h"
#include "core/widgets/GuardedApplication.h"
#include "core/widgets/MessageBoxPrompter.h"
#include "core/widgets/TMain.h"
#include "ledgers/TSyukei.h"
#include "ledgers/collection/SurveyCommand.h"
#include "lookup/LookupServices.h"
#include "lookup/LookupSettings.h"
#include "lookup/LookupSettingsPanel.h"
#include "lookup/MarcDb.h"
#include "lookup/imports/ImportCommands.h"
#include "lookup/imports/ImportWindows.h"
#include "opac/OpacCommand.h"
#include "opac/OpacService.h"
#include "opac/OpacSettingsPanel.h"
#include "opac/TFyoyakuReq.h"
#include "patrons/PatronRegistry.h"
#include "patrons/TFNAME.h"
#include "reports/ControlCodeSheet.h"
#include "reports/FontMap.h"
#include "reports/ReportPresenter.h"
#include "search/TFkensaku.h"

#include <QApplication>
#include <QGuiApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <cstring>

using namespace soramiru;

namespace {

int usage()
{
    QTextStream(stderr) << "usage: soramiru [--workdir DIR]\n"
                           "       soramiru init [DIR] [--data FOLDER]\n"
                           "       soramiru init-server [DIR]\n"
                           "       soramiru print control-codes [--pdf FILE]\n"
                        << circulation::passbookUsage() << ledgers::collection::surveyUsage()
                        << "       soramiru marc-db import FILE [--workdir DIR] [--dry-run]\n"
                           "       soramiru backup [--workdir DIR] [--to FOLDER]\n"
                           "       soramiru restore FOLDER [--workdir DIR] [--yes]\n"
                        << tableio::importUsage() << opac::opacUsage();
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

// Writing a file needs fonts but no display. Where windows go through a
// display server (X11, Wayland) and none is reachable, as in a scheduled task
// or over ssh, the offscreen platform; Windows (and macOS) always have their
// own, the only one there that has the system's fonts.
void chooseHeadlessPlatform()
{
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
}

// The arguments after the command's name, read from the application object
// (on Windows from the wide command line, whatever the code page).
QStringList commandArgs()
{
    return QCoreApplication::arguments().mid(2);
}

int runPrint(int &argc, char **argv)
{
    // The flags decide which application object is needed; they are plain ASCII.
    const auto argIs = [&](int i, const char *text) { return i < argc && std::strcmp(argv[i], text) == 0; };
    if (argIs(2, "passbook")) {
        const QStringList rest = [&] {
            // Only for checking the flags: the paths are read again from the application.
            QStringList all;
            for (int i = 3; i < argc; ++i)
                all << QString::fromLocal8Bit(argv[i]);
            return all;
        }();
        QTextStream out(stdout), err(stderr);
        // Wrong arguments are told before a window system is asked for.
        int status = 0;
        if (const QString problem = circulation::passbookArgsError(rest, &status); !problem.isEmpty()) {
            err << problem << '\n';
            return status;
        }
        if (rest.contains(QStringLiteral("--pdf"))) {
            chooseHeadlessPlatform();
            QGuiApplication app(argc, argv);
            report::addShippedFonts();
            return circulation::passbookCommand(commandArgs().mid(1), out, err);
        }
        QApplication app(argc, argv);
        report::addShippedFonts();
        QApplication::setApplicationDisplayName(QStringLiteral("ソラミル"));
        return circulation::passbookCommand(commandArgs().mid(1), out, err);
    }
    if (argIs(2, "survey")) {
        chooseHeadlessPlatform();
        QGuiApplication app(argc, argv);
        report::addShippedFonts();
        QTextStream out(stdout), err(stderr);
        return ledgers::collection::surveyCommand(commandArgs().mid(1), out, err);
    }
    if (!argIs(2, "control-codes") || !(argc == 3 || (argc == 5 && argIs(3, "--pdf"))))
        return usage();
    if (argc == 5) {
        chooseHeadlessPlatform();
        QGuiApplication app(argc, argv);
        report::addShippedFonts();
        QString error;
        if (!report::writeControlCodeSheet(QFileInfo(commandArgs().value(2)).absoluteFilePath(), &error)) {
            QTextStream(stderr) << error << '\n';
            return 1;
        }
        return 0;
    }
    QApplication app(argc, argv);
    report::addShippedFonts();
    QApplication::setApplicationDisplayName(QStringLiteral("ソラミル"));
    MessageBoxPrompter prompter;
    report::showControlCodeSheet(prompter);
    return 0;
}

int runMarcImport(const QStringList &args)
{
    QString file;
    QString workdir = QDir::currentPath();
    bool dryRun = false;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == u"--workdir" && i + 1 < args.size())
            workdir = QFileInfo(args[++i]).absoluteFilePath();
        else if (args[i] == u"--dry-run")
            dryRun = true;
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
    try {
        auto settings = startup::openSettingsDatabase(settingsFile);
        dbPath = lookup::LookupSettings::load(*settings, lookup::defaultAccessKeyFile()).marcDatabasePath;
    } catch (const DbError &e) {
        QTextStream(stderr) << StartUp::damagedSettingsMessage(settingsFile, e.message()) << '\n';
        return 1;
    }
    const auto result = marcdb::importTsv(dbPath, file, {}, dryRun);
    if (!result.ok()) {
        QTextStream(stderr) << result.error << '\n';
        return 1;
    }
    QTextStream out(stdout);
    out << "MARC database " << QDir::toNativeSeparators(dbPath) << ": " << result.added << " added, " << result.updated
        << " replaced, " << result.skipped << " lines without a title skipped" << (dryRun ? " (dry run, nothing written).\n" : ".\n");
    tableio::printReview(result.review, !dryRun, out);
    return 0;
}

#ifndef SORAMIRU_CONSOLE_PROGRAM
int runProgram(int &argc, char **argv)
{
    GuardedApplication app(argc, argv);
    report::addShippedFonts();
    const QStringList args = QCoreApplication::arguments().mid(1);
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
    registerPassbookWindow();
    registerOverdueWindows();
    search::registerSearchWindows();
    registerLedgerWindows();
    opac::registerRequestWindow();
    registerCirculationWindows();
    lookup::registerLookupSettingsPanel();
    imports::registerImportWindows();
    TDM dm;
    dm.values.workingFolder = workdir;
    MessageBoxPrompter prompter;
    // The pupils' catalogue the program serves while it runs, when set so.
    opac::OpacService catalogue;
    opac::registerOpacSettingsPanel(&catalogue, prompter);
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
        opac::startWithProgram(catalogue, dm, prompter);
    });
    main.setOnClosing([&] {
        // Its connection is closed before the backup reads the data.
        catalogue.stop();
        runDueAutoBackup(dm, prompter, &main);
    });
    main.show();
    return app.exec();
}
#endif

}  // namespace

int main(int argc, char **argv)
{
    platform::useUtf8Console();
    // Command names are plain ASCII; everything after them is read from the
    // application object each step makes.
    const QString command = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
    if (command == u"init" || command == u"init-server") {
        // The administrator's steps need no display.
        QCoreApplication app(argc, argv);
        return command == u"init" ? runInit(commandArgs()) : runInitServer(commandArgs());
    }
    if (command == u"marc-db") {
        QCoreApplication app(argc, argv);
        const QStringList args = commandArgs();
        if (args.value(0) != u"import")
            return usage();
        return runMarcImport(args.mid(1));
    }
    if (command == u"backup" || command == u"restore") {
        QCoreApplication app(argc, argv);
        ConsolePrompter prompter;
        QTextStream out(stdout), err(stderr);
        return command == u"backup" ? backup::backupCommand(commandArgs(), prompter, out, err)
                                    : backup::restoreCommand(commandArgs(), prompter, out, err);
    }
    if (command == u"import") {
        QCoreApplication app(argc, argv);
        return runImport(commandArgs());
    }
    if (command == u"opac") {
        QCoreApplication app(argc, argv);
        QTextStream out(stdout), err(stderr);
        return opac::opacCommand(commandArgs(), out, err);
    }
    if (command == u"print")
        return runPrint(argc, argv);
    if (command == u"--help" || command == u"-h") {
        usage();
        return 0;
    }
#ifdef SORAMIRU_CONSOLE_PROGRAM
    // The console program runs the steps only; the program is the other one.
    return usage();
#else
    return runProgram(argc, argv);
#endif
}
