#include "core/tables/TableImport.h"

#include "core/db/DbError.h"
#include "core/db/FieldText.h"
#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/db/Transaction.h"
#include "core/schema/Schema.h"
#include "core/tables/CsvParser.h"
#include "core/tables/TextFile.h"
#include "core/text/Cp932.h"
#include "core/text/Splitting.h"

#include <QHash>
#include <QRegularExpression>

#include <memory>

namespace soramiru::tableio {
namespace {

// A value that cannot go into its field, with the reason.
struct BadValue {
    QString message;
};

// Writes the values of one file line into the table by the key mode. Value i
// of a line belongs to field i; an engine-numbered first field takes part in
// finding the row but is never written (the engine numbers it).
class LineWriter {
public:
    LineWriter(Database &db, const QString &table, int keyCount) : db_(db), table_(db.dialect().tableName(tables::checkedName(table)))
    {
        fields_ = db.fields(table);
        if (fields_.empty())
            throw DbError(QStringLiteral("Table %1 does not exist").arg(table));
        first_ = fields_.front().type == FieldType::AutoInc ? 1 : 0;
        if (keyCount > 0) {
            const TableDef *def = schema::find(table);
            QStringList key = def ? def->primaryKey : QStringList();
            if (key.isEmpty())
                for (const auto &f : fields_)
                    key << f.name;
            keyIndexes_ = indexesOf(key.mid(0, keyCount));
            // A shorter key than the primary key finds the first row of its
            // prefix in key order, and only that row is overwritten.
            const bool primary = def && !def->primaryKey.isEmpty();
            fullKey_ = primary ? indexesOf(def->primaryKey) : keyIndexes_;
            // A whole primary key of written fields lets the engine match and
            // write in one statement.
            upsert_ = primary && first_ == 0 && keyCount >= def->primaryKey.size();
        }
    }

    // Throws BadValue or DbError.
    void write(const QStringList &values)
    {
        const int count = std::min<int>(static_cast<int>(values.size()), static_cast<int>(fields_.size()));
        QVariantList converted;
        for (int i = 0; i < count; ++i)
            converted << (i < first_ ? fieldtext::toValue(values[i], fields_[i]).value_or(QVariant()) : convert(values[i], fields_[i]));
        if (upsert_ && keysLeadValues(count)) {
            Query &q = upsertQuery(count);
            for (int i = 0; i < count; ++i)
                q.bind(valueName(i), converted[i]);
            q.exec();
            return;
        }
        QVariantList foundKey;
        if (!keyIndexes_.empty()) {
            Query &find = findQuery();
            for (size_t k = 0; k < keyIndexes_.size(); ++k) {
                const int pos = keyIndexes_[k];
                find.bind(keyName(k), pos < count ? converted[pos] : QVariant());
            }
            find.exec();
            if (find.next())
                for (size_t k = 0; k < fullKey_.size(); ++k)
                    foundKey << find.value(static_cast<int>(k));
        }
        const bool found = !foundKey.isEmpty();
        if (found && count <= first_)
            return;  // nothing to write but the engine's number
        Query &q = found ? updateQuery(count) : insertQuery(count);
        for (int i = first_; i < count; ++i)
            q.bind(valueName(i), converted[i]);
        if (found)
            for (int k = 0; k < foundKey.size(); ++k)
                q.bind(keyName(static_cast<size_t>(k)), foundKey[k]);
        q.exec();
    }

    // Empty texts for the fields beyond the line's values.
    QStringList padded(const QStringList &values) const
    {
        QStringList out = values;
        while (out.size() < static_cast<int>(fields_.size()))
            out << QString();
        return out;
    }

private:
    static QVariant convert(const QString &text, const FieldInfo &field)
    {
        if (field.type == FieldType::Text && field.size > 0 && cp932::byteLength(text) > field.size)
            throw BadValue{QStringLiteral("「%1」は %2 の長さ（%3 バイト）を超えています。").arg(text, field.name).arg(field.size)};
        const auto v = fieldtext::toValue(text, field);
        if (!v)
            throw BadValue{QStringLiteral("「%1」は %2 に入れられない値です。").arg(text, field.name)};
        return *v;
    }
    std::vector<int> indexesOf(const QStringList &names) const
    {
        std::vector<int> out;
        for (const QString &k : names)
            for (int i = 0; i < static_cast<int>(fields_.size()); ++i)
                if (fields_[i].name.compare(k, Qt::CaseInsensitive) == 0)
                    out.push_back(i);
        return out;
    }
    QString condition(const std::vector<int> &indexes) const
    {
        QStringList parts;
        for (size_t k = 0; k < indexes.size(); ++k)
            parts << QStringLiteral("%1 = :k%2").arg(fields_[indexes[k]].name).arg(k);
        return parts.join(QStringLiteral(" AND "));
    }
    QString fullKeyNames() const
    {
        QStringList names;
        for (int i : fullKey_)
            names << fields_[i].name;
        return names.join(u", ");
    }
    Query &findQuery()
    {
        if (!find_) {
            // The full key of the first matching row, in key order.
            find_ = std::make_unique<Query>(db_, QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %1 LIMIT 1")
                                                     .arg(fullKeyNames(), table_, condition(keyIndexes_)));
        }
        return *find_;
    }
    // Placeholder names, made once: a file has many lines.
    const QString &valueName(int i)
    {
        while (valueNames_.size() <= i)
            valueNames_ << QStringLiteral(":v%1").arg(valueNames_.size());
        return valueNames_[i];
    }
    const QString &keyName(size_t k)
    {
        while (keyNames_.size() <= static_cast<qsizetype>(k))
            keyNames_ << QStringLiteral(":k%1").arg(keyNames_.size());
        return keyNames_[static_cast<qsizetype>(k)];
    }

    // Whether the key fields are among the first count values.
    bool keysLeadValues(int count) const
    {
        for (int index : keyIndexes_)
            if (index >= count)
                return false;
        return true;
    }
    Query &upsertQuery(int count)
    {
        auto &slot = upserts_[count];
        if (!slot) {
            QStringList names, params, keys, sets;
            for (int i = 0; i < count; ++i) {
                names << fields_[i].name;
                params << QStringLiteral(":v%1").arg(i);
                const bool isKey = std::find(keyIndexes_.begin(), keyIndexes_.end(), i) != keyIndexes_.end();
                if (!isKey)
                    sets << QStringLiteral("%1 = excluded.%1").arg(fields_[i].name);
            }
            for (int index : keyIndexes_)
                keys << fields_[index].name;
            const QString action = sets.isEmpty() ? QStringLiteral("NOTHING") : QStringLiteral("UPDATE SET ") + sets.join(u", ");
            slot = std::make_unique<Query>(db_, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT (%4) DO %5")
                                                    .arg(table_, names.join(u", "), params.join(u", "), keys.join(u", "), action));
        }
        return *slot;
    }
    Query &insertQuery(int count)
    {
        auto &slot = inserts_[count];
        if (!slot) {
            QStringList names, params;
            for (int i = first_; i < count; ++i) {
                names << fields_[i].name;
                params << QStringLiteral(":v%1").arg(i);
            }
            slot = std::make_unique<Query>(db_, names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table_)
                                                                : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                                      .arg(table_, names.join(u", "), params.join(u", ")));
        }
        return *slot;
    }
    Query &updateQuery(int count)
    {
        auto &slot = updates_[count];
        if (!slot) {
            QStringList sets;
            for (int i = first_; i < count; ++i)
                sets << QStringLiteral("%1 = :v%2").arg(fields_[i].name).arg(i);
            slot = std::make_unique<Query>(db_, QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                                    .arg(table_, sets.join(u", "), condition(fullKey_)));
        }
        return *slot;
    }

    Database &db_;
    QString table_;
    std::vector<FieldInfo> fields_;
    int first_ = 0;
    std::vector<int> keyIndexes_, fullKey_;
    std::unique_ptr<Query> find_;
    bool upsert_ = false;
    QStringList valueNames_, keyNames_;
    QHash<int, std::shared_ptr<Query>> inserts_, updates_, upserts_;
};

std::optional<QString> readText(const QString &file, Prompter &prompter, bool *failed)
{
    QString error;
    const auto bytes = textfile::readAll(file, &error);
    if (!bytes) {
        if (!error.isEmpty()) {
            prompter.warn(QStringLiteral("%1\n%2").arg(file, error));
            *failed = true;
        }
        return std::nullopt;
    }
    const auto decoded = textfile::decode(*bytes);
    if (!decoded.error.isEmpty()) {
        prompter.warn(decoded.error);
        *failed = true;
        return std::nullopt;
    }
    return decoded.text;
}

// The lines of a file, for the progress bar (a quoted line break counts too).
qint64 lineCount(const QString &text)
{
    const qint64 lf = text.count(u'\n');
    return lf > 0 ? lf : text.count(u'\r');
}

// Steps the progress every so many lines and says whether the user stopped;
// begins and ends with the reading.
class LineSteps {
public:
    LineSteps(Progress *progress, qint64 total) : progress_(progress), total_(total)
    {
        if (progress_) {
            progress_->begin();
            progress_->step(0, total_);
        }
    }
    ~LineSteps()
    {
        if (progress_) {
            progress_->step(total_, total_);
            progress_->end();
        }
    }
    LineSteps(const LineSteps &) = delete;
    LineSteps &operator=(const LineSteps &) = delete;

    bool cancelledAt(qint64 line)
    {
        if (!progress_)
            return false;
        if (line % kEvery == 0)
            progress_->step(line, total_);
        return progress_->cancelled();
    }

private:
    static constexpr int kEvery = 100;
    Progress *progress_;
    qint64 total_;
};

}  // namespace

QString skippedRowMessage(const QStringList &values)
{
    return values.mid(0, 3).join(u' ') + QStringLiteral(" は正しくないデータ項目がありますので、このレコードはスキップします。");
}

ImportResult csvToTable(Database &db, const QString &file, const QString &table, int keyCount, Prompter &prompter,
                        const LineCheck &transform, Progress *progress)
{
    ImportResult result;
    const auto text = readText(file, prompter, &result.stopped);
    if (!text)
        return result;
    LineSteps steps(progress, lineCount(*text));
    try {
        Transaction t(db);
        if (keyCount == 0)
            tables::empty(db, table);
        LineWriter writer(db, table, keyCount);
        // Lines go in batches under a savepoint. A failing line rolls its batch
        // back (on PostgreSQL the failed statement voids it anyway) and the
        // lines before it in the batch are written again.
        constexpr int kBatch = 1000;
        std::vector<QStringList> batch;
        auto batchPoint = std::make_unique<Transaction>(db);
        QString fault;
        const QString parseError = csv::parse(*text, [&](int lineNo, const QStringList &line) {
            if (lineNo == 1)
                return true;
            if (steps.cancelledAt(lineNo)) {
                result.cancelled = true;
                return false;
            }
            QStringList values = line;
            try {
                if (transform)
                    if (const QString refused = transform(values); !refused.isEmpty())
                        throw BadValue{refused};
                writer.write(values);
                batch.push_back(values);
                if (static_cast<int>(batch.size()) == kBatch) {
                    batchPoint->commit();
                    result.rows += kBatch;
                    batch.clear();
                    batchPoint = std::make_unique<Transaction>(db);
                }
                return true;
            } catch (const BadValue &bad) {
                fault = QStringLiteral("%1 行目: %2").arg(lineNo).arg(bad.message);
            } catch (const DbError &e) {
                fault = QStringLiteral("%1 行目: %2").arg(lineNo).arg(e.message());
                batchPoint->rollback();
                batchPoint = std::make_unique<Transaction>(db);
                for (const QStringList &again : batch)
                    writer.write(again);
            }
            return false;
        });
        batchPoint->commit();
        result.rows += static_cast<qint64>(batch.size());
        if (fault.isEmpty())
            fault = parseError;
        if (!fault.isEmpty()) {
            result.stopped = true;
            if (keyCount == 0) {
                // The emptied table must not stay half-filled: it gets its old rows back.
                t.rollback();
                result.rows = 0;
            } else {
                t.commit();
            }
            prompter.warn(fault);
            return result;
        }
        if (result.cancelled && keyCount == 0) {
            t.rollback();
            result.rows = 0;
            return result;
        }
        t.commit();
    } catch (const DbError &e) {
        result.stopped = true;
        result.rows = 0;
        prompter.warn(e.message());
    }
    return result;
}

ImportResult tsvToTable(Database &db, const QString &file, const QString &table, int keyCount, Prompter &prompter,
                        Progress *progress)
{
    ImportResult result;
    const auto text = readText(file, prompter, &result.stopped);
    if (!text)
        return result;
    LineSteps steps(progress, lineCount(*text));
    try {
        Transaction t(db);
        if (keyCount == 0)
            tables::empty(db, table);
        LineWriter writer(db, table, keyCount);
        const QStringList lines = text->split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
        for (int i = 1; i < lines.size(); ++i) {
            if (lines[i].isEmpty() && i == lines.size() - 1)
                break;
            if (steps.cancelledAt(i + 1)) {
                result.cancelled = true;
                break;
            }
            const QStringList values = splitTab(lines[i]);
            Transaction row(db);
            try {
                writer.write(writer.padded(values));
                row.commit();
                ++result.rows;
            } catch (const BadValue &) {
                row.rollback();
                ++result.skipped;
                prompter.warn(skippedRowMessage(values));
            } catch (const DbError &) {
                row.rollback();
                ++result.skipped;
                prompter.warn(skippedRowMessage(values));
            }
        }
        if (result.cancelled && keyCount == 0) {
            t.rollback();
            result.rows = 0;
            return result;
        }
        t.commit();
    } catch (const DbError &e) {
        result.stopped = true;
        prompter.warn(e.message());
    }
    return result;
}

}  // namespace soramiru::tableio
