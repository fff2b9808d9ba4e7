#pragma once
// What an import will do (or did) with a file, line by line: the one answer
// every importer gives before anything is written, shown in the review
// window, printed by the command line and exportable as CSV.

#include <QString>

#include <vector>

namespace soramiru::tableio {

struct ImportProblem {
    int line = 0;      // the row a spreadsheet shows (a quoted line break does not count; the header is 1)
    int fileLine = 0;  // the file's own line where that row begins, when it differs (a quoted line break before it)
    QString field;     // the column or book field concerned; empty for the whole line
    QString value;     // the value as the file holds it
    QString reason;
    bool skipped = false;  // the line is left out; otherwise it is written with a changed value
    bool column = false;   // a column of the file that is not read (field: its heading); no line of its own
};

struct ImportReview {
    qint64 added = 0;
    qint64 updated = 0;
    qint64 skipped = 0;  // lines left out
    qint64 changed = 0;  // lines written with a value changed (cut, class set to 0, ISBN left empty)
    std::vector<ImportProblem> problems;

    // A line left out, with why.
    void skip(int line, const QString &field, const QString &value, const QString &reason, int fileLine = 0);
    // A value of a line that is written changed; a line counts once however many of its values change.
    void change(int line, const QString &field, const QString &value, const QString &reason, int fileLine = 0);
    // A column of the file that is not read, named by its heading.
    void column(const QString &heading, const QString &reason);
    // "12" or, where the file's own line differs, "12（ファイルの 14 行目）".
    static QString lineText(const ImportProblem &p);
    // A value as the review shows it: whole when short, else its start and its
    // length (a title of megabytes is no help in a list, and would make one of
    // its size three times over).
    static QString excerpt(const QString &value);
    static constexpr int kExcerpt = 100;
    // "読み込まない", "値を変えて読み込む" or, for a column, "この列は読み込まない".
    static QString handling(const ImportProblem &p);

    qint64 accepted() const { return added + updated; }
    // "追加 12 件、更新 3 件、…" for the window's heading and the command line.
    QString summary() const;
    // Header and one line per problem, for a CSV file (CP932 when written with textfile::write).
    QString toCsv() const;

private:
    int lastChangedLine_ = -1;
};

}  // namespace soramiru::tableio
