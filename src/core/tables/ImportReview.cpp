/*
 * Collects what an import does with each line and turns it into text for display or CSV. skip(),
 * change() and column() append to one problem list, and the first two also keep the counters that
 * summary() prints; added and updated are left to the caller. toCsv() builds its rows from the
 * other text helpers.
 */
#include "core/tables/ImportReview.h"

#include "core/tables/CsvParser.h"

#include <QStringList>

namespace soramiru::tableio {

void ImportReview::skip(int line, const QString &field, const QString &value, const QString &reason, int fileLine)
{
    ++skipped;
    // The file line is kept only where it differs: 5 and 5 store 0, while 12 and 14 store 14.
    problems.push_back({line, fileLine == line ? 0 : fileLine, field, value, reason, true, false});
}

void ImportReview::change(int line, const QString &field, const QString &value, const QString &reason, int fileLine)
{
    // Only the latest line is remembered, so all changes of one line must be reported in
    // succession: 7, 7, 9 counts two lines.
    if (line != lastChangedLine_) {
        ++changed;
        lastChangedLine_ = line;
    }
    problems.push_back({line, fileLine == line ? 0 : fileLine, field, value, reason, false, false});
}

void ImportReview::column(const QString &heading, const QString &reason)
{
    problems.push_back({1, 0, heading, QString(), reason, false, true});
}

QString ImportReview::excerpt(const QString &value)
{
    if (value.size() <= kExcerpt)
        return value;
    // A value of 250 units keeps its first 100 and is followed by its full length, 250.
    qsizetype cut = kExcerpt;
    if (value[cut - 1].isHighSurrogate())
        --cut;  // never half a character
    return value.left(cut) + QStringLiteral("…（全 %1 文字）").arg(value.size());
}

QString ImportReview::handling(const ImportProblem &p)
{
    // Tested first, because a column entry has skipped false and would otherwise read as a changed
    // value.
    if (p.column)
        return QStringLiteral("この列は読み込まない");
    return p.skipped ? QStringLiteral("読み込まない") : QStringLiteral("値を変えて読み込む");
}

QString ImportReview::lineText(const ImportProblem &p)
{
    if (p.fileLine <= 0 || p.fileLine == p.line)
        return QString::number(p.line);
    return QStringLiteral("%1（ファイルの %2 行目）").arg(p.line).arg(p.fileLine);
}

QString ImportReview::summary() const
{
    return QStringLiteral("追加 %1 件、更新 %2 件、読み込まない行 %3 件、値を変えて読み込む行 %4 件")
        .arg(added)
        .arg(updated)
        .arg(skipped)
        .arg(changed);
}

QString ImportReview::toCsv() const
{
    QString out = QStringLiteral("\"行\",\"項目\",\"値\",\"理由\",\"扱い\"\r\n");
    for (const ImportProblem &p : problems) {
        // A bare number where the row is the file's line too, as spreadsheets sort it.
        const bool moved = p.fileLine > 0 && p.fileLine != p.line;
        // The value is shortened before quoting, so the cut can never remove a closing quote or
        // split a doubled one.
        out += (moved ? csv::quoted(lineText(p)) : QString::number(p.line)) + u',' + csv::quoted(p.field) + u','
               + csv::quoted(excerpt(p.value)) + u',' + csv::quoted(p.reason) + u',' + csv::quoted(handling(p)) + QStringLiteral("\r\n");
    }
    return out;
}

}  // namespace soramiru::tableio
