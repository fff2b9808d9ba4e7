/*
 * Writes the rows of a table or a statement to a delimited text file, one line per row under a
 * header line. tableToCsv builds its own SELECT from the table's fields and knows their types
 * beforehand; queryToCsv and queryToTsv go through writeQuery, which runs the caller's SQL and
 * leaves the types to be found from the first row. Both ways meet in writeRows, where a cell
 * passes asText and then the quoting of the style, and LineWriter collects the lines. The file is
 * committed only in finish(), so a database error halfway leaves by exception without a commit.
 */
#include "core/tables/TableExport.h"


#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/platform/Files.h"
#include "core/schema/Schema.h"
#include "core/startup/ProgramValues.h"
#include "core/tables/CsvParser.h"
#include "core/text/Cp932.h"

#include <QFileInfo>
#include <QSqlField>
#include <QSqlRecord>

namespace soramiru::tableio {
namespace {

enum class Style { Csv, Tsv };

bool isNumber(FieldType t)
{
    return t == FieldType::Integer || t == FieldType::SmallInt || t == FieldType::Float || t == FieldType::Money
           || t == FieldType::AutoInc;
}

// Asks the column's declared type first and the sample value second, since a computed column may
// come without a usable type. Whatever neither settles becomes Memo, written with toString() and
// quoted in CSV. The sample is the first row's value, so that one row decides for the whole
// column.
FieldType typeOfColumn(const QSqlField &field, const QVariant &sample)
{
    switch (field.metaType().id()) {
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::Short: case QMetaType::UInt: case QMetaType::ULongLong:
        return FieldType::Integer;
    case QMetaType::Double: case QMetaType::Float:
        return FieldType::Float;
    case QMetaType::Bool:
        return FieldType::Boolean;
    case QMetaType::QDate:
        return FieldType::Date;
    case QMetaType::QDateTime:
        return FieldType::Timestamp;
    default:
        break;
    }
    switch (sample.typeId()) {
    case QMetaType::Int: case QMetaType::LongLong: return FieldType::Integer;
    case QMetaType::Double: return FieldType::Float;
    default: return FieldType::Memo;
    }
}

QString asText(const QVariant &v, FieldType type)
{
    // Nulls have to leave before the conversions: a null flag would otherwise come out as True or
    // False instead of an empty cell.
    if (v.isNull())
        return {};
    switch (type) {
    case FieldType::Boolean:
        return value::toFlag(v) ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Date:
        return value::toDate(v).toString(ProgramValues::shortDateFormat());
    case FieldType::Timestamp:
        return value::toDateTime(v).toString(ProgramValues::shortDateFormat() + QStringLiteral(" HH:mm:ss"));
    case FieldType::Float:
    case FieldType::Money:
        // Fifteen significant digits hide the binary remainder of a double: 0.1 + 0.2 is written
        // as 0.3, not as 0.30000000000000004.
        return QString::number(v.toDouble(), 'g', 15);
    default:
        return v.toString();
    }
}

class LineWriter {
public:
    explicit LineWriter(const QString &file) : file_(file) {}
    bool open() { return file_.open(); }
    void line(const QString &text)
    {
        buffer_ += text;
        buffer_ += QStringLiteral("\r\n");
        // The limit counts UTF-16 units, 1 << 20 = 1,048,576 of them. Flushing only after a whole
        // line means that no character is split between two encode calls.
        if (buffer_.size() > (1 << 20))
            flush();
    }
    QString finish()
    {
        flush();
        if (!file_.commit())
            return file_.errorString();
        return {};
    }
    QString error() const { return file_.errorString(); }

private:
    void flush()
    {
        file_.write(cp932::encode(buffer_));
        buffer_.clear();
    }
    platform::ReplacingFile file_;
    QString buffer_;
};

// An empty types list means the types are still unknown; they are then taken once from the first
// row. Without rows the file holds the header alone. A DbError from rows.next() passes through to
// the caller, which shows it.
WriteResult writeRows(Query &rows, const QStringList &labels, std::vector<FieldType> types, Style style,
                      const QString &file, Prompter &prompter)
{
    LineWriter out(file);
    if (!out.open()) {
        prompter.warn(QStringLiteral("%1\n%2").arg(file, out.error()));
        return WriteResult::Failed;
    }
    const QString sep = style == Style::Csv ? QStringLiteral(",") : QStringLiteral("\t");
    QStringList header;
    for (const QString &label : labels)
        header << (style == Style::Csv ? csv::quoted(label) : csv::tsvValue(label));
    out.line(header.join(sep));
    bool typed = !types.empty();
    QStringList cells;
    while (rows.next()) {
        const QSqlRecord rec = rows.record();
        if (!typed) {
            for (int i = 0; i < rec.count(); ++i)
                types.push_back(typeOfColumn(rec.field(i), rows.value(i)));
            typed = true;
        }
        cells.clear();
        for (int i = 0; i < static_cast<int>(types.size()); ++i) {
            const QString text = asText(rows.value(i), types[i]);
            // Doubled quotes, and quotes around a tab-separated value that
            // holds a tab or a line break, bring every value back exactly.
            if (style == Style::Tsv)
                cells << csv::tsvValue(text);
            else
                cells << (isNumber(types[i]) ? text : csv::quoted(text));
        }
        out.line(cells.join(sep));
    }
    const QString error = out.finish();
    if (!error.isEmpty()) {
        prompter.warn(QStringLiteral("%1\n%2").arg(file, error));
        return WriteResult::Failed;
    }
    return WriteResult::Written;
}

WriteResult writeQuery(Database &db, const QString &sql, const QVariantMap &params, const QString &file,
                       Style style, Prompter &prompter)
{
    try {
        Query rows(db, sql);
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            rows.bind(it.key(), it.value());
        rows.exec();
        // The names are read after exec() but before the first next(), so a statement that returns
        // no rows still gets its header.
        QStringList labels;
        const QSqlRecord rec = rows.record();
        for (int i = 0; i < rec.count(); ++i)
            labels << rec.fieldName(i);
        return writeRows(rows, labels, {}, style, file, prompter);
    } catch (const DbError &e) {
        prompter.warn(e.message());
        return WriteResult::Failed;
    }
}

}  // namespace

QString overwriteQuestion()
{
    return QStringLiteral("同名のファイルがあります。上書をしてもよいですか？");
}

WriteResult tableToCsv(Database &db, const QString &table, const QString &file, Prompter &prompter,
                       const QHash<QString, QString> &labels)
{
    // A new file raises no question. No and Cancel both end here, before the database or the file
    // is touched.
    if (QFileInfo::exists(file)
        && prompter.ask(overwriteQuestion(), AskButtons::YesNoCancel, Tone::Warning) != Answer::Yes)
        return WriteResult::Declined;
    try {
        const std::vector<FieldInfo> &fields = db.fields(table);
        if (fields.empty())
            throw DbError(QStringLiteral("Table %1 does not exist").arg(table));
        const TableDef *def = schema::find(table);
        QStringList header, names;
        std::vector<FieldType> types;
        for (const FieldInfo &f : fields) {
            const FieldDef *known = def ? def->field(f.name) : nullptr;
            QString label = known ? known->name : f.name;
            // Goes through all labels because the names are compared without regard to case, which
            // a QHash lookup cannot do. A label from the caller wins over the schema's name.
            for (auto it = labels.cbegin(); it != labels.cend(); ++it)
                if (it.key().compare(f.name, Qt::CaseInsensitive) == 0)
                    label = it.value();
            header << label;
            names << f.name;
            types.push_back(f.type);
        }
        QString order;
        if (def && !def->primaryKey.isEmpty())
            order = QStringLiteral(" ORDER BY ") + def->primaryKey.join(u", ");
        // One arg() call with three texts fills the markers in a single pass, so a percent sign in
        // a name is not taken for a marker. The columns keep the order of fields, as writeRows
        // pairs column i with types[i].
        Query rows(db, QStringLiteral("SELECT %1 FROM %2%3")
                           .arg(names.join(u", "), db.dialect().tableName(tables::checkedName(table)), order));
        rows.exec();
        return writeRows(rows, header, types, Style::Csv, file, prompter);
    } catch (const DbError &e) {
        prompter.warn(e.message());
        return WriteResult::Failed;
    }
}

WriteResult queryToCsv(Database &db, const QString &sql, const QVariantMap &params, const QString &file,
                       Prompter &prompter)
{
    return writeQuery(db, sql, params, file, Style::Csv, prompter);
}

WriteResult queryToTsv(Database &db, const QString &sql, const QVariantMap &params, const QString &file,
                       Prompter &prompter)
{
    return writeQuery(db, sql, params, file, Style::Tsv, prompter);
}

}  // namespace soramiru::tableio
