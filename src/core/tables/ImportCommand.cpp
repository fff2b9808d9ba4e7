/*
 * Turns the words of an import command into ImportArgs, runs the table import and prints its
 * review. Parsing never stops early: a fault clears ok, nothing sets it again, and the caller has
 * to look at it before using the rest. tableCommand picks the file format, leaves the reading to
 * readTable, and answers the exit status, with faults going to err and the review to out.
 */
#include "core/tables/ImportCommand.h"

#include "core/db/TableOps.h"
#include "core/tables/TableImport.h"

#include <QDir>
#include <QFileInfo>

namespace soramiru::tableio {

ImportArgs parseImportArgs(const QStringList &args)
{
    ImportArgs a;
    a.workdir = QDir::currentPath();
    a.kind = args.value(0);
    // The first word is the kind, so options and operands start at index 1.
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args[i];
        // An option that lacks its value fails the test in its own branch and drops to the general
        // "--" branch, which clears ok.
        const bool hasValue = i + 1 < args.size();
        if (arg == u"--workdir" && hasValue)
            a.workdir = QFileInfo(args[++i]).absoluteFilePath();
        else if (arg == u"--format" && hasValue)
            a.format = args[++i].toLower();
        else if (arg == u"--start" && hasValue)
            a.start = args[++i];
        else if (arg == u"--keys" && hasValue) {
            bool ok = false;
            a.keys = args[++i].toInt(&ok);
            // Text that is not a number fails through the inner ok; an earlier fault is kept by
            // a.ok.
            a.ok = a.ok && ok && a.keys >= 0 && a.keys <= 3;
        } else if (arg == u"--dry-run")
            a.dryRun = true;
        else if (arg.startsWith(u"--"))
            a.ok = false;
        else
            a.operands << arg;
    }
    // The number of operands each kind needs. An unknown kind gets -1, which no list size equals,
    // so it is refused by the same comparison.
    const qsizetype wanted = a.kind == u"books" || a.kind == u"table" ? 2 : a.kind == u"marc" || a.kind == u"patrons" ? 1 : -1;
    if (a.operands.size() != wanted)
        a.ok = false;
    if (!a.format.isEmpty() && a.format != u"csv" && a.format != u"tsv")
        a.ok = false;
    return a;
}

QString importUsage()
{
    return QStringLiteral(
        "usage: soramiru import books SOURCE FILE [--workdir DIR] [--dry-run]\n"
        "         SOURCE: riiburu, fukuinkan, iwasaki, doshinsha, kaiseisha or kogumasha\n"
        "       soramiru import marc FILE [--start N] [--workdir DIR] [--dry-run]\n"
        "       soramiru import patrons FILE [--workdir DIR] [--dry-run]\n"
        "       soramiru import table NAME FILE [--format csv|tsv] [--keys 0-3] [--workdir DIR] [--dry-run]\n");
}

void printReview(const ImportReview &review, bool written, QTextStream &out)
{
    out << (written ? QStringLiteral("取込済み: ") : QStringLiteral("確認のみ（書き込んでいません）: ")) << review.summary()
        << '\n';
    // toCsv gives a header line even without problems, so an empty list is left out here. Its CR
    // LF line ends become plain LF for the text stream.
    if (!review.problems.empty())
        out << review.toCsv().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.flush();
}


int tableCommand(Database &data, const ImportArgs &args, QTextStream &out, QTextStream &err)
{
    const QString table = args.operands.value(0);
    const QString file = args.operands.value(1);
    if (!tables::exists(data, table)) {
        err << "No table " << table << " in the data.\n";
        return 1;
    }
    ReadOptions options;
    // A given format wins over the file name. Without one, tsv and txt in any letter case mean
    // tab-separated and every other extension means CSV: list.TXT is read with tabs, list.dat with
    // commas.
    const bool tabs = args.format.isEmpty() ? QFileInfo(file).suffix().compare(u"tsv", Qt::CaseInsensitive) == 0
                                                  || QFileInfo(file).suffix().compare(u"txt", Qt::CaseInsensitive) == 0
                                            : args.format == u"tsv";
    options.format = tabs ? FileFormat::Tsv : FileFormat::Csv;
    options.dryRun = args.dryRun;
    if (!QFileInfo::exists(file)) {
        err << file << ": no such file\n";
        return 1;
    }
    const ImportResult r = readTable(data, file, table, args.keys, options);
    // A stopped import prints only its error, not the review. Skipped lines alone do not stop it,
    // so they still end with status 0.
    if (r.stopped) {
        err << r.error << '\n';
        return 1;
    }
    printReview(r.review, !args.dryRun, out);
    return 0;
}

}  // namespace soramiru::tableio
