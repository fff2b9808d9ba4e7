#include "core/tables/TableImport.h"

#include "core/db/DbError.h"
#include "core/db/FieldText.h"
#include "core/db/Query.h"
#include "core/db/TableKeys.h"
#include "core/db/TableOps.h"
#include "core/db/Transaction.h"
#include "core/tables/CsvParser.h"
#include "core/tables/TextFile.h"
#include "core/text/Cp932.h"

#include <QHash>

#include <algorithm>
#include <memory>

namespace soramiru::tableio {
namespace {

// A value that cannot go into its field, with the reason.
struct BadValue {
    QString field;
    QString value;
    QString message;
};

// A text value longer than its field, cut to it.
struct Cut {
    QString field;
    QString value;
    int size = 0;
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
        // The key is the table's own primary key as the engine holds it,
        // never a guess from the column order: two lines that share a first
        // value (a series title) are two rows.
        std::vector<int> primary;
        for (const tables::KeyColumn &k : tables::primaryKey(db, table))
            for (int i = 0; i < static_cast<int>(fields_.size()); ++i)
                if (fields_[i].name.compare(k.name, Qt::CaseInsensitive) == 0)
                    primary.push_back(i);
        keyColumns_ = primary;
        if (keyCount > 0) {
            if (primary.empty()) {
                // A table without a key is matched on the first values, as the caller asked.
                for (int i = 0; i < keyCount && i < static_cast<int>(fields_.size()); ++i)
                    keyIndexes_.push_back(i);
                fullKey_ = keyIndexes_;
            } else {
                keyIndexes_.assign(primary.begin(), primary.begin() + std::min<size_t>(keyCount, primary.size()));
                // A shorter key than the primary key finds the first row of its
                // prefix in key order, and only that row is overwritten.
                fullKey_ = primary;
                // A whole primary key of written fields lets the engine match and
                // write in one statement.
                upsert_ = first_ == 0 && keyIndexes_.size() == primary.size();
            }
        }
    }

    // Cuts over-long texts (listed in cuts) and converts; throws BadValue.
    QVariantList convertAll(const QStringList &values, std::vector<Cut> *cuts) const
    {
        const int count = std::min<int>(static_cast<int>(values.size()), static_cast<int>(fields_.size()));
        QVariantList converted;
        for (int i = 0; i < count; ++i) {
            if (i < first_) {
                converted << fieldtext::toValue(values[i], fields_[i]).value_or(QVariant());
                continue;
            }
            QString text = values[i];
            const FieldInfo &field = fields_[i];
            if (field.type == FieldType::Text && field.size > 0 && cp932::byteLength(text) > field.size) {
                if (cuts)
                    cuts->push_back({field.name, text, field.size});
                text = cp932::truncateToBytes(text, field.size);
            }
            if (isKey(i) && text.trimmed().isEmpty())
                throw BadValue{field.name, text, QStringLiteral("キー %1 が空です。").arg(field.name)};
            const auto v = fieldtext::toValue(text, field);
            if (!v)
                throw BadValue{field.name, text, QStringLiteral("「%1」は %2 に入れられない値です。").arg(text, field.name)};
            converted << *v;
        }
        return converted;
    }

    bool isKey(int index) const { return std::find(keyColumns_.begin(), keyColumns_.end(), index) != keyColumns_.end(); }

    // Writes converted values; throws DbError.
    void write(const QVariantList &converted)
    {
        const int count = static_cast<int>(converted.size());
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
    std::vector<int> keyIndexes_, fullKey_, keyColumns_;
    std::unique_ptr<Query> find_;
    bool upsert_ = false;
    QStringList valueNames_, keyNames_;
    QHash<int, std::shared_ptr<Query>> inserts_, updates_, upserts_;
};

// The file's text, or why it cannot be read (empty with no error: no such file).
std::optional<QString> readText(const QString &file, QString *error)
{
    const auto bytes = textfile::readAll(file, error);
    if (!bytes) {
        if (!error->isEmpty())
            *error = QStringLiteral("%1\n%2").arg(file, *error);
        return std::nullopt;
    }
    auto decoded = textfile::decode(*bytes);
    if (!decoded.error.isEmpty()) {
        *error = decoded.error;
        return std::nullopt;
    }
    return std::move(decoded.text);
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

QString cutReason(const Cut &cut)
{
    return QStringLiteral("%1 バイトを超えるので切り詰めます。").arg(cut.size);
}

}  // namespace

QString skippedRowMessage(const QStringList &values)
{
    return values.mid(0, 3).join(u' ') + QStringLiteral(" は正しくないデータ項目がありますので、このレコードはスキップします。");
}

ImportResult readTable(Database &db, const QString &file, const QString &table, int keyCount, const ReadOptions &options)
{
    ImportResult result;
    ImportReview &review = result.review;
    const auto text = readText(file, &result.error);
    if (!text) {
        result.stopped = !result.error.isEmpty();
        return result;
    }
    LineSteps steps(options.progress, lineCount(*text));
    const bool tabs = options.format == FileFormat::Tsv;
    try {
        Transaction t(db);
        const qint64 before = keyCount == 0 ? 0 : tables::rowCount(db, table);
        if (keyCount == 0)
            tables::empty(db, table);
        LineWriter writer(db, table, keyCount);
        // Lines go in batches under a savepoint. A failing line rolls its batch
        // back (on PostgreSQL the failed statement voids it anyway) and the
        // lines before it in the batch are written again.
        constexpr int kBatch = 1000;
        std::vector<QVariantList> batch;
        auto batchPoint = std::make_unique<Transaction>(db);
        QString fault;
        std::vector<Cut> cuts;
        const QString parseError = csv::parse(*text, [&](int lineNo, const QStringList &line) {
            if (lineNo == 1)
                return true;
            if (steps.cancelledAt(lineNo)) {
                result.cancelled = true;
                return false;
            }
            QStringList values = tabs ? writer.padded(line) : line;
            try {
                if (options.transform)
                    if (const QString refused = options.transform(lineNo, values); !refused.isEmpty())
                        throw BadValue{{}, values.value(0), refused};
                cuts.clear();
                QVariantList converted = writer.convertAll(values, &cuts);
                writer.write(converted);
                for (const Cut &cut : cuts)
                    review.change(lineNo, cut.field, cut.value, cutReason(cut));
                batch.push_back(std::move(converted));
                if (static_cast<int>(batch.size()) == kBatch) {
                    batchPoint->commit();
                    result.rows += kBatch;
                    batch.clear();
                    batchPoint = std::make_unique<Transaction>(db);
                }
                return true;
            } catch (const BadValue &bad) {
                result.skippedLines << line.mid(0, 3);
                review.skip(lineNo, bad.field, bad.value, bad.message);
                fault = QStringLiteral("%1 行目: %2").arg(lineNo).arg(bad.message);
            } catch (const DbError &e) {
                result.skippedLines << line.mid(0, 3);
                review.skip(lineNo, {}, line.mid(0, 3).join(u' '), e.message());
                fault = QStringLiteral("%1 行目: %2").arg(lineNo).arg(e.message());
                batchPoint->rollback();
                batchPoint = std::make_unique<Transaction>(db);
                for (const QVariantList &again : batch)
                    writer.write(again);
            }
            return !options.stopAtBadLine;
        }, tabs ? csv::Format::Tsv : csv::Format::Csv);
        batchPoint->commit();
        result.rows += static_cast<qint64>(batch.size());
        result.skipped = review.skipped;
        if (!parseError.isEmpty()) {
            fault = parseError;
            result.stopped = true;
            result.error = parseError;
        } else if (options.stopAtBadLine && !fault.isEmpty()) {
            result.stopped = true;
            result.error = fault;
        }
        const bool undo = options.dryRun || (keyCount == 0 && (result.stopped || result.cancelled));
        if (keyCount == 0) {
            review.added = result.rows;
        } else {
            review.added = tables::rowCount(db, table) - before;
            review.updated = result.rows - review.added;
        }
        if (undo) {
            // A replacing read must not leave the table half-filled; a dry run leaves nothing at all.
            t.rollback();
            if (!options.dryRun)
                result.rows = 0;
        } else {
            t.commit();
        }
    } catch (const DbError &e) {
        result.stopped = true;
        result.rows = 0;
        result.error = e.message();
    }
    return result;
}

namespace {

// The lines whose values were cut, told once after a read that shows messages.
void tellCuts(const ImportReview &review, Prompter &prompter)
{
    QStringList lines;
    for (const ImportProblem &p : review.problems)
        if (!p.skipped)
            lines << QStringLiteral("%1 行目 %2: %3").arg(p.line).arg(p.field, p.reason);
    if (lines.isEmpty())
        return;
    constexpr int kShown = 12;
    QString text = QStringLiteral("長すぎる値を切り詰めて読み込みました。\n") + lines.mid(0, kShown).join(u'\n');
    if (lines.size() > kShown)
        text += QStringLiteral("\nほか %1 件").arg(lines.size() - kShown);
    prompter.warn(text);
}

}  // namespace

ImportResult csvToTable(Database &db, const QString &file, const QString &table, int keyCount, Prompter &prompter,
                        const LineCheck &transform, Progress *progress)
{
    ReadOptions options;
    options.stopAtBadLine = true;
    if (transform)
        options.transform = [&transform](int, QStringList &values) { return transform(values); };
    options.progress = progress;
    ImportResult result = readTable(db, file, table, keyCount, options);
    if (result.stopped) {
        if (keyCount == 0)
            result.rows = 0;
        prompter.warn(result.error);
        return result;
    }
    tellCuts(result.review, prompter);
    return result;
}

ImportResult tsvToTable(Database &db, const QString &file, const QString &table, int keyCount, Prompter &prompter,
                        Progress *progress)
{
    ReadOptions options;
    options.format = FileFormat::Tsv;
    options.progress = progress;
    ImportResult result = readTable(db, file, table, keyCount, options);
    if (result.stopped) {
        prompter.warn(result.error);
        return result;
    }
    for (const QStringList &values : result.skippedLines)
        prompter.warn(skippedRowMessage(values));
    tellCuts(result.review, prompter);
    return result;
}

}  // namespace soramiru::tableio
