/*
 * Marks a group of books for deletion in two places, the sakujoF column of BOOK and the in-memory
 * set marks_, and deletes from the set. choose() fills both from the condition of one item,
 * setMark() changes both for one book, and deleteMarked() asks and then removes what the set
 * holds. Listing and counting query the table again with the item's condition, so they follow the
 * present column values and not the set. An item must be chosen before deleteMarked() does
 * anything.
 */
#include "catalogue/stock/BulkDeletion.h"

#include "core/loans/LoanStore.h"

#include "catalogue/BookRemoval.h"

#include "core/books/BookStore.h"
#include "core/db/Query.h"
#include "core/db/Transaction.h"

#include <algorithm>

namespace soramiru::catalogue {

namespace {

const QString kFlag = QStringLiteral("sakujoF");

// An item outside 0 to 3, such as the -1 of no choice, gives an empty condition, which the callers
// test for before they build any SQL.
QString groupWhere(int item)
{
    switch (item) {
    case 0:
        return QStringLiteral("kashidashiF = TRUE");
    case 1:
        return QStringLiteral("haikiF = TRUE");
    case 2:
        // COALESCE lets a flag that is NULL count as not set; a bare comparison with FALSE would
        // leave such books out of the group.
        return QStringLiteral("COALESCE(tenkenF, FALSE) = FALSE AND COALESCE(kashidashiF, FALSE) = FALSE AND "
                              "COALESCE(haikiF, FALSE) = FALSE");
    case 3:  // the weeding candidates marked in "蔵書の状況"
        return QStringLiteral("sakujoF = TRUE");
    default:
        return {};
    }
}

QList<qint64> ids(Database &db, const QString &sql)
{
    QList<qint64> out;
    Query q(db, sql);
    q.exec();
    while (q.next())
        out << q.value(0).toLongLong();
    return out;
}

}  // namespace

namespace deletemsg {
// onLoan may hold fewer lines than onLoanCount: with 8 books on loan and 5 lines given, the last
// line speaks of 3 more.
QString question(qint64 marked, const QStringList &onLoan, qint64 onLoanCount)
{
    QString text = kQuestion + QStringLiteral(u"\r削除する図書：%1冊").arg(marked);
    if (onLoanCount > 0) {
        text += QStringLiteral(u"\rうち貸出中：%1冊（返却済みになります。貸出簿の記録は残ります）").arg(onLoanCount);
        for (const QString &line : onLoan)
            text += QStringLiteral(u"\r　") + line;
        if (onLoanCount > onLoan.size())
            text += QStringLiteral(u"\r　ほか%1冊").arg(onLoanCount - onLoan.size());
    }
    return text;
}
}  // namespace deletemsg

QStringList deletionItems()
{
    return {QStringLiteral(u"未返却図書(貸出中)"), QStringLiteral(u"廃棄図書"), QStringLiteral(u"未確認図書(貸出・廃棄を除く)"),
            QStringLiteral(u"削除マーク済み図書(蔵書の状況)")};
}

qint64 BulkDeletion::choose(int item)
{
    const QString where = groupWhere(item);
    if (where.isEmpty())
        return 0;
    Transaction tx(data_);
    BookStore store(data_);
    // The group is read before the marks are cleared: one item is the marks themselves.
    const QList<qint64> group = ids(data_, QStringLiteral("SELECT BOOK_ID FROM BOOK WHERE ") + where);
    store.setFlag(ids(data_, QStringLiteral("SELECT BOOK_ID FROM BOOK WHERE sakujoF = TRUE")), kFlag, false);
    const qint64 n = store.setFlag(group, kFlag, true);
    tx.commit();
    // The set and the item change after the commit, so an exception above leaves the former choice
    // in force.
    marks_ = QSet<qint64>(group.cbegin(), group.cend());
    item_ = item;
    return n;
}

QString BulkDeletion::listSql() const
{
    const QString where = groupWhere(item_);
    if (where.isEmpty())
        return {};
    return QStringLiteral("SELECT BOOK_ID, sakujoF, syomei1, syomei2 FROM BOOK WHERE ") + where +
           QStringLiteral(" ORDER BY BOOK_ID");
}

qint64 BulkDeletion::count()
{
    const QString where = groupWhere(item_);
    if (where.isEmpty())
        return 0;
    return Query(data_, QStringLiteral("SELECT COUNT(*) FROM BOOK WHERE ") + where).scalar().toLongLong();
}

void BulkDeletion::setMark(qint64 id, bool marked)
{
    BookStore(data_).setFlag({id}, kFlag, marked);
    if (marked)
        marks_.insert(id);
    else
        marks_.remove(id);
}

bool BulkDeletion::marked(qint64 id) const
{
    return marks_.contains(id);
}

qint64 BulkDeletion::markedCount()
{
    return marks_.size();
}

qint64 BulkDeletion::deleteMarked()
{
    if (item_ < 0)
        return 0;
    const qint64 marked = markedCount();
    if (marked == 0) {
        prompter_.inform(deletemsg::kNothingMarked);
        return 0;
    }
    // This workstation's reviewed list, whatever another one has marked
    // in the shared column since.
    QList<qint64> chosen(marks_.cbegin(), marks_.cend());
    std::sort(chosen.begin(), chosen.end());
    QStringList named;
    qint64 onLoan = 0;
    {
        Query q(data_, QStringLiteral("SELECT syomei2, kashidashiF FROM BOOK WHERE BOOK_ID = :PM1"));
        LoanStore loans(data_);
        for (const qint64 id : chosen) {
            q.bind(QStringLiteral("PM1"), id).exec();
            if (!q.next())
                continue;
            // Either the book's flag or the register is enough to count as on loan. The increment
            // runs for each such book, so a sixth is still counted though no longer named.
            if ((q.flag(QStringLiteral("kashidashiF")) || loans.isOpen(id)) && ++onLoan <= 5)
                named << QStringLiteral("%1 %2").arg(id, 7, 10, QLatin1Char('0')).arg(q.text(QStringLiteral("syomei2")));
        }
    }
    if (prompter_.ask(deletemsg::question(marked, named, onLoan), AskButtons::YesNo, Tone::Warning) != Answer::Yes)
        return 0;

    // Opened after the answer, so no transaction is held while the question waits.
    Transaction tx(data_);
    const qint64 removed = BookStore(data_).removeMany(chosen);
    tx.commit();
    marks_.clear();
    item_ = -1;
    return removed;
}

}  // namespace soramiru::catalogue
