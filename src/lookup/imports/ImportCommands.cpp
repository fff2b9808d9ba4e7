/*
 * Runs the two book imports without a window: each command reviews the file, stops there on a dry
 * run, and otherwise applies the review held by the same import object. Errors go to err with
 * status 1, an unknown source name gives the usage and status 2, and a finished run prints its
 * review to out with status 0. No Progress is passed.
 */
#include "lookup/imports/ImportCommands.h"

#include "lookup/imports/BookCsvImport.h"
#include "lookup/imports/MarcFileImport.h"

namespace soramiru::imports {
namespace {

// The command prints the review itself; the window's closing message has no one to read it.
class QuietPrompter final : public Prompter {
public:
    void inform(const QString &) override {}
    void warn(const QString &) override {}
    Answer ask(const QString &, AskButtons, Tone) override { return Answer::No; }
};

}  // namespace

int booksCommand(Database &data, const tableio::ImportArgs &args, QTextStream &out, QTextStream &err)
{
    const auto source = sourceByName(args.operands.value(0));
    if (!source) {
        err << tableio::importUsage();
        return 2;
    }
    BookCsvImport import(data);
    CsvImportResult result = import.review(*source, args.operands.value(1));
    if (!result.error.isEmpty()) {
        err << result.error << '\n';
        return 1;
    }
    if (!args.dryRun) {
        result = import.apply();
        if (!result.written) {
            err << (result.error.isEmpty() ? QStringLiteral("Import not done.") : result.error) << '\n';
            return 1;
        }
    }
    tableio::printReview(result.review, result.written, out);
    return 0;
}

int marcCommand(Database &data, const tableio::ImportArgs &args, QTextStream &out, QTextStream &err)
{
    MarcImportOptions options;
    if (!args.start.isEmpty()) {
        options.numbering = MarcNumbering::FromStart;
        options.startNumber = args.start;
    }
    // The rows come in code order, so the front one has the lowest code; an empty table gives a
    // null QVariant, which then stands as the default.
    auto first = [&](const QString &table) {
        const auto rows = codeChoices(data, table);
        return rows.empty() ? QVariant() : QVariant(rows.front().id);
    };
    options.defaultHkn = first(QStringLiteral("HKN"));
    options.defaultZaigen = first(QStringLiteral("ZAIGEN"));
    options.defaultUkeire = first(QStringLiteral("UKEIRE"));
    QuietPrompter quiet;
    MarcFileImport import(data, quiet);
    MarcImportResult result = import.review(args.operands.value(0), options);
    if (!result.error.isEmpty()) {
        err << result.error << '\n';
        return 1;
    }
    // A MARC review is marked stopped even when it succeeds, since nothing is written yet, so
    // stopped is tested only after apply().
    if (!args.dryRun) {
        result = import.apply();
        if (result.stopped) {
            err << (result.error.isEmpty() ? QStringLiteral("Import not done.") : result.error) << '\n';
            return 1;
        }
    }
    tableio::printReview(result.review, !args.dryRun, out);
    return 0;
}

}  // namespace soramiru::imports
