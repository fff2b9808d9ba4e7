/*
 * Brings fixed numbers to one six-digit text form, on which the rest leans: typed cells, lines of
 * a CSV file and keys already in the name table pass through fixedNumber(). Both CSV readers share
 * csvOptions(), which joins the header mapping to the line check; importCsv() stops at a bad line
 * and talks to the user, while reviewCsv() returns its findings. After reading,
 * rewriteFixedNumbers() brings the stored keys to the same form.
 */
#include "patrons/PatronRegistry.h"

#include "core/loans/LoanStore.h"

#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/Transaction.h"
#include "core/tables/TableExport.h"
#include "core/tables/TableImport.h"

#include <QFileInfo>

namespace soramiru::patrons {

// Surrounding spaces are dropped, and the range 0 to 999999 keeps the result at exactly six
// digits: " 92 " gives 000092, while 1000000, -1 and an empty text give nullopt.
std::optional<QString> fixedNumber(const QString &typed)
{
    bool ok = false;
    const qlonglong n = typed.trimmed().toLongLong(&ok);
    if (!ok || n < 0 || n > 999999)
        return std::nullopt;
    return QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
}

QString fixedNumberError(const QString &typed)
{
    return QStringLiteral("'%1' は固定番号（６桁の数値）ではありません。").arg(typed);
}

QString fixedNumberChangeRefusal(Database &data, const QString &from, const QString &to)
{
    if (from.isEmpty() || from == to)
        return {};
    auto count = [&](const char *sql) {
        Query q(data, QString::fromLatin1(sql));
        q.bind(QStringLiteral("PM1"), from);
        return q.scalar().toLongLong();
    };
    // Returned loans count too: the register and the statistics name the patron by it.
    const qint64 loans = count("SELECT COUNT(*) FROM kashibo WHERE NAME_ID = :PM1");
    const qint64 reservations = count("SELECT COUNT(*) FROM yoyaku WHERE Name_ID = :PM1");
    if (loans == 0 && reservations == 0)
        return {};
    return QStringLiteral("固定番号 %1 の利用者には貸出の記録が %2 件、予約が %3 件あるので、固定番号は %4 に変更できません。\n"
                          "固定番号は一意キーとなりますので、変更しないでください。")
        .arg(from)
        .arg(loans)
        .arg(reservations)
        .arg(to);
}

QString defaultCsvName()
{
    return QStringLiteral("Name.CSV");
}

bool exportCsv(Database &data, const QString &file, Prompter &prompter)
{
    if (QFileInfo::exists(file)
        && prompter.ask(tableio::overwriteQuestion(), AskButtons::YesNoCancel, Tone::Warning) != Answer::Yes)
        return false;
    // The column aliases become the header line. patronColumns() knows all four captions, so an
    // exported file can be read back; a caption renamed here must be added there too.
    return tableio::queryToCsv(data,
                               QStringLiteral("SELECT NAME_ID AS \"固定番号\", seito_No AS \"生徒番号\", sex AS \"性別\", "
                                              "NAME AS \"氏名\" FROM name ORDER BY NAME_ID"),
                               {}, file, prompter)
           == tableio::WriteResult::Written;
}

namespace {

// The file may carry 92 for the stored 000092: the key is matched as stored.
// A fixed number that is no whole number is refused as the grid refuses it.
QString normaliseFixedNumber(QStringList &values)
{
    if (values.isEmpty())
        return QString();
    const auto fixed = fixedNumber(values[0]);
    if (!fixed)
        return fixedNumberError(values[0]);
    values[0] = *fixed;
    return QString();
}

}  // namespace

tableio::ColumnPlan patronColumns(const QStringList &header)
{
    static const std::pair<const char16_t *, const char *> known[] = {
        {u"固定番号", "NAME_ID"}, {u"利用者番号", "NAME_ID"}, {u"NAME_ID", "NAME_ID"},
        {u"運用番号", "seito_No"}, {u"生徒番号", "seito_No"}, {u"seito_No", "seito_No"},
        {u"性別", "sex"}, {u"sex", "sex"},
        {u"氏名", "NAME"}, {u"名前", "NAME"}, {u"名　　前", "NAME"}, {u"NAME", "NAME"},
    };
    auto fieldOf = [](const QString &heading) {
        const QString h = heading.trimmed();
        for (const auto &[caption, field] : known)
            if (h.compare(QString::fromUtf16(caption), Qt::CaseInsensitive) == 0)
                return QString::fromLatin1(field);
        return QString();
    };
    tableio::ColumnPlan plan;
    plan.reason = QStringLiteral("利用者の登録で読み込むのは固定番号・運用番号・性別・氏名だけなので、この列は読み込みません。");
    bool named = false;
    QStringList seen;
    for (const QString &heading : header) {
        // The plan keeps one entry per heading, empty for a column to skip, so positions stay in
        // step with the file: 固定番号, 備考, 氏名, 名前 gives NAME_ID, empty, NAME, empty.
        QString field = fieldOf(heading);
        if (seen.contains(field))
            field.clear();  // a second column of the same meaning is not read
        if (!field.isEmpty()) {
            named = true;
            seen << field;
        }
        plan.fields << field;
    }
    // With no known heading at all, the list built so far is replaced by the fixed order, whatever
    // the number of headings.
    if (!named) {
        plan.fields = {QStringLiteral("NAME_ID"), QStringLiteral("seito_No"), QStringLiteral("sex"), QStringLiteral("NAME")};
        return plan;
    }
    // Without the key a line could not be tied to a patron, so a partly known header is an error
    // and not a reason to fall back on positions.
    if (!seen.contains(QStringLiteral("NAME_ID")))
        plan.error = QStringLiteral("ファイルの見出し行に固定番号の列がないので、利用者を読み込めません。\n見出し行：%1")
                         .arg(header.join(u','));
    return plan;
}

tableio::ReadOptions csvOptions()
{
    tableio::ReadOptions options;
    options.transform = fixedNumberCheck();
    options.columns = patronColumns;
    return options;
}

tableio::ImportResult reviewCsv(Database &data, const QString &file, bool dryRun)
{
    tableio::ReadOptions options = csvOptions();
    options.dryRun = dryRun;
    const tableio::ImportResult result = tableio::readTable(data, file, QStringLiteral("name"), 1, options);
    // A dry run must leave the table as it is, and a stopped read skips the rewrite as well. The
    // silent prompter is there because rewriteFixedNumbers() requires one, whereas this function
    // answers through its result.
    if (!dryRun && !result.stopped) {
        struct Silent final : Prompter {
            void inform(const QString &) override {}
            void warn(const QString &) override {}
            Answer ask(const QString &, AskButtons, Tone) override { return Answer::No; }
        } silent;
        rewriteFixedNumbers(data, silent);
    }
    return result;
}

tableio::NumberedLineCheck fixedNumberCheck()
{
    return [](int, QStringList &values) { return normaliseFixedNumber(values); };
}

qint64 importCsv(Database &data, const QString &file, Prompter &prompter)
{
    tableio::ReadOptions options = csvOptions();
    options.stopAtBadLine = true;
    const auto result = tableio::readTable(data, file, QStringLiteral("name"), 1, options);
    // The outcome is told first; the rewrite then runs whether the read stopped or not.
    if (result.stopped)
        prompter.warn(result.error);
    else
        tableio::tellChanges(result.review, prompter);
    rewriteFixedNumbers(data, prompter);
    return result.rows;
}

void rewriteFixedNumbers(Database &data, Prompter &prompter)
{
    try {
        Transaction t(data);
        Query all(data, QStringLiteral("SELECT NAME_ID FROM name"));
        all.exec();
        // The keys are gathered before the first UPDATE, so that the table is not changed while it
        // is being walked.
        QStringList pending;
        while (all.next())
            pending << all.text(QStringLiteral("NAME_ID"));
        Query rewrite(data, QStringLiteral("UPDATE name SET NAME_ID = :PM1 WHERE NAME_ID = :PM2"));
        for (const QString &id : pending) {
            // The key 92 becomes 000092; 000092 is left as it is, and so is a key that
            // fixedNumber() refuses.
            const auto fixed = fixedNumber(id);
            if (!fixed || *fixed == id)
                continue;
            // A transaction per row confines a clash to that row: the loop goes on, and the outer
            // commit keeps the other changes.
            Transaction row(data);
            try {
                rewrite.bind(QStringLiteral("PM1"), *fixed).bind(QStringLiteral("PM2"), id).exec();
                row.commit();
            } catch (const DbError &) {
                // Another patron has that number already; this one keeps its own.
            }
        }
        t.commit();
    } catch (const DbError &e) {
        prompter.warn(e.message());
    }
}

QString blankRowsQuestion()
{
    return QStringLiteral("利用者番号が空白のデータを削除します。");
}

bool deleteBlankRows(Database &data, Prompter &prompter)
{
    if (prompter.ask(blankRowsQuestion(), AskButtons::YesNo, Tone::Warning) != Answer::Yes)
        return false;
    // COALESCE makes NULL and the empty text one case. True means that the delete ran, even if it
    // matched nothing.
    data.exec(QStringLiteral("DELETE FROM name WHERE COALESCE(seito_No, '') = ''"));
    return true;
}

void normaliseOnClose(Database &data)
{
    LoanStore(data).tidyCounts();
}

}  // namespace soramiru::patrons
