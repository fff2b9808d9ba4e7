/*
 * Reads the loan table in pages of 100 rows, keeps them in memory and lets a table model show and
 * edit them. refresh() fixes the row count for the current filter, and the const readers then
 * fetch a page when a cell of it is first asked for. An existing row is changed or removed through
 * LoanStore together with the values shown, after which count and pages are read afresh. A new row
 * lives only in pending_, at the index just past the counted rows, until savePending() stores it.
 * The count starts at zero, so setFilter() or refresh() has to run before stored rows appear.
 */
#include "circulation/register/LendingRegister.h"

#include "core/AppError.h"
#include "core/db/Query.h"
#include "core/db/DbError.h"
#include "core/db/Transaction.h"
#include "core/loans/LoanStore.h"

#include <algorithm>
#include <functional>

namespace soramiru::circulation {
namespace {

// Up to 3,200 rows (32 pages of 100) stay in memory; the next page empties the whole cache and
// starts again.
constexpr int kCachedPages = 32;
// Columns of a page row: the identity first, then registerTitles() order.
constexpr int kColumns = 10;

// These are columns 6 to 8 of registerFields(), which sit at 7 to 9 in a cached row because the
// key comes first.
bool isDate(const QString &field)
{
    return field == u"kashidashibi" || field == u"henkyakuyotei" || field == u"henkyakubi";
}

}  // namespace

// Count and pages both use this clause, so they must get the same text and values or row numbers
// would no longer match. Both ends of the date range are included, and a range with only one end
// set is ignored.
QString RegisterFilter::where(QVariantMap &params) const
{
    QStringList conditions;
    if (range == DisplayRange::OnLoan)
        conditions << openLoanSql();
    else if (range == DisplayRange::Student) {
        conditions << QStringLiteral("seitoNo = :ST");
        params.insert(QStringLiteral("ST"), student);
    }
    if (from && to) {
        conditions << QStringLiteral("kashidashibi >= :D1 AND kashidashibi <= :D2");
        params.insert(QStringLiteral("D1"), *from);
        params.insert(QStringLiteral("D2"), *to);
    }
    return conditions.isEmpty() ? QStringLiteral("1=1") : conditions.join(QStringLiteral(" AND "));
}

// An empty entry marks a column looked up from another table, which makes it read-only in flags(),
// setData() and write(). The positions must agree with registerTitles() and with the SELECT in
// page(): BOOK_ID is column 3 here and position 4 in a cached row.
const QStringList &registerFields()
{
    static const QStringList f{QStringLiteral("seitoNo"),      QStringLiteral("NAME_ID"),       QString(),
                               QStringLiteral("BOOK_ID"),      QString(),                       QStringLiteral("kashidashiF"),
                               QStringLiteral("kashidashibi"), QStringLiteral("henkyakuyotei"), QStringLiteral("henkyakubi"),
                               QStringLiteral("ISBN_ID")};
    return f;
}

const QStringList &registerTitles()
{
    static const QStringList t{QStringLiteral("生徒番号"), QStringLiteral("固定番号"),   QStringLiteral("生徒名"),
                               QStringLiteral("図書コード"), QStringLiteral("書名"),     QStringLiteral("貸出"),
                               QStringLiteral("貸出日"),   QStringLiteral("返却予定日"), QStringLiteral("返却日"),
                               QStringLiteral("ISBN_ID")};
    return t;
}

RegisterPages::RegisterPages(Database &db) : db_(db) {}

void RegisterPages::setFilter(const RegisterFilter &filter)
{
    filter_ = filter;
    refresh();
}

// A row being typed survives this; since it is found by row == count_, it moves along with the new
// count.
void RegisterPages::refresh()
{
    pages_.clear();
    error_.clear();
    QVariantMap params;
    Query q(db_, QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE ") + filter_.where(params));
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.bind(it.key(), it.value());
    count_ = int(q.scalar().toLongLong());
}

// The result refers into the cache, and fetching another page may clear or rearrange that. Callers
// copy the cell they need at once, as value() and identity() do.
const std::vector<QVariantList> &RegisterPages::page(int number) const
{
    const auto found = pages_.constFind(number);
    if (found != pages_.constEnd())
        return *found;
    if (pages_.size() >= kCachedPages)
        pages_.clear();
    const int from = number * kPageRows;
    const int rows = std::max(0, std::min(kPageRows, count_ - from));
    // Pages in the second half are read backwards from the end, so the last
    // page costs what the first does.
    const bool backwards = from > count_ / 2;
    // With 1,050 rows, page 10 starts at 1,000 and has 50 rows; read backwards its offset is 1050
    // - 1000 - 50 = 0. Page 9 has 100 rows and offset 50, so it skips just those last 50.
    const int offset = backwards ? count_ - from - rows : from;
    const QString dir = backwards ? QStringLiteral(" DESC") : QString();
    QVariantMap params;
    // The limit is applied inside, before the joins, so names and titles are looked up only for
    // the rows of this page. LEFT JOIN keeps a loan whose patron or book is gone. LOAN_ID breaks
    // ties between equal lending dates; without it a row could turn up on two pages or on none.
    // The outer ORDER BY is needed because a join does not promise to keep the inner order.
    const QString sql =
        QStringLiteral("SELECT k.rid, k.seitoNo, k.NAME_ID, n.NAME, k.BOOK_ID, b.syomei2, k.kashidashiF, k.kashidashibi, "
                       "k.henkyakuyotei, k.henkyakubi, k.ISBN_ID FROM (SELECT %1 AS rid, seitoNo, NAME_ID, BOOK_ID, "
                       "kashidashiF, kashidashibi, henkyakuyotei, henkyakubi, ISBN_ID FROM kashibo WHERE %2 "
                       "ORDER BY kashidashibi%3, %1%3 LIMIT :LIM OFFSET :OFF) k "
                       "LEFT JOIN name n ON n.NAME_ID = k.NAME_ID LEFT JOIN BOOK b ON b.BOOK_ID = k.BOOK_ID "
                       "ORDER BY k.kashidashibi%3, k.rid%3")
            .arg(QStringLiteral("LOAN_ID"), filter_.where(params), dir);
    std::vector<QVariantList> out;
    out.reserve(std::size_t(rows));
    try {
        Query q(db_, sql);
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            q.bind(it.key(), it.value());
        q.bind(QStringLiteral("LIM"), rows).bind(QStringLiteral("OFF"), offset).exec();
        while (q.next()) {
            QVariantList v;
            v.reserve(kColumns + 1);
            for (int c = 0; c <= kColumns; ++c)
                v << q.value(c);
            // Converted once here, so that value() and shown() deal in QDate for stored rows.
            for (const int c : {7, 8, 9})
                v[c] = value::toDate(v[c]);
            out.push_back(std::move(v));
        }
    } catch (const DbError &e) {
        // Pages are read while the grid paints, where nothing may throw: the
        // rows show empty and the failure waits in error() for the window.
        // The page stays empty until the next refresh, so the failure is told once.
        if (error_.isEmpty())
            error_ = e.message();
        return *pages_.insert(number, std::vector<QVariantList>(std::size_t(rows), QVariantList(kColumns + 1)));
    }
    // Rows read in descending order are turned round, so a cached page is ascending whichever way
    // it was fetched.
    if (backwards)
        std::reverse(out.begin(), out.end());
    // value() and identity() index a page without a length check, so it must hold exactly as many
    // rows as the count promises.
    out.resize(std::size_t(rows), QVariantList(kColumns + 1));  // rows gone since the count
    ++pagesRead_;
    return *pages_.insert(number, std::move(out));
}

// The new row is tested first because its index is already outside the counted range. Its name and
// title cells stay empty, as no field belongs to them. For a stored row 237, column 3, the cell is
// page 2, row 37, position 4.
QVariant RegisterPages::value(int row, int column) const
{
    if (column < 0 || column >= kColumns)
        return {};
    if (pending_ && row == count_)
        return pending_->value(registerFields().value(column));
    if (row < 0 || row >= count_)
        return {};
    return page(row / kPageRows)[std::size_t(row % kPageRows)][column + 1];
}

QVariant RegisterPages::identity(int row) const
{
    if (row < 0 || row >= count_)
        return {};
    return page(row / kPageRows)[std::size_t(row % kPageRows)][0];
}

// This is the state handed to LoanStore with a change or removal, so it has to come from the same
// cached page the user is looking at.
QVariantMap RegisterPages::shown(int row) const
{
    QVariantMap out;
    for (int c = 0; c < kColumns; ++c)
        if (!registerFields().value(c).isEmpty())
            out.insert(registerFields().value(c), value(row, c));
    return out;
}

// A second call keeps the row already begun with everything typed into it; a fresh one starts with
// today as its lending date.
void RegisterPages::addPlaceholder()
{
    if (!pending_)
        pending_ = QVariantMap{{QStringLiteral("kashidashibi"), QDate::currentDate()}};
}

QString RegisterPages::takeError()
{
    return std::exchange(error_, QString());
}

namespace {

// The typed text of a field as the program value to store.
QVariant parsed(const QString &field, const QVariant &typedValue)
{
    // The flag is handled before the general empty check, so clearing it does not become the null
    // that other fields get. Even a typed 0 is stored as "1".
    const QString typed = typedValue.toString().trimmed();
    if (field == u"kashidashiF")
        return typed.isEmpty() ? QString(QStringLiteral("")) : QStringLiteral("1");
    if (typed.isEmpty())
        return {};
    if (isDate(field)) {
        // Text may use hyphens or slashes and single-digit months and days; an editor that
        // delivers a QDate skips the parsing.
        const QDate d = typedValue.typeId() == QMetaType::QDate
                            ? typedValue.toDate()
                            : QDate::fromString(QString(typed).replace(u'-', u'/'), QStringLiteral("yyyy/M/d"));
        if (!d.isValid())
            throw AppError(QStringLiteral("「%1」は日付ではありません。yyyy/mm/dd の形で入力してください。").arg(typed));
        return d;
    }
    if (field == u"BOOK_ID") {
        bool ok = false;
        const qint64 id = typed.toLongLong(&ok);
        if (!ok)
            throw AppError(QStringLiteral("入力したデータは数値ではありません。"));
        return id;
    }
    return typed;
}

const QString kChangedMeanwhile = QStringLiteral("この行は他の場所で変更または削除されています。表示し直してください。");

}  // namespace

RegisterPages::Write RegisterPages::write(int row, const QString &field, const QVariant &typedValue)
{
    // The empty test is needed besides contains(), because the list itself holds empty entries for
    // the read-only columns.
    if (field.isEmpty() || !registerFields().contains(field))
        throw AppError(QStringLiteral("%1 は変更できません。").arg(field));
    const QVariant v = parsed(field, typedValue);
    if (pending_ && row == count_) {
        pending_->insert(field, v);
        return Write::Kept;
    }
    // Any answer but Done is thrown before the refresh, so the pages stay as they were until the
    // display is reloaded.
    if (LoanStore(db_).changeRow(identity(row).toLongLong(), shown(row), {{field, v}}) != LoanStore::RowEdit::Done)
        throw AppError(kChangedMeanwhile);
    refresh();
    return Write::Written;
}

// True also when there was nothing to save. On false the row stays pending with its values, so
// typing can go on.
bool RegisterPages::savePending()
{
    if (!pending_)
        return true;
    if (LoanStore(db_).addRow(*pending_) != LoanStore::RowEdit::Done)
        return false;
    pending_.reset();
    refresh();
    return true;
}

void RegisterPages::dropPending()
{
    pending_.reset();
}

void RegisterPages::remove(int row)
{
    // A row never stored has no key to delete by, so dropping the typed values is enough.
    if (pending_ && row == count_) {
        pending_.reset();
        return;
    }
    if (LoanStore(db_).removeRow(identity(row).toLongLong(), shown(row)) != LoanStore::RowEdit::Done)
        throw AppError(kChangedMeanwhile);
    refresh();
}

// Works on the database alone; a RegisterPages still showing these loans needs a refresh()
// afterwards.
qint64 deleteReturnedLoans(Database &db, const QDate &from, const QDate &to)
{
    return LoanStore(db).removeReturnedBetween(from, to);
}

QString periodDeletionQuestion(const QString &rangeStart, const QString &rangeEnd)
{
    return QStringLiteral("返却予定日") + rangeStart + QStringLiteral("～") + rangeEnd +
           QStringLiteral("までのデータを削除します。");
}

// ---------------------------------------------------------------------------

RegisterModel::RegisterModel(RegisterPages &pages, QObject *parent) : QAbstractTableModel(parent), pages_(pages) {}

// The refresh sits between the reset calls so that views drop their old indexes before the row
// count changes.
void RegisterModel::reload()
{
    beginResetModel();
    pages_.refresh();
    endResetModel();
}

int RegisterModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : pages_.shownRows(); }
int RegisterModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant RegisterModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const QVariant v = pages_.value(index.row(), index.column());
    // Taken right after value(), since that call may have just read a page and failed. Taking it
    // clears it, so the remaining cells of the page do not repeat the message.
    const QString error = pages_.takeError();
    if (!error.isEmpty())
        // Told after the paint, never from inside it.
        QMetaObject::invokeMethod(
            const_cast<RegisterModel *>(this), [this, error] { Q_EMIT const_cast<RegisterModel *>(this)->refused(error); },
            Qt::QueuedConnection);
    // Applies to the edit role too, so the editor opens with text that parsed() accepts back.
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy/MM/dd"));
    // Book 123 displays as 0000123, while the editor gets the plain number. The null check keeps
    // an empty cell from showing as seven zeros.
    if (index.column() == 3 && role == Qt::DisplayRole && !v.isNull())
        return QStringLiteral("%1").arg(v.toLongLong(), 7, 10, QLatin1Char('0'));
    return v;
}

bool RegisterModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const QString field = registerFields().value(index.column());
    if (!index.isValid() || role != Qt::EditRole || field.isEmpty())
        return false;
    // Leaving an editor without a change writes nothing and triggers no reset.
    if (value.toString() == data(index, Qt::EditRole).toString())
        return true;
    RegisterPages::Write done = RegisterPages::Write::Kept;
    try {
        done = pages_.write(index.row(), field, value);
    } catch (const AppError &e) {
        Q_EMIT refused(e.message());
        return false;
    }
    // A value kept in the new row has not reached the database, so it does not count as an edit.
    if (done == RegisterPages::Write::Written)
        Q_EMIT rowEdited();
    // The row may have moved (a changed lending date) or left the range.
    beginResetModel();
    endResetModel();
    return true;
}

Qt::ItemFlags RegisterModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!registerFields().value(index.column()).isEmpty())
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant RegisterModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return registerTitles().value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

}  // namespace soramiru::circulation
