/*
 * Runs the passbook print from the command line, on the same Passbook steps as the window.
 * Arguments are parsed into a request and checked before the database is opened; then the lines
 * are collected, laid out, written to a PDF or previewed, and finally remembered. The exit status
 * is 2 for wrong arguments, 1 for a failure while running and 0 otherwise.
 */
#include "circulation/passbook/PassbookCommand.h"

#include "circulation/passbook/Passbook.h"
#include "core/db/DbError.h"
#include "core/startup/CommandData.h"
#include "core/startup/TDM.h"
#include "core/ui/ConsolePrompter.h"
#include "reports/Renderer.h"
#include "reports/ReportPreview.h"

#include <QDir>
#include <QFileInfo>

namespace soramiru::circulation {

QString passbookUsage()
{
    return QStringLiteral("       soramiru print passbook (--patron NAME_ID | --class CLASS) [--from DATE | --from-start]\n"
                          "                               [--no-pages] [--pdf FILE] [--workdir DIR]\n");
}

namespace {

struct Parsed {
    PassbookRequest request;
    // Without --workdir the current directory is used; an empty pdf means the preview.
    QString workdir = QDir::currentPath(), pdf;
    bool ok = true;
};

Parsed parse(const QStringList &args)
{
    Parsed p;
    PassbookRequest &request = p.request;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // An option that lacks its value matches no branch below and ends in the last one, which
        // clears ok.
        const bool hasValue = i + 1 < args.size();
        if (a == u"--patron" && hasValue)
            request.nameId = args[++i];
        else if (a == u"--class" && hasValue)
            request.classPrefix = args[++i];
        else if (a == u"--from" && hasValue) {
            // --from and --from-start set the same field, so the later one on the line decides.
            request.start = PassbookRequest::Start::FromDate;
            // Both 2024/04/01 and 2024-04-01 are accepted. Text that is no date gives an invalid
            // QDate, which requestError refuses for a print by date.
            request.from = QDate::fromString(QString(args[++i]).replace(u'/', u'-'), Qt::ISODate);
        } else if (a == u"--from-start")
            request.start = PassbookRequest::Start::FromStart;
        else if (a == u"--no-pages")
            request.pages = false;
        else if (a == u"--pdf" && hasValue)
            p.pdf = QFileInfo(args[++i]).absoluteFilePath();
        else if (a == u"--workdir" && hasValue)
            p.workdir = QFileInfo(args[++i]).absoluteFilePath();
        else
            p.ok = false;
    }
    return p;
}

}  // namespace

QString passbookArgsError(const QStringList &args, int *status)
{
    // Touches nothing but the arguments. status must point to a variable: it is 2 together with a
    // message and 0 together with an empty text.
    const Parsed p = parse(args);
    *status = 2;
    if (!p.ok)
        return QStringLiteral("usage: soramiru print passbook ...\n") + passbookUsage();
    if (const auto problem = Passbook::requestError(p.request))
        return *problem;
    *status = 0;
    return {};
}

int passbookCommand(const QStringList &args, QTextStream &out, QTextStream &err)
{
    int status = 0;
    if (const QString problem = passbookArgsError(args, &status); !problem.isEmpty()) {
        err << problem << '\n';
        return status;
    }
    // The check hands back only a message, so the arguments are parsed a second time for their
    // values.
    const Parsed parsed = parse(args);
    const PassbookRequest &request = parsed.request;
    const QString &workdir = parsed.workdir, &pdf = parsed.pdf;
    ConsolePrompter prompter;
    TDM dm;
    QString error;
    if (!startup::openForCommand(dm, workdir, prompter, &error)) {
        err << error << '\n';
        return 1;
    }
    try {
        Passbook book(dm.data());
        const auto pupils = book.collect(request);
        // Having nothing new to print is a normal result, told on out with status 0.
        if (pupils.empty()) {
            out << QStringLiteral("印刷する読書記録はありません。") << '\n';
            return 0;
        }
        const report::Report r = Passbook::layout(pupils, request.pages);
        if (pdf.isEmpty()) {
            report::showPreview(r, prompter);
        } else if (!report::writePdf(r.layout(), pdf, &error)) {
            // Returning here skips remember, so after a failed PDF the next continued run starts
            // from the same line.
            err << error << '\n';
            return 1;
        }
        book.remember(pupils);
        qint64 lines = 0;
        for (const auto &p : pupils)
            lines += qint64(p.lines.size());
        out << QStringLiteral("%1人、%2行を印刷しました。").arg(pupils.size()).arg(lines) << '\n';
    } catch (const DbError &e) {
        err << e.message() << '\n';
        return 1;
    }
    return 0;
}

}  // namespace soramiru::circulation
