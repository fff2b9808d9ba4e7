/*
 * Feeds a table of loans, joined with patron and book data, to a Qt view in batches. A filter is
 * made from typed text, setFilter empties the model and loads the first batch, and the view asks
 * for more through canFetchMore and fetchMore. Each batch continues after the last row held, by
 * book number and loan number, not by counting an offset. The column list drives the SQL, the
 * headers and the cell positions, so its order matters throughout.
 */
#include "circulation/lentlist/LentList.h"

#include "core/AppError.h"
#include "core/db/Query.h"

namespace soramiru::circulation {
namespace {

// Picks the table alias for a column: kashidashibi becomes k.kashidashibi, NAME becomes n.NAME,
// and anything in neither list, such as ISBN, is taken from b. A new loan or patron column must be
// added to its list here, or it would be looked for in BOOK. BOOK_ID comes from the loan, so it is
// present even when the book's row is gone.
QString sourceOf(const QString &field)
{
    static const QStringList fromLoan{QStringLiteral("BOOK_ID"), QStringLiteral("NAME_ID"), QStringLiteral("kashidashiF"),
                                      QStringLiteral("kashidashibi"), QStringLiteral("henkyakuyotei"),
                                      QStringLiteral("henkyakubi")};
    static const QStringList fromName{QStringLiteral("seito_No"), QStringLiteral("sex"),    QStringLiteral("NAME"),
                                      QStringLiteral("Seito_NO2"), QStringLiteral("PostNo"), QStringLiteral("Adress"),
                                      QStringLiteral("Tel"),       QStringLiteral("syozoku_ID")};
    if (fromLoan.contains(field))
        return QStringLiteral("k.") + field;
    if (fromName.contains(field))
        return QStringLiteral("n.") + field;
    return QStringLiteral("b.") + field;
}

// Keeps the order of lentColumns, so column c of the result is column c of the model.
QString selectList()
{
    QStringList parts;
    for (const LentColumn &c : lentColumns())
        parts << sourceOf(c.field) + QStringLiteral(" AS ") + c.field;
    return parts.join(QStringLiteral(", "));
}

bool isDateField(const QString &f)
{
    return f == u"kashidashibi" || f == u"henkyakuyotei" || f == u"henkyakubi" || f == u"haiki_date" || f == u"tourokubi";
}

}  // namespace

// BOOK_ID must stay first: readPart takes the front of a row as its book number when it works out
// where to continue.
const std::vector<LentColumn> &lentColumns()
{
    static const std::vector<LentColumn> c{
        {QStringLiteral("BOOK_ID"), QStringLiteral("登録番号")},       {QStringLiteral("ISBN"), QStringLiteral("ISBNコード")},
        {QStringLiteral("syomei1"), QStringLiteral("シリーズ名")},     {QStringLiteral("syomei2"), QStringLiteral("書名")},
        {QStringLiteral("syomei3"), QStringLiteral("サブタイトル")},   {QStringLiteral("cyosya1"), QStringLiteral("著者１")},
        {QStringLiteral("cyosya2"), QStringLiteral("著者２")},         {QStringLiteral("cyosya3"), QStringLiteral("著者３")},
        {QStringLiteral("cyosya4"), QStringLiteral("著者４")},         {QStringLiteral("syuppansya"), QStringLiteral("出版社")},
        {QStringLiteral("syuppannen"), QStringLiteral("出版年")},      {QStringLiteral("ookisa"), QStringLiteral("大きさ")},
        {QStringLiteral("pageSuu"), QStringLiteral("ページ数")},       {QStringLiteral("kakaku"), QStringLiteral("価格")},
        {QStringLiteral("seikyu"), QStringLiteral("請求ラベル")},      {QStringLiteral("biko"), QStringLiteral("備考")},
        {QStringLiteral("NDC_ID"), QStringLiteral("NDC_ID")},          {QStringLiteral("HKN_ID"), QStringLiteral("保管場所_ID")},
        {QStringLiteral("ZAIGEN_ID"), QStringLiteral("財源_ID")},      {QStringLiteral("UKEIRE_ID"), QStringLiteral("受入先_ID")},
        {QStringLiteral("yoyakuF"), QStringLiteral("予約フラグ")},     {QStringLiteral("kintaiF"), QStringLiteral("禁貸フラグ")},
        {QStringLiteral("heikaF"), QStringLiteral("閉架フラグ")},      {QStringLiteral("haikiF"), QStringLiteral("廃棄フラグ")},
        {QStringLiteral("key1"), QStringLiteral("書名フリガナ")},      {QStringLiteral("key2"), QStringLiteral("著者名フリガナ")},
        {QStringLiteral("haiki_date"), QStringLiteral("廃棄日")},      {QStringLiteral("NAME_ID"), QStringLiteral("利用者番号")},
        {QStringLiteral("seito_No"), QStringLiteral("運用番号")},      {QStringLiteral("sex"), QStringLiteral("性別")},
        {QStringLiteral("NAME"), QStringLiteral("氏名")},              {QStringLiteral("kashidashiF"), QStringLiteral("貸出中")},
        {QStringLiteral("kashidashibi"), QStringLiteral("貸出日")},    {QStringLiteral("henkyakuyotei"), QStringLiteral("返却予定日")},
        {QStringLiteral("henkyakubi"), QStringLiteral("返却日")},      {QStringLiteral("Seito_NO2"), QStringLiteral("Seito_NO2")},
        {QStringLiteral("PostNo"), QStringLiteral("郵便番号")},        {QStringLiteral("Adress"), QStringLiteral("住所")},
        {QStringLiteral("Tel"), QStringLiteral("電話")},               {QStringLiteral("syozoku_ID"), QStringLiteral("所属_ID")},
        {QStringLiteral("tourokubi"), QStringLiteral("登録日")},
    };
    return c;
}

// Blank text gives the default filter. A book number has to be a whole number, so " 0012 " becomes
// 12 while "12a" throws an AppError; the other searches keep the trimmed text as it is.
LentFilter LentFilter::from(LentSearch search, const QString &typed)
{
    const QString t = typed.trimmed();
    if (t.isEmpty() || search == LentSearch::None)
        return {};
    if (search == LentSearch::BookNumber) {
        bool ok = false;
        const qint64 id = t.toLongLong(&ok);
        if (!ok)
            throw AppError(QStringLiteral("図書番号は数字で入力してください。"));
        return {search, id};
    }
    return {search, t};
}

LentListModel::LentListModel(Database &db, QObject *parent) : QAbstractTableModel(parent), db_(db) {}

// The first batch is fetched only after endResetModel, because rows may not be announced as
// inserted while a reset is open. Clearing atEnd_ also lets a model that stopped on an error read
// again.
void LentListModel::setFilter(const LentFilter &filter)
{
    beginResetModel();
    filter_ = filter;
    rows_.clear();
    atEnd_ = false;
    batches_ = 0;
    endResetModel();
    fetchMore({});
}

int LentListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int LentListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(lentColumns().size());
}

// The stored row is one value longer than the visible columns. That last value, the loan number,
// is out of reach here because valid indexes end at columnCount.
QVariant LentListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole) || index.row() >= int(rows_.size()))
        return {};
    return rows_[std::size_t(index.row())][index.column()];
}

QVariant LentListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    // Shows the database field name, not the caption stored next to it.
    return lentColumns()[std::size_t(section)].field;
}

bool LentListModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !atEnd_;
}

void LentListModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || atEnd_)
        return;
    try {
        readBatch();
    } catch (const AppError &e) {
        // Without this the view would repeat the failing query each time it asked for more rows.
        // Rows from earlier batches stay, since a batch reaches rows_ only when it is complete.
        atEnd_ = true;
        Q_EMIT failed(e.message());
    }
}

// Fills one batch from up to two queries. If kBatchRows were 100 and 30 loans without a number
// were left, the second call would ask for 70 numbered ones.
void LentListModel::readBatch()
{
    std::vector<QVariantList> batch;
    // Loans without a book number come first, then the others by number:
    // both engines give the same rows in the same order, whichever end of
    // the order their NULLs would sort to.
    readPart(batch, true);
    if (int(batch.size()) < kBatchRows)
        readPart(batch, false);
    ++batches_;
    // A short batch means the end. When the total is an exact multiple of the batch size, the last
    // full batch leaves this false, and one more read comes back empty and sets it.
    atEnd_ = int(batch.size()) < kBatchRows;
    if (batch.empty())
        return;
    // The last index is inclusive: 40 new rows after 100 are announced as 100 to 139. An empty
    // batch would give a last index below the first, hence the return above.
    beginInsertRows({}, int(rows_.size()), int(rows_.size() + batch.size()) - 1);
    for (auto &r : batch)
        rows_.push_back(std::move(r));
    endInsertRows();
}

// Reads the next rows of one part, with or without book numbers, and appends them to the batch.
void LentListModel::readPart(std::vector<QVariantList> &batch, bool withoutNumber)
{
    // The place to continue is the newest row, from this batch if it has any, otherwise from the
    // model. The pointer may lead into batch, so it must not be used once the loop below starts
    // appending.
    const QVariantList *last = !batch.empty() ? &batch.back() : (!rows_.empty() ? &rows_.back() : nullptr);
    const bool lastWithoutNumber = last && last->front().isNull();
    if (withoutNumber && last && !lastWithoutNumber)
        return;  // past that part already
    QStringList where;
    // With a book number filter the part without numbers matches nothing, as k.BOOK_ID cannot
    // equal a value and be NULL; the numbered part then supplies all rows.
    if (filter_.search == LentSearch::BookNumber)
        where << QStringLiteral("k.BOOK_ID = :V");
    else if (filter_.search == LentSearch::Isbn)
        where << QStringLiteral("b.ISBN = :V");
    else if (filter_.search == LentSearch::Student)
        where << QStringLiteral("n.seito_No = :V");
    if (withoutNumber) {
        where << QStringLiteral("k.BOOK_ID IS NULL");
        if (last)
            where << QStringLiteral("k.LOAN_ID > :LR");
    } else {
        where << QStringLiteral("k.BOOK_ID IS NOT NULL");
        // Continues strictly after the last pair. After book 12, loan 40, it accepts book 12, loan
        // 41 and book 13, loan 5, but not loan 40 again. When the last row had no number, this is
        // left out and the numbered part starts at its beginning.
        if (last && !lastWithoutNumber)
            where << QStringLiteral("k.BOOK_ID >= :LB AND (k.BOOK_ID > :LB2 OR k.LOAN_ID > :LR)");
    }
    const int wanted = kBatchRows - int(batch.size());
    // The left joins keep loans whose patron or book no longer exists. LOAN_ID settles the order
    // among loans of the same book; without it the continuation could skip or repeat rows.
    const QString sql = QStringLiteral("SELECT %1, k.LOAN_ID AS rid FROM kashibo k LEFT JOIN name n ON n.NAME_ID = k.NAME_ID "
                                       "LEFT JOIN BOOK b ON b.BOOK_ID = k.BOOK_ID WHERE %2 ORDER BY %3k.LOAN_ID LIMIT %4")
                            .arg(selectList(), where.join(QStringLiteral(" AND ")),
                                 withoutNumber ? QString() : QStringLiteral("k.BOOK_ID, "))
                            .arg(wanted);
    Query q(db_, sql);
    if (filter_.search != LentSearch::None)
        q.bind(QStringLiteral("V"), filter_.value);
    // These conditions must match those that added the placeholders above, so that each
    // placeholder in the text gets its value.
    if (withoutNumber && last)
        q.bind(QStringLiteral("LR"), last->back());
    if (!withoutNumber && last && !lastWithoutNumber)
        q.bind(QStringLiteral("LB"), last->front()).bind(QStringLiteral("LB2"), last->front()).bind(QStringLiteral("LR"), last->back());
    q.exec();
    const int columns = columnCount();
    while (q.next()) {
        QVariantList v;
        v.reserve(columns + 1);
        // Runs one past the visible columns to take in rid, the loan number that the next batch
        // reads with back().
        for (int c = 0; c <= columns; ++c) {
            QVariant value = q.value(c);
            // Date columns are converted, but a NULL stays NULL, as for a book not yet returned.
            if (c < columns && isDateField(lentColumns()[std::size_t(c)].field) && !value.isNull())
                value = value::toDate(value);
            v << value;
        }
        batch.push_back(std::move(v));
    }
}

}  // namespace soramiru::circulation
