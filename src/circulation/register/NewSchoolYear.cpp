/*
 * Does the register's work for a new school year: deleting the leavers of a number range and
 * giving the remaining patrons new operational numbers. New numbers wait in Seito_NO2, entered
 * singly by setNewNumber or from a file by importNewNumbers, until applyNewNumbers moves them into
 * seito_No. exportNewNumbers writes both numbers to a file. The deletion, the import and the final
 * move each work in a transaction of their own.
 */
#include "circulation/register/NewSchoolYear.h"

#include "circulation/passbook/Passbook.h"
#include "core/AppError.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/Transaction.h"
#include "core/loans/LoanStore.h"
#include "core/loans/TableLock.h"
#include "core/loans/ReservationStore.h"
#include "core/tables/TableExport.h"
#include "core/tables/TextFile.h"
#include "core/text/Cp932.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace soramiru::circulation {
namespace {

// Counted in CP932 bytes, where a full-width character takes two: five half-width digits fit,
// three full-width ones do not.
constexpr int kNumberBytes = 5;

// The statement must name its bounds PM1 and PM2; the answer is the number of rows it changed.
qint64 run(Database &db, const QString &sql, const QString &from, const QString &to)
{
    Query q(db, sql);
    q.bind(QStringLiteral("PM1"), from).bind(QStringLiteral("PM2"), to).exec();
    return q.rowsAffected();
}

}  // namespace

std::optional<QString> leaverRangeError(const QString &from, const QString &to)
{
    if (from.trimmed().isEmpty() || to.trimmed().isEmpty())
        return QStringLiteral("開始番号と終了番号の両方に運用番号を入力してください。");
    // Compared as text, like the numbers themselves: "9" to "10101" is refused, because "9" sorts
    // after "1".
    if (from > to)
        return QStringLiteral("開始番号が終了番号より大きくなっています。範囲を確認してください。");
    return std::nullopt;
}

LeaverDeletion deleteLeavers(Database &db, const QString &from, const QString &to, const ReadingPolicy &reading)
{
    // A bad range throws before the transaction begins, so nothing has been touched.
    if (const auto error = leaverRangeError(from, to))
        throw AppError(*error);
    LeaverDeletion done;
    Transaction tx(db);
    done.loans = LoanStore(db).removeReturnedOfNumbers(from, to);
    // The leavers' rows first, so a loan a desk is making for one of them is
    // seen by the test below once committed (see lockRows).
    lockRows(db, QStringLiteral("name"), QStringLiteral("seito_No >= :PM1 AND seito_No <= :PM2"), {from, to});
    // A patron who still holds a book stays, whatever a drifted count says.
    done.patrons = run(db,
                       QStringLiteral("DELETE FROM name WHERE seito_No >= :PM1 AND seito_No <= :PM2 "
                                      "AND COALESCE(mihenkyakuSU, 0) = 0 AND NOT EXISTS (SELECT 1 FROM kashibo "
                                      "WHERE kashibo.NAME_ID = name.NAME_ID AND ") + openLoanSql() + QStringLiteral(")"),
                       from, to);
    done.reservations = ReservationStore(db).removeOfNumbers(from, to);
    // From here on the steps look for data whose patron is gone, so they follow the deletion
    // above, inside the same transaction.
    done.readingLines = ReadingRecord(db).forgetLeavers(reading);
    // The passbook marks count lines of the reading record, so they go only when the policy
    // removes the record too.
    if (reading.removeOnLeaving)
        Passbook::forgetLeavers(db);
    tx.commit();
    return done;
}

QString leaverDeletionReport(const LeaverDeletion &done)
{
    QString text = QStringLiteral("削除しました。\n貸出簿（返却済み）：%1件\n生徒：%2名\n予約：%3件")
                       .arg(done.loans)
                       .arg(done.patrons)
                       .arg(done.reservations);
    // The line on reading records appears only when some were removed.
    if (done.readingLines > 0)
        text += QStringLiteral("\n読書記録：%1件").arg(done.readingLines);
    return text;
}

// Returns an empty text when the number was stored, otherwise the reason for refusing it. A blank
// number is stored as NULL, which withdraws a waiting one, and seito_No is left alone.
QString setNewNumber(Database &db, const QString &nameId, const QString &newNumber)
{
    const QString value = newNumber.trimmed();
    if (cp932::byteLength(value) > kNumberBytes)
        return QStringLiteral("新運用番号は半角5文字以内で入力してください。");
    Query(db, QStringLiteral("UPDATE name SET Seito_NO2 = :PM1 WHERE NAME_ID = :PM2"))
        .bind(QStringLiteral("PM1"), value.isEmpty() ? QVariant() : QVariant(value))
        .bind(QStringLiteral("PM2"), nameId)
        .exec();
    return {};
}

qint64 applyNewNumbers(Database &db)
{
    Transaction tx(db);
    // The right-hand sides read the row as it was, so seito_No receives the waiting number
    // although the same statement clears it. Patrons without one are skipped, and a second run
    // finds nothing to change.
    Query q(db, QStringLiteral("UPDATE name SET seito_No = Seito_NO2, Seito_NO2 = NULL WHERE COALESCE(Seito_NO2, '') <> ''"));
    q.exec();
    const qint64 changed = q.rowsAffected();
    tx.commit();
    return changed;
}

// Splits at commas and at runs of blanks or tabs, outside quotes. 10101,10201 and "10101" "10201"
// and 10101 , 10201 all give the same two values.
QStringList splitNewNumberLine(const QString &line)
{
    QStringList values;
    QString current;
    bool quoted = false;
    bool pending = false;     // a value has begun (quotes alone make an empty value)
    bool afterComma = false;  // the last separator was a comma
    const auto finish = [&] {
        // Commas that stood inside quotes are dropped from the value, so "10,101" becomes 10101.
        current.remove(u',');
        values << current;
        current.clear();
        pending = false;
    };
    for (const QChar ch : line) {
        if (ch == u'"') {
            // The quote itself is not kept. Marking a value as begun lets "" count as an empty
            // value instead of vanishing.
            quoted = !quoted;
            pending = true;
        } else if (!quoted && ch == u',') {
            // In 10101 , 10201 the blank has already closed the first value, so the comma must not
            // add an empty one. After another comma, or at the very start, it does stand for an
            // empty value.
            if (pending || afterComma || values.isEmpty())
                finish();
            afterComma = true;
        } else if (!quoted && (ch == u' ' || ch == u'\t')) {
            if (pending) {
                finish();
                afterComma = false;
            }
        } else {
            current += ch;
            pending = true;
            afterComma = false;
        }
    }
    // A comma at the end still announces a value: 10101, gives "10101" and an empty text, which
    // the import uses to clear the new number.
    if (pending || afterComma)
        finish();
    return values;
}

// Reads and checks the whole file before writing, so each error return comes before the
// transaction and its message that nothing was changed holds.
NewNumberImport importNewNumbers(Database &db, const QString &file)
{
    NewNumberImport result;
    QString readError;
    const auto bytes = textfile::readAll(file, &readError);
    if (!bytes) {
        result.error = QStringLiteral("ファイルを読めませんでした。\n%1").arg(readError.isEmpty() ? file : readError);
        return result;
    }
    const textfile::Decoded decoded = textfile::decode(*bytes);
    if (!decoded.error.isEmpty()) {
        result.error = QStringLiteral("ファイルの文字を読めませんでした。\n%1").arg(decoded.error);
        return result;
    }
    // The pair \r\n is tried first; otherwise it would count as two line breaks and upset the line
    // numbers in the messages.
    QStringList lines = decoded.text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    if (!lines.isEmpty())
        lines.removeFirst();  // the header

    struct Change {
        QString current, next;
    };
    std::vector<Change> changes;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty())
            continue;
        const QStringList values = splitNewNumberLine(lines[i]);
        const int lineNo = i + 2;
        if (values.size() < 2) {
            result.error = QStringLiteral("%1行目に新運用番号の欄がありません。\n取り込みを中止しました（何も変更していません）。")
                               .arg(lineNo);
            return result;
        }
        if (cp932::byteLength(values[1]) > kNumberBytes || cp932::byteLength(values[0]) > kNumberBytes) {
            result.error = QStringLiteral("%1行目の運用番号「%2」「%3」が5桁を超えています。\n取り込みを中止しました（何も変更していません）。")
                               .arg(lineNo)
                               .arg(values[0], values[1]);
            return result;
        }
        // Only the first two values are used; further columns are ignored.
        changes.push_back({values[0], values[1]});
    }

    Transaction tx(db);
    for (const Change &c : changes) {
        // The first patron in operational-number order with that number.
        Query find(db, QStringLiteral("SELECT NAME_ID FROM name WHERE seito_No = :PM1 ORDER BY seito_No, NAME_ID"));
        find.bind(QStringLiteral("PM1"), c.current).exec();
        // An unknown number does not stop the import; it is counted for the report.
        if (!find.next()) {
            ++result.unknown;
            continue;
        }
        // Only Seito_NO2 changes, so the search by seito_No gives the same patron for every line.
        // If a number is listed twice, the later line stands.
        Query(db, QStringLiteral("UPDATE name SET Seito_NO2 = :PM1 WHERE NAME_ID = :PM2"))
            .bind(QStringLiteral("PM1"), c.next.isEmpty() ? QVariant() : QVariant(c.next))
            .bind(QStringLiteral("PM2"), find.value(0))
            .exec();
        ++result.set;
    }
    tx.commit();
    return result;
}

QString newNumberImportReport(const NewNumberImport &result)
{
    QString text = QStringLiteral("%1名の新運用番号を取り込みました。").arg(result.set);
    if (result.unknown > 0)
        text += QStringLiteral("\n運用番号が見つからない%1行は読み飛ばしました。").arg(result.unknown);
    return text;
}

bool exportNewNumbers(Database &db, const QString &file, Prompter &prompter)
{
    // An existing file is replaced only on a clear Yes; No and Cancel both return false before
    // anything is written.
    if (QFileInfo::exists(file)
        && prompter.ask(tableio::overwriteQuestion(), AskButtons::YesNoCancel, Tone::Warning) != Answer::Yes)
        return false;
    // Quoted aliases keep the field names' case on either engine.
    return tableio::queryToCsv(db,
                               QStringLiteral("SELECT seito_No AS \"seito_No\", Seito_NO2 AS \"Seito_NO2\" FROM name "
                                              "ORDER BY seito_No, NAME_ID"),
                               {}, file, prompter)
           == tableio::WriteResult::Written;
}

}  // namespace soramiru::circulation
