/*
 * Runs the survey of one school year from the command line: it reads the options, opens the
 * working folder, counts the figures and writes them as a CSV file, a PDF or both, or as plain
 * lines on the output stream when no file is asked for. Bad arguments return 2 before the folder
 * is opened; a folder that does not open, a file that cannot be written or an AppError returns 1
 * with the reason on the error stream.
 */
#include "ledgers/collection/SurveyCommand.h"

#include "core/AppError.h"
#include "core/startup/CommandData.h"
#include "core/startup/TDM.h"
#include "core/ui/ConsolePrompter.h"
#include "ledgers/TDaicyo.h"
#include "ledgers/collection/CollectionReport.h"
#include "ledgers/collection/CollectionTables.h"
#include "reports/PdfWriter.h"

#include <QDir>
#include <QFileInfo>

namespace soramiru::ledgers::collection {

QString surveyUsage()
{
    return QStringLiteral("       soramiru print survey --year YYYY [--csv FILE] [--pdf FILE] [--workdir DIR]\n");
}

int surveyCommand(const QStringList &args, QTextStream &out, QTextStream &err, const QDate &today)
{
    // 0 stands for "no usable year": a missing --year, a number outside 1900 to 9999, an unknown
    // option and an option without its value all lead to the usage message.
    int year = 0;
    QString csv, pdf, workdir = QDir::currentPath();
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == u"--year" && hasValue) {
            bool ok = false;
            year = args[++i].toInt(&ok);
            if (!ok || year < 1900 || year > 9999)
                year = 0;
        } else if (a == u"--csv" && hasValue) {
            // A relative path counts from the directory the command was started in, not from
            // --workdir.
            csv = QFileInfo(args[++i]).absoluteFilePath();
        } else if (a == u"--pdf" && hasValue) {
            pdf = QFileInfo(args[++i]).absoluteFilePath();
        } else if (a == u"--workdir" && hasValue) {
            workdir = QFileInfo(args[++i]).absoluteFilePath();
        } else {
            year = 0;
            break;
        }
    }
    if (year == 0) {
        // The usage text begins with seven spaces; dropping six leaves one after "usage:".
        err << "usage:" << surveyUsage().mid(6);
        return 2;
    }
    ConsolePrompter prompter;
    TDM dm;
    QString error;
    if (!startup::openForCommand(dm, workdir, prompter, &error)) {
        err << error << '\n';
        return 1;
    }
    try {
        const CollectionSettings settings = loadSettings(dm.settings());
        // Only the survey part is filled here; the other figures keep their defaults.
        CollectionFigures f;
        f.survey = surveyFigures(dm.data(), settings, year);
        const QString school = organisationName(dm);
        if (!csv.isEmpty() && !writeSurveyCsv(csv, surveyCsv(f.survey, settings, school, today), &error)) {
            err << QDir::toNativeSeparators(csv) << ": " << error << '\n';
            return 1;
        }
        const FigureTable t = surveyTable(f, settings);
        // The CSV is written by now: when the PDF fails the command returns 1, but the CSV stays.
        if (!pdf.isEmpty() && !report::writeReportPdf(collectionReport(t, school, today), pdf, &error)) {
            err << QDir::toNativeSeparators(pdf) << ": " << error << '\n';
            return 1;
        }
        if (csv.isEmpty() && pdf.isEmpty()) {
            out << t.title << '\n';
            for (const QStringList &row : t.rows)
                out << row.join(u'\t') << '\n';
            for (const QString &note : t.notes)
                out << note << '\n';
        }
        return 0;
    } catch (const AppError &e) {
        err << e.message() << '\n';
        return 1;
    }
}

}  // namespace soramiru::ledgers::collection
