#include "circulation/register/LendingRegister.h"

#include "core/AppError.h"
#include "core/db/Query.h"
#include "core/db/Transaction.h"

#include <algorithm>
#include <functional>

namespace soramiru::circulation {
namespace {

constexpr int kCachedPages = 32;
// Columns of a page row: the identity first, then registerTitles() order.
constexpr int kColumns = 10;

bool isDate(const QString &field)
{
    return field == u"kashidashibi" || field == u"henkyakuyotei" || field == u"henkyakubi";
}

int textBytes(const QString &field)
{
    if (field == u"seitoNo")
        return 5;
    if (field == u"NAME_ID")
        return 6;
    return 15;  // ISBN_ID
}

}  // namespace

QString RegisterFilter::where(QVariantMap &params) const
{
    QStringList conditions;
    if (range == DisplayRange::OnLoan)
        conditions << QStringLiteral("kashidashiF = '1'");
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

QString RegisterPages::identityExpr() const
{
    // kashibo has no key; the engine's own row address stands in for one.
    return db_.dialect().isSQLite() ? QStringLiteral("rowid") : QStringLiteral("ctid");
}

void RegisterPages::setFilter(const RegisterFilter &filter)
{
    filter_ = filter;
    refresh();
}

void RegisterPages::refresh()
{
    pages_.clear();
    QVariantMap params;
    Query q(db_, QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE ") + filter_.where(params));
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.bind(it.key(), it.value());
    count_ = int(q.scalar().toLongLong());
}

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
    const int offset = backwards ? count_ - from - rows : from;
    const QString dir = backwards ? QStringLiteral(" DESC") : QString();
    QVariantMap params;
    const QString sql =
        QStringLiteral("SELECT k.rid, k.seitoNo, k.NAME_ID, n.NAME, k.BOOK_ID, b.syomei2, k.kashidashiF, k.kashidashibi, "
                       "k.henkyakuyotei, k.henkyakubi, k.ISBN_ID FROM (SELECT %1 AS rid, seitoNo, NAME_ID, BOOK_ID, "
                       "kashidashiF, kashidashibi, henkyakuyotei, henkyakubi, ISBN_ID FROM kashibo WHERE %2 "
                       "ORDER BY kashidashibi%3, %1%3 LIMIT :LIM OFFSET :OFF) k "
                       "LEFT JOIN name n ON n.NAME_ID = k.NAME_ID LEFT JOIN BOOK b ON b.BOOK_ID = k.BOOK_ID "
                       "ORDER BY k.kashidashibi%3, k.rid%3")
            .arg(identityExpr(), filter_.where(params), dir);
    Query q(db_, sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.bind(it.key(), it.value());
    q.bind(QStringLiteral("LIM"), rows).bind(QStringLiteral("OFF"), offset).exec();
    std::vector<QVariantList> out;
    out.reserve(std::size_t(rows));
    while (q.next()) {
        QVariantList v;
        v.reserve(kColumns + 1);
        for (int c = 0; c <= kColumns; ++c)
            v << q.value(c);
        for (const int c : {7, 8, 9})
            v[c] = value::toDate(v[c]);
        out.push_back(std::move(v));
    }
    if (backwards)
        std::reverse(out.begin(), out.end());
    out.resize(std::size_t(rows), QVariantList(kColumns + 1));  // rows gone since the count
    ++pagesRead_;
    return *pages_.insert(number, std::move(out));
}

QVariant RegisterPages::value(int row, int column) const
{
    if (row < 0 || row >= count_ || column < 0 || column >= kColumns)
        return {};
    return page(row / kPageRows)[std::size_t(row % kPageRows)][column + 1];
}

QVariant RegisterPages::identity(int row) const
{
    if (row < 0 || row >= count_)
        return {};
    return page(row / kPageRows)[std::size_t(row % kPageRows)][0];
}

void RegisterPages::write(const QVariant &identity, const QVariantMap &fields)
{
    QStringList sets, names, holders;
    std::vector<std::function<void(Query &)>> binds;
    int n = 0;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        const QString field = it.key();
        if (!registerFields().contains(field) || field.isEmpty())
            throw AppError(QStringLiteral("%1 は変更できません。").arg(field));
        const QString holder = QStringLiteral("V%1").arg(++n);
        const QString typed = it.value().toString().trimmed();
        QVariant v;
        if (field == u"kashidashiF") {
            v = typed.isEmpty() ? QString(QStringLiteral("")) : QStringLiteral("1");
        } else if (isDate(field)) {
            if (!typed.isEmpty()) {
                const QDate d = it.value().typeId() == QMetaType::QDate
                                    ? it.value().toDate()
                                    : QDate::fromString(QString(typed).replace(u'-', u'/'), QStringLiteral("yyyy/M/d"));
                if (!d.isValid())
                    throw AppError(QStringLiteral("「%1」は日付ではありません。yyyy/mm/dd の形で入力してください。").arg(typed));
                v = d;
            }
        } else if (field == u"BOOK_ID") {
            if (!typed.isEmpty()) {
                bool ok = false;
                const qint64 id = typed.toLongLong(&ok);
                if (!ok)
                    throw AppError(QStringLiteral("入力したデータは数値ではありません。"));
                v = id;
            }
        } else {
            if (!typed.isEmpty())
                v = typed;
        }
        sets << field + QStringLiteral(" = :") + holder;
        names << field;
        holders << u':' + holder;
        const bool text = !isDate(field) && field != u"BOOK_ID";
        binds.push_back([holder, v, text, field](Query &q) {
            if (text && !v.isNull())
                q.bindText(holder, v.toString(), field == u"kashidashiF" ? 1 : textBytes(field));
            else
                q.bind(holder, v);
        });
    }
    Transaction tx(db_);
    if (identity.isNull()) {
        if (names.isEmpty()) {
            names << QStringLiteral("kashidashibi");
            holders << QStringLiteral(":V0");
            binds.push_back([](Query &q) { q.bind(QStringLiteral("V0"), QDate::currentDate()); });
        }
        Query q(db_, QStringLiteral("INSERT INTO kashibo (%1) VALUES (%2)").arg(names.join(u','), holders.join(u',')));
        for (auto &b : binds)
            b(q);
        q.exec();
    } else if (!sets.isEmpty()) {
        Query q(db_, QStringLiteral("UPDATE kashibo SET %1 WHERE %2 = %3")
                         .arg(sets.join(u','), identityExpr(),
                              db_.dialect().isSQLite() ? QStringLiteral(":ID") : QStringLiteral("CAST(:ID AS tid)")));
        for (auto &b : binds)
            b(q);
        q.bind(QStringLiteral("ID"), identity).exec();
        if (q.rowsAffected() != 1)
            throw AppError(QStringLiteral("この行は他の場所で変更または削除されています。表示し直してください。"));
    }
    tx.commit();
    refresh();
}

void RegisterPages::remove(const QVariant &identity)
{
    Query q(db_, QStringLiteral("DELETE FROM kashibo WHERE %1 = %2")
                     .arg(identityExpr(), db_.dialect().isSQLite() ? QStringLiteral(":ID") : QStringLiteral("CAST(:ID AS tid)")));
    q.bind(QStringLiteral("ID"), identity).exec();
    refresh();
}

qint64 deleteReturnedLoans(Database &db, const QDate &from, const QDate &to)
{
    Transaction tx(db);
    Query q(db, QStringLiteral("DELETE FROM kashibo WHERE COALESCE(kashidashiF, '') = '' "
                               "AND henkyakubi >= :PM1 AND henkyakubi <= :PM2"));
    q.bind(QStringLiteral("PM1"), from).bind(QStringLiteral("PM2"), to).exec();
    const qint64 n = q.rowsAffected();
    tx.commit();
    return n;
}

QString periodDeletionQuestion(const QString &rangeStart, const QString &rangeEnd)
{
    return QStringLiteral("返却予定日") + rangeStart + QStringLiteral("～") + rangeEnd +
           QStringLiteral("までのデータを削除します。");
}

// ---------------------------------------------------------------------------

RegisterModel::RegisterModel(RegisterPages &pages, QObject *parent) : QAbstractTableModel(parent), pages_(pages) {}

void RegisterModel::reload()
{
    beginResetModel();
    pages_.refresh();
    endResetModel();
}

int RegisterModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : pages_.rowCount(); }
int RegisterModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant RegisterModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const QVariant v = pages_.value(index.row(), index.column());
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy/MM/dd"));
    if (index.column() == 3 && role == Qt::DisplayRole && !v.isNull())
        return QStringLiteral("%1").arg(v.toLongLong(), 7, 10, QLatin1Char('0'));
    return v;
}

bool RegisterModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const QString field = registerFields().value(index.column());
    if (!index.isValid() || role != Qt::EditRole || field.isEmpty())
        return false;
    if (value.toString() == data(index, Qt::EditRole).toString())
        return true;
    try {
        pages_.write(pages_.identity(index.row()), {{field, value}});
    } catch (const AppError &e) {
        Q_EMIT refused(e.message());
        return false;
    }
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
