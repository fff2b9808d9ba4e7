#include "ledgers/LoanCounts.h"

#include "core/db/Query.h"
#include "core/db/Transaction.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace soramiru::ledgers {

namespace {

// A server's default working memory is too small to hash a hundred thousand
// groups, and the planner then walks the register in book-index order, one
// random read per loan. The setting lasts until the end of this read's own
// transaction.
void countOnServer(Database &db, const LoanFilter &filter, const QStringList &columns, const LoanCountProgress &progress,
                   const EachCount &each)
{
    Transaction tx(db);
    db.exec(QStringLiteral("SET LOCAL work_mem = '64MB'"));
    const QString list = columns.join(QStringLiteral(", "));
    Query q(db, QStringLiteral("SELECT ") + list + QStringLiteral(", COUNT(*) FROM kashibo") + filter.where +
                    QStringLiteral(" GROUP BY ") + list);
    for (const auto &[name, value] : filter.binds)
        q.bind(name, value);
    q.exec();
    const int n = static_cast<int>(columns.size());
    qint64 read = 0;
    QVariantList key;
    while (q.next()) {
        key.clear();
        for (int i = 0; i < n; ++i)
            key << q.value(i);
        const qint64 count = q.value(n).toLongLong();
        each(key, count);
        read += count;
    }
    tx.commit();
    if (progress)
        progress(read, read);
}

// SQLite: the keys of a slice of the register (in LOAN_ID order, so that the
// text stays bounded however long the period) as one text, a key a line;
// quote() keeps a line break inside a text within its quotes.
void countInProcess(Database &db, const LoanFilter &filter, const QStringList &columns, const LoanCountProgress &progress,
                    const EachCount &each, int slice)
{
    qint64 all = 0;
    if (progress) {
        Query count(db, QStringLiteral("SELECT COUNT(*) FROM kashibo") + filter.where);
        for (const auto &[name, value] : filter.binds)
            count.bind(name, value);
        all = count.scalar().toLongLong();
    }
    QStringList quoted;
    for (const QString &c : columns)
        quoted << QStringLiteral("quote(%1)").arg(c);
    const QString sql = QStringLiteral("SELECT group_concat(k, char(10)), COUNT(*), MAX(LOAN_ID) FROM (SELECT ") +
                        quoted.join(QStringLiteral(" || ',' || ")) + QStringLiteral(" AS k, kashibo.LOAN_ID FROM kashibo") +
                        filter.where + QStringLiteral(" AND kashibo.LOAN_ID > :afterLoan ORDER BY kashibo.LOAN_ID LIMIT %1)").arg(slice);
    // Keys are kept as texts until the end; each distinct one is read back once.
    QHash<QString, qint64> counts;
    qint64 read = 0;
    qint64 after = std::numeric_limits<qint64>::min();
    for (;;) {
        Query q(db, sql);
        for (const auto &[name, value] : filter.binds)
            q.bind(name, value);
        q.bind(QStringLiteral("afterLoan"), after);
        q.exec();
        if (!q.next())
            break;
        const qint64 rows = q.value(1).toLongLong();
        if (rows == 0)
            break;
        const QString text = q.value(0).toString();
        const QStringView all16(text);
        qsizetype start = 0;
        bool inText = false;
        for (qsizetype i = 0; i <= all16.size(); ++i) {
            if (i < all16.size()) {
                const QChar c = all16[i];
                if (c == u'\'')
                    inText = !inText;
                if (inText || c != u'\n')
                    continue;
            }
            ++counts[all16.sliced(start, i - start).toString()];
            start = i + 1;
        }
        read += rows;
        after = q.value(2).toLongLong();
        if (progress)
            progress(read, std::max(all, read));
        if (rows < slice)
            break;
    }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        each(unquoteSqlValues(it.key()), it.value());
    if (progress)
        progress(read, std::max(all, read));
}

}  // namespace

void countLoansBy(Database &db, const LoanFilter &filter, const QStringList &columns, const LoanCountProgress &progress,
                  const EachCount &each, int slice)
{
    if (db.dialect().isSQLite())
        countInProcess(db, filter, columns, progress, each, std::max(1, slice));
    else
        countOnServer(db, filter, columns, progress, each);
}

QVariantList unquoteSqlValues(QStringView text)
{
    QVariantList out;
    qsizetype i = 0;
    while (i <= text.size()) {
        if (i < text.size() && text[i] == u'\'') {
            QString value;
            ++i;
            while (i < text.size()) {
                if (text[i] == u'\'') {
                    if (i + 1 < text.size() && text[i + 1] == u'\'') {
                        value += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text[i++];
            }
            out << value;
        } else {
            qsizetype end = text.indexOf(u',', i);
            if (end < 0)
                end = text.size();
            const QStringView word = text.sliced(i, end - i);
            if (word == u"NULL") {
                out << QVariant();
            } else {
                bool ok = false;
                const qint64 whole = word.toLongLong(&ok);
                out << (ok ? QVariant(whole) : QVariant(word.toDouble()));
            }
            i = end;
        }
        // Past the comma that ends this value; done after the last one.
        if (i >= text.size())
            break;
        ++i;
    }
    return out;
}

}  // namespace soramiru::ledgers
