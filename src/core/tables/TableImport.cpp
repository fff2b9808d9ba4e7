/*
 * Reads a CSV or tab-separated file into a table in two stages. loadTableFile turns the bytes into
 * a header and lines, all in memory; writeTable then plans which column fills which field and
 * hands each line to LineWriter, which converts the values and inserts or updates a row. One outer
 * transaction spans the writing, with savepoints for batches of lines inside it. Faults of a
 * single line travel as BadValue or DbError and end up in the review. csvToTable and tsvToTable
 * add the messages to the user; the first stops at a bad line, the second tells of the skipped
 * ones.
 */
#include "core/tables/TableImport.h"

#include "core/db/DbError.h"
#include "core/db/FieldText.h"
#include "core/db/Query.h"
#include "core/db/TableKeys.h"
#include "core/db/TableOps.h"
#include "core/db/Transaction.h"
#include "core/loans/LoanStore.h"
#include "core/loans/ReservationStore.h"
#include "core/tables/CsvParser.h"
#include "core/tables/DerivedFields.h"
#include "core/tables/TextFile.h"
#include "core/text/Cp932.h"

#include <QHash>

#include <algorithm>
#include <memory>

namespace soramiru::tableio {
namespace {

// A value that cannot go into its field, with the reason.
struct BadValue {
    // Empty when options.transform refused the line as a whole, since no single field is then to
    // blame.
    QString field;
    QString value;
    QString message;
};

// Which fields of the table a line has (one mark per field).
using Present = std::vector<unsigned char>;

// A text value longer than its field, cut to it.
struct Cut {
    QString field;
    QString value;
    int size = 0;
};

// Writes the values of one file line into the table by the key mode. A line
// comes as one value per field of the table with a mark of the fields the
// file has: only those are written, the others are left as they are. An
// engine-numbered field takes part in finding the row but is never written.
class LineWriter {
public:
    // Settles once for the file how rows are matched. With keyCount 0 no key is set and write()
    // inserts each line. With a primary key of A, B, C and keyCount 2, keyIndexes_ is A, B and
    // fullKey_ is A, B, C, so the row is looked up by the prefix; keyCount 3 or more takes the
    // whole key and turns upsert_ on, unless a key field is engine-numbered.
    LineWriter(Database &db, const QString &table, int keyCount) : db_(db), table_(db.dialect().tableName(tables::checkedName(table)))
    {
        fields_ = db.fields(table);
        if (fields_.empty())
            throw DbError(QStringLiteral("Table %1 does not exist").arg(table));
        // The key is the table's own primary key as the engine holds it,
        // never a guess from the column order: two lines that share a first
        // value (a series title) are two rows.
        std::vector<int> primary;
        // The outer loop runs over the key, so primary keeps the key's column order rather than
        // the table's; the prefix and the ORDER BY of findQuery depend on it.
        for (const tables::KeyColumn &k : tables::primaryKey(db, table))
            for (int i = 0; i < static_cast<int>(fields_.size()); ++i)
                if (fields_[i].name.compare(k.name, Qt::CaseInsensitive) == 0)
                    primary.push_back(i);
        // Set for keyCount 0 too: isKey() reads it, so a replacing read also refuses lines with an
        // empty key.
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
                upsert_ = keyIndexes_.size() == primary.size()
                          && std::none_of(primary.begin(), primary.end(), [&](int i) { return isEngineNumbered(i); });
            }
        }
    }

    const std::vector<FieldInfo> &fields() const { return fields_; }
    bool isEngineNumbered(int index) const { return fields_[static_cast<size_t>(index)].type == FieldType::AutoInc; }

    // Cuts over-long texts (listed in cuts) and converts the present fields; throws BadValue.
    QVariantList convertAll(const QStringList &values, const Present &present, std::vector<Cut> *cuts) const
    {
        QVariantList converted;
        converted.reserve(static_cast<qsizetype>(fields_.size()));
        for (int i = 0; i < static_cast<int>(fields_.size()); ++i) {
            if (!present[static_cast<size_t>(i)]) {
                converted << QVariant();
                continue;
            }
            const FieldInfo &field = fields_[static_cast<size_t>(i)];
            QString text = values.value(i);
            if (isEngineNumbered(i)) {
                // A number that cannot be read becomes null instead of a BadValue, as this field
                // only helps to find the row. As part of the key, a null matches no row and the
                // line is inserted.
                converted << fieldtext::toValue(text, field).value_or(QVariant());
                continue;
            }
            // The limit is in CP932 bytes: a kanji takes two, so a size of 10 holds five of them
            // and a sixth is cut off. The cut comes first, so the key check and toValue see the
            // shortened text.
            if (field.type == FieldType::Text && field.size > 0 && cp932::byteLength(text) > field.size) {
                if (cuts)
                    cuts->push_back({field.name, text, field.size});
                text = cp932::truncateToBytes(text, field.size);
            }
            // Spaces alone, full-width ones included, count as empty. A key column the file does
            // not have is passed over above and is not caught here.
            if (isKey(i) && text.trimmed().isEmpty())
                throw BadValue{field.name, text, QStringLiteral("キー %1 が空です。").arg(field.name)};
            const auto v = fieldtext::toValue(text, field);
            if (!v)
                throw BadValue{field.name, text,
                               QStringLiteral("「%1」は %2 に入れられない値です。").arg(ImportReview::excerpt(text), field.name)};
            converted << *v;
        }
        return converted;
    }

    bool isKey(int index) const { return std::find(keyColumns_.begin(), keyColumns_.end(), index) != keyColumns_.end(); }

    // Writes converted values of the present fields; throws DbError.
    void write(const QVariantList &converted, const Present &present)
    {
        // A line without one of the key columns cannot take the upsert, whose ON CONFLICT names
        // them all. It goes to the search below, where the missing part is bound as null; nothing
        // equals null in SQL, so the line becomes an insert.
        const bool keysPresent =
            std::all_of(keyIndexes_.begin(), keyIndexes_.end(), [&](int i) { return present[static_cast<size_t>(i)] != 0; });
        if (upsert_ && keysPresent) {
            Query &q = upsertQuery(present);
            for (int i : written(present))
                q.bind(valueName(i), converted[i]);
            q.exec();
            return;
        }
        QVariantList foundKey;
        if (!keyIndexes_.empty()) {
            Query &find = findQuery();
            for (size_t k = 0; k < keyIndexes_.size(); ++k) {
                const int index = keyIndexes_[k];
                find.bind(keyName(k), present[static_cast<size_t>(index)] ? converted[index] : QVariant());
            }
            find.exec();
            // Keeps the full key of the row found, not just the values searched for: with the
            // prefix A of a key A, B several rows may match, and the update must hit the first one
            // alone.
            if (find.next())
                for (size_t k = 0; k < fullKey_.size(); ++k)
                    foundKey << find.value(static_cast<int>(k));
        }
        // foundKey is empty both when no key is in use and when the search found nothing; either
        // way the line is inserted. With an engine-numbered key the new row then gets the engine's
        // number, not the one in the file.
        const bool found = !foundKey.isEmpty();
        const std::vector<int> fields = written(present);
        if (found && fields.empty())
            return;  // nothing to write but the key
        Query &q = found ? updateQuery(present) : insertQuery(present);
        for (int i : fields)
            q.bind(valueName(i), converted[i]);
        if (found)
            for (int k = 0; k < foundKey.size(); ++k)
                q.bind(keyName(static_cast<size_t>(k)), foundKey[k]);
        q.exec();
    }

private:
    // The fields a line writes: those it has, but for the engine's number.
    std::vector<int> written(const Present &present) const
    {
        std::vector<int> out;
        for (int i = 0; i < static_cast<int>(fields_.size()); ++i)
            if (present[static_cast<size_t>(i)] && !isEngineNumbered(i))
                out.push_back(i);
        return out;
    }
    // The statements are kept per set of fields a line has.
    static QByteArray shape(const Present &present)
    {
        // The marks lie side by side in memory, one byte per field, so they serve as the hash key
        // as they are: fields 0 and 2 of three give the bytes 1, 0, 1. Lines with the same marks
        // share one Query and differ only in the bound values.
        return QByteArray(reinterpret_cast<const char *>(present.data()), static_cast<qsizetype>(present.size()));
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
        // Grows the list up to i, so :v7 stands at index 7. A later growth may move the texts, so
        // the returned reference is for use at once, as in the bind calls.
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

    Query &upsertQuery(const Present &present)
    {
        auto &slot = upserts_[shape(present)];
        if (!slot) {
            QStringList names, params, keys, sets;
            for (int i : written(present)) {
                names << fields_[i].name;
                params << QStringLiteral(":v%1").arg(i);
                const bool isKey = std::find(keyIndexes_.begin(), keyIndexes_.end(), i) != keyIndexes_.end();
                // In SQL, excluded is the row the INSERT tried to put in, so an existing row takes
                // over the line's value. The key fields are what matched and need no setting.
                if (!isKey)
                    sets << QStringLiteral("%1 = excluded.%1").arg(fields_[i].name);
            }
            for (int index : keyIndexes_)
                keys << fields_[index].name;
            // A line with nothing but key fields has no SET part; DO NOTHING leaves an existing
            // row as it is, while a new key is still inserted.
            const QString action = sets.isEmpty() ? QStringLiteral("NOTHING") : QStringLiteral("UPDATE SET ") + sets.join(u", ");
            slot = std::make_shared<Query>(db_, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT (%4) DO %5")
                                                    .arg(table_, names.join(u", "), params.join(u", "), keys.join(u", "), action));
        }
        return *slot;
    }
    Query &insertQuery(const Present &present)
    {
        auto &slot = inserts_[shape(present)];
        if (!slot) {
            QStringList names, params;
            for (int i : written(present)) {
                names << fields_[i].name;
                params << QStringLiteral(":v%1").arg(i);
            }
            // A line may have no field to write, for example when its only column is the engine's
            // number; the row is then made from the defaults.
            slot = std::make_shared<Query>(db_, names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table_)
                                                                : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                                      .arg(table_, names.join(u", "), params.join(u", ")));
        }
        return *slot;
    }
    Query &updateQuery(const Present &present)
    {
        auto &slot = updates_[shape(present)];
        if (!slot) {
            // The number in :v is the field's index, not its place in the statement, so the same
            // bind loop in write() fits insert and update. write() returns early when there is no
            // field to update, so SET is not empty here.
            QStringList sets;
            for (int i : written(present))
                sets << QStringLiteral("%1 = :v%2").arg(fields_[i].name).arg(i);
            slot = std::make_shared<Query>(db_, QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                                    .arg(table_, sets.join(u", "), condition(fullKey_)));
        }
        return *slot;
    }

    Database &db_;
    QString table_;
    std::vector<FieldInfo> fields_;
    std::vector<int> keyIndexes_, fullKey_, keyColumns_;
    std::unique_ptr<Query> find_;
    bool upsert_ = false;
    QStringList valueNames_, keyNames_;
    QHash<QByteArray, std::shared_ptr<Query>> inserts_, updates_, upserts_;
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

// Steps the progress every so many lines and says whether the user stopped;
// begins and ends with the reading.
class LineSteps {
public:
    // Without a progress each method does nothing. The destructor ends what begin() opened on
    // every way out of the reading, a return or an exception included; a copy would end it twice,
    // hence the deleted copying.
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
    QStringList shown;
    for (const QString &v : values.mid(0, 3))
        shown << ImportReview::excerpt(v);
    return shown.join(u' ') + QStringLiteral(" は正しくないデータ項目がありますので、このレコードはスキップします。");
}

TableFile loadTableFile(const QString &file, FileFormat format)
{
    TableFile out;
    QString error;
    const auto text = readText(file, &error);
    if (!text) {
        // An error text means the file could not be read or decoded. Without one there is no such
        // file, and writeTable gives back an empty result with no error.
        out.found = !error.isEmpty();
        out.error = error;
        return out;
    }
    out.found = true;
    out.fault = csv::parse(*text, [&](int lineNo, int fileLine, const QStringList &values) {
        if (lineNo == 1)
            out.header = values;
        else
            out.lines.push_back({lineNo, fileLine, values});
        return true;
    }, format == FileFormat::Tsv ? csv::Format::Tsv : csv::Format::Csv);
    return out;
}

namespace {

std::vector<int> columnsOf(const TableFile &file, const std::vector<FieldInfo> &fields, const ReadOptions &options,
                           ImportReview &review, QString *error);

// For each column of the file, the field it fills (-1: not read), and the
// columns left unread listed once in the review.
std::vector<int> planColumns(const TableFile &file, const QString &table, const std::vector<FieldInfo> &fields,
                             const ReadOptions &options, ImportReview &review, QString *error)
{
    std::vector<int> fieldOf = columnsOf(file, fields, options, review, error);
    for (size_t c = 0; c < fieldOf.size(); ++c) {
        const int f = fieldOf[c];
        if (f < 0 || !derivedField(table, fields[static_cast<size_t>(f)].name))
            continue;
        // With -1 the field is not marked present, so a row already in the table keeps its value.
        fieldOf[c] = -1;
        // Named once, by the column's heading where the file has one there.
        if (static_cast<qsizetype>(c) < file.header.size())
            review.column(file.header[static_cast<qsizetype>(c)].trimmed().isEmpty() ? fields[static_cast<size_t>(f)].name
                                                                                        : file.header[static_cast<qsizetype>(c)].trimmed(),
                          QStringLiteral("貸出や予約の記録から決まる値なので、ファイルからは読み込みません。"));
    }
    return fieldOf;
}

std::vector<int> columnsOf(const TableFile &file, const std::vector<FieldInfo> &fields, const ReadOptions &options,
                           ImportReview &review, QString *error)
{
    std::vector<int> fieldOf;
    auto heading = [&](int column) {
        const QString h = file.header.value(column).trimmed();
        return h.isEmpty() ? QStringLiteral("%1 列目").arg(column + 1) : h;
    };
    if (!options.columns) {
        // By position: the first column to the first field.
        for (int i = 0; i < static_cast<int>(fields.size()); ++i)
            fieldOf.push_back(i);
        for (int c = static_cast<int>(fields.size()); c < file.header.size(); ++c)
            review.column(heading(c), QStringLiteral("表に無い列なので読み込みません。"));
        return fieldOf;
    }
    const ColumnPlan plan = options.columns(file.header);
    if (!plan.error.isEmpty()) {
        *error = plan.error;
        return {};
    }
    for (int c = 0; c < plan.fields.size(); ++c) {
        int index = -1;
        // An empty name in the plan means the column is not wanted: the search does not start and
        // index stays -1. A name the table does not have ends the same way.
        for (int i = 0; i < static_cast<int>(fields.size()) && !plan.fields[c].isEmpty(); ++i)
            if (fields[static_cast<size_t>(i)].name.compare(plan.fields[c], Qt::CaseInsensitive) == 0)
                index = i;
        fieldOf.push_back(index);
        if (index < 0)
            review.column(heading(c), plan.reason.isEmpty() ? QStringLiteral("読み込まない列です。") : plan.reason);
    }
    for (int c = static_cast<int>(plan.fields.size()); c < file.header.size(); ++c)
        review.column(heading(c), plan.reason.isEmpty() ? QStringLiteral("読み込まない列です。") : plan.reason);
    return fieldOf;
}

}  // namespace

ImportResult writeTable(Database &db, const TableFile &file, const QString &table, int keyCount, const ReadOptions &options)
{
    ImportResult result;
    ImportReview &review = result.review;
    if (!file.found)
        return result;
    if (!file.error.isEmpty()) {
        result.stopped = true;
        result.error = file.error;
        return result;
    }
    // Made outside the try block, so the progress ends only after the transaction is settled. The
    // total is the number of the last line, or 1 for a file without lines, which avoids a total of
    // zero.
    LineSteps steps(options.progress, file.lines.empty() ? 1 : file.lines.back().line);
    const bool tabs = options.format == FileFormat::Tsv;
    try {
        Transaction t(db);
        LineWriter writer(db, table, keyCount);
        const std::vector<FieldInfo> &fields = writer.fields();
        QString planError;
        const std::vector<int> fieldOf = planColumns(file, table, fields, options, review, &planError);
        // The books written, whose flags the register and the reservations then set.
        const bool books = table.compare(u"BOOK", Qt::CaseInsensitive) == 0;
        // Without a BOOK_ID field find_if gives the end, so bookId equals fields.size(); the check
        // against present.size() further down catches that.
        const int bookId = books ? static_cast<int>(std::find_if(fields.begin(), fields.end(), [](const FieldInfo &f) {
                                                        return f.name.compare(u"BOOK_ID", Qt::CaseInsensitive) == 0;
                                                    }) - fields.begin())
                                 : -1;
        QList<qint64> writtenBooks;
        // Checked before tables::empty, so a refused header leaves the old rows in place.
        if (!planError.isEmpty()) {
            result.stopped = true;
            result.error = planError;
            return result;
        }
        const qint64 before = keyCount == 0 ? 0 : tables::rowCount(db, table);
        if (keyCount == 0)
            tables::empty(db, table);
        // Lines go in batches under a savepoint. A failing line rolls its batch
        // back (on PostgreSQL the failed statement voids it anyway) and the
        // lines before it in the batch are written again.
        constexpr int kBatch = 1000;
        struct Written {
            QVariantList values;
            Present present;
        };
        std::vector<Written> batch;
        auto batchPoint = std::make_unique<Transaction>(db);
        QString fault;
        std::vector<Cut> cuts;
        // A tab-separated file has every column of its header on each line
        // (a missing value is an empty one); a CSV line only the values it holds.
        const int width = tabs ? static_cast<int>(file.header.size()) : 0;
        for (const FileLine &line : file.lines) {
            if (steps.cancelledAt(line.line)) {
                result.cancelled = true;
                break;
            }
            QStringList values;
            Present present(fields.size(), 0);
            for (size_t i = 0; i < fields.size(); ++i)
                values << QString();
            const int columns = std::max<int>(width, static_cast<int>(line.values.size()));
            for (int c = 0; c < columns && c < static_cast<int>(fieldOf.size()); ++c) {
                const int f = fieldOf[static_cast<size_t>(c)];
                if (f < 0)
                    continue;
                values[f] = line.values.value(c);
                present[static_cast<size_t>(f)] = 1;
            }
            try {
                // transform gets the values by field, not by file column, and may change them. It
                // cannot mark a field present, so a value it puts into a field the line lacks is
                // not written.
                if (options.transform)
                    if (const QString refused = options.transform(line.line, values); !refused.isEmpty())
                        throw BadValue{{}, line.values.value(0), refused};
                cuts.clear();
                QVariantList converted = writer.convertAll(values, present, &cuts);
                writer.write(converted, present);
                if (bookId >= 0 && bookId < static_cast<int>(present.size()) && present[static_cast<size_t>(bookId)])
                    writtenBooks << converted[bookId].toLongLong();
                // Noted only after write() went through, so a skipped line is not listed as cut as
                // well.
                for (const Cut &cut : cuts)
                    review.change(line.line, cut.field, cut.value, cutReason(cut), line.fileLine);
                // Moves converted and present away, so it has to come after their last use. They
                // are kept in case a later line of the same batch fails.
                batch.push_back({std::move(converted), std::move(present)});
                if (static_cast<int>(batch.size()) == kBatch) {
                    // From here on a failing line can no longer undo this batch. The commit has to
                    // come before make_unique, which opens the next savepoint while the old object
                    // still exists.
                    batchPoint->commit();
                    result.rows += kBatch;
                    batch.clear();
                    batchPoint = std::make_unique<Transaction>(db);
                }
                continue;
            } catch (const BadValue &bad) {
                // convertAll throws this before write() has run, so the lines of the batch are
                // untouched and need no rollback.
                result.skippedLines << line.values.mid(0, 3);
                review.skip(line.line, bad.field, bad.value, bad.message, line.fileLine);
                fault = QStringLiteral("%1 行目: %2").arg(line.line).arg(bad.message);
            } catch (const DbError &e) {
                result.skippedLines << line.values.mid(0, 3);
                review.skip(line.line, {}, line.values.mid(0, 3).join(u' '), e.message(), line.fileLine);
                fault = QStringLiteral("%1 行目: %2").arg(line.line).arg(e.message());
                // If 200 lines of the batch are written and the next one fails, all 200 are rolled
                // back, written again from batch, and the read can go on. A DbError thrown in here
                // is not caught by the handlers beside it but by the outer one, which gives up the
                // whole read.
                batchPoint->rollback();
                batchPoint = std::make_unique<Transaction>(db);
                for (const Written &again : batch)
                    writer.write(again.values, again.present);
            }
            if (options.stopAtBadLine)
                break;
        }
        batchPoint->commit();
        // Full batches were counted as they were closed, so 2,500 good lines give 1,000 + 1,000 +
        // 500.
        result.rows += static_cast<qint64>(batch.size());
        result.skipped = review.skipped;
        // Runs inside the outer transaction, so the flags are kept or undone together with the
        // books. A dry run skips it, as its rows are about to be rolled back.
        if (!options.dryRun && !writtenBooks.isEmpty()) {
            LoanStore(db).resync(writtenBooks, {});
            ReservationStore reservations(db);
            for (const qint64 id : writtenBooks)
                reservations.recomputeFlag(id);
        }
        // One cause is reported: the bad line if it stopped the read, else the file's own fault. A
        // cancelled read is not marked as stopped by either.
        if (!file.fault.isEmpty() && !(options.stopAtBadLine && !fault.isEmpty()) && !result.cancelled) {
            result.stopped = true;
            result.error = file.fault;
        } else if (options.stopAtBadLine && !fault.isEmpty()) {
            result.stopped = true;
            result.error = fault;
        }
        // A read by key that stops at a line or is cancelled keeps the lines written so far; a
        // replacing one gives the old rows back.
        const bool undo = options.dryRun || (keyCount == 0 && (result.stopped || result.cancelled));
        if (keyCount == 0) {
            review.added = result.rows;
        } else {
            // Counts the rows while they are still in place, so it has to come before the
            // rollback. With 100 rows before, 112 after and 30 lines written, 12 were added and 18
            // updated.
            review.added = tables::rowCount(db, table) - before;
            review.updated = result.rows - review.added;
        }
        if (undo) {
            // A replacing read must not leave the table half-filled; a dry run leaves nothing at all.
            t.rollback();
            // After a dry run rows keeps the number of lines that went in before the rollback, for
            // the caller to show.
            if (!options.dryRun)
                result.rows = 0;
        } else {
            t.commit();
        }
    } catch (const DbError &e) {
        // Takes the faults that no single line accounts for, such as a missing table or a failed
        // rewrite of a batch. The outer transaction was not committed, so rows goes back to 0,
        // while the review keeps what it had noted.
        result.stopped = true;
        result.rows = 0;
        result.error = e.message();
    }
    return result;
}

ImportResult readTable(Database &db, const QString &file, const QString &table, int keyCount, const ReadOptions &options)
{
    return writeTable(db, loadTableFile(file, options.format), table, keyCount, options);
}

// The lines whose values were cut, told once after a read that shows messages.
void tellChanges(const ImportReview &review, Prompter &prompter)
{
    QStringList lines;
    for (const ImportProblem &p : review.problems)
        if (!p.skipped && !p.column)
            lines << QStringLiteral("%1 行目 %2: %3").arg(p.line).arg(p.field, p.reason);
    if (lines.isEmpty())
        return;
    constexpr int kShown = 12;
    QString text = QStringLiteral("長すぎる値を切り詰めて読み込みました。\n") + lines.mid(0, kShown).join(u'\n');
    if (lines.size() > kShown)
        text += QStringLiteral("\nほか %1 件").arg(lines.size() - kShown);
    prompter.warn(text);
}

ImportResult csvToTable(Database &db, const QString &file, const QString &table, int keyCount, Prompter &prompter,
                        const LineCheck &transform, Progress *progress)
{
    ReadOptions options;
    options.stopAtBadLine = true;
    // The lambda holds transform by reference, which stays valid because options does not outlive
    // this call. The line number is dropped, as a LineCheck takes only the values.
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
    tellChanges(result.review, prompter);
    return result;
}

ImportResult tsvToTable(Database &db, const QString &file, const QString &table, int keyCount, Prompter &prompter,
                        Progress *progress)
{
    ReadOptions options;
    options.format = FileFormat::Tsv;
    options.progress = progress;
    ImportResult result = readTable(db, file, table, keyCount, options);
    // After a stop only its error is shown; the messages about skipped and cut lines are for reads
    // that did not stop.
    if (result.stopped) {
        prompter.warn(result.error);
        return result;
    }
    for (const QStringList &values : result.skippedLines)
        prompter.warn(skippedRowMessage(values));
    tellChanges(result.review, prompter);
    return result;
}

}  // namespace soramiru::tableio
