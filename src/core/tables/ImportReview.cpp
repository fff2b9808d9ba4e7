/*
 * Collects what happens to the lines of an import and renders it as a one-line summary or as CSV.
 * skip and change each keep a counter and the problem list in step, while added and updated are
 * only read here and must be set by the importer.
 */
#include "core/tables/ImportReview.h"

#include "core/tables/CsvParser.h"

#include <QStringList>

namespace soramiru::tableio {

void ImportReview::skip(int line, const QString &field, const QString &value, const QString &reason)
{
    // Counts every call, so a line left out should be reported once.
    ++skipped;
    problems.push_back({line, field, value, reason, true});
}

void ImportReview::change(int line, const QString &field, const QString &value, const QString &reason)
{
    if (line != lastChangedLine_) {
        ++changed;
        lastChangedLine_ = line;
    }
    problems.push_back({line, field, value, reason, false});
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
        out += QString::number(p.line) + u',' + csv::quoted(p.field) + u',' + csv::quoted(p.value) + u','
               + csv::quoted(p.reason) + u','
               + csv::quoted(p.skipped ? QStringLiteral("読み込まない") : QStringLiteral("値を変えて読み込む"))
               + QStringLiteral("\r\n");
    }
    return out;
}

}  // namespace soramiru::tableio
