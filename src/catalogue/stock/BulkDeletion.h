#pragma once
// "一括図書削除" without widgets: a chosen group of books is marked with
// sakujoF, the librarian clears the marks of books to keep, and the marked
// books are deleted in one transaction together with their lending-register
// rows, after a question that says how many and names books still on loan.
// The marks that count are this workstation's own list: another
// workstation's choice rewrites the shared column, never what is deleted here.

#include "core/db/Database.h"
#include "core/ui/Prompter.h"

#include <QSet>
#include <QStringList>

namespace soramiru::catalogue {

namespace deletemsg {
inline const QString kQuestion = QStringLiteral(u"削除マークがついたデータを削除します。");
inline const QString kNothingMarked = QStringLiteral(u"削除マークがついた図書はありません。");
// The question with the count and the books on loan among the marked ones.
QString question(qint64 marked, const QStringList &onLoan, qint64 onLoanCount);
}  // namespace deletemsg

// The items of "選択", in order.
QStringList deletionItems();

class BulkDeletion {
public:
    BulkDeletion(Database &data, Prompter &prompter) : data_(data), prompter_(prompter) {}

    // Clears every mark, then marks the group of the item; answers its size.
    qint64 choose(int item);
    // -1 while nothing is chosen.
    int item() const { return item_; }
    void clearChoice() { item_ = -1; }
    // The listing of the chosen group (BOOK_ID, sakujoF, syomei1, syomei2).
    QString listSql() const;
    qint64 count();

    // The check box of one listed book.
    void setMark(qint64 id, bool marked);
    bool marked(qint64 id) const;
    qint64 markedCount();

    // "削除の実行": nothing without a choice; asks first; answers the books deleted.
    qint64 deleteMarked();

private:
    Database &data_;
    Prompter &prompter_;
    int item_ = -1;
    QSet<qint64> marks_;
};

}  // namespace soramiru::catalogue
