#include "lookup/imports/BookCsvImport.h"

#include "core/books/BookStore.h"
#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/db/Transaction.h"
#include "core/tables/TableImport.h"
#include "core/text/Cp932.h"
#include "lookup/imports/ImportText.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace soramiru::imports {
namespace {

const QString kWtbl = QStringLiteral("WTBL");
const QString kLineNo = QStringLiteral("LineNo");
const QString kFullSpace = QStringLiteral(u"　");

void addColumns(std::vector<FieldDef> &fields, const QString &prefix, int from, int to, int size)
{
    for (int i = from; i <= to; ++i)
        fields.push_back(textField(prefix + QString::asprintf("%.2d", i), size));
}

// The identifier test of a source's lines.
bool wanted(CsvSource source, const QString &id)
{
    switch (source) {
    case CsvSource::Riiburu:
    case CsvSource::Fukuinkan:
        return !id.isEmpty();
    case CsvSource::Iwasaki:
        return id.size() == 13;
    case CsvSource::Doshinsha:
        return id.size() == 17;
    case CsvSource::Kaiseisha:
    case CsvSource::Kogumasha:
        return id.size() == 10;
    }
    return false;
}

// The nine ISBN digits (without 978 and check digit) in a publisher's identifier.
QString isbnDigits(CsvSource source, const QString &id)
{
    switch (source) {
    case CsvSource::Iwasaki:  // 4-265-01234-5
        return id.mid(0, 1) + id.mid(2, 3) + id.mid(6, 5);
    case CsvSource::Doshinsha:  // 978-4-494-01234-5
        return id.mid(4, 1) + id.mid(6, 3) + id.mid(10, 5);
    default:
        return id.left(9);
    }
}

QString publisher(CsvSource source)
{
    switch (source) {
    case CsvSource::Fukuinkan: return QStringLiteral(u"福音館");
    case CsvSource::Iwasaki: return QStringLiteral(u"岩崎書店");
    case CsvSource::Doshinsha: return QStringLiteral(u"童心社");
    case CsvSource::Kaiseisha: return QStringLiteral(u"偕成社");
    case CsvSource::Kogumasha: return QStringLiteral(u"こぐま社");
    case CsvSource::Riiburu: break;
    }
    return {};
}

// One row of WTBL by column name.
struct Line {
    QSqlRecord record;
    int lineNo = 0;
    QString operator[](const char *column) const { return record.value(QString::fromLatin1(column)).toString(); }
};

QDate registrationDate(const QString &text, int lineNo)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4})/(\\d{1,2})/(\\d{1,2})$"));
    const auto m = form.match(text.trimmed());
    const QDate d = m.hasMatch() ? QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()) : QDate();
    if (!d.isValid())
        throw LineFault(lineNo, QStringLiteral("登録日「%1」は日付ではありません。").arg(text));
    return d;
}

// The two parts of the mark B07, taken from its Shift-JIS bytes.
std::pair<QString, QString> markParts(const QString &mark)
{
    const qsizetype bytes = cp932::byteLength(mark);
    if (bytes == 0)
        return {kFullSpace, kFullSpace};
    if (bytes == 4) {
        const QString first = cp932::truncateToBytes(mark, 2);
        if (cp932::byteLength(first) == 2)
            return {first, mark.mid(first.size())};
    }
    // Two bytes, and any mark that cannot be halved on a character boundary:
    // the whole mark and a full-width space.
    return {mark, kFullSpace};
}

QVariant price(const QString &text, int lineNo)
{
    if (text.trimmed().isEmpty())
        return {};
    const auto n = decimalNumber(text, true);
    if (!n)
        throw LineFault(lineNo, QStringLiteral("価格「%1」は数値ではありません。").arg(text));
    return *n;
}

// "福音館" authors: "/" and "／" separate them, blanks and commas go.
QStringList fukuinkanAuthors(QString text)
{
    text.replace(u'/', u'／');
    text.remove(u' ').remove(u'　').remove(u',');
    QStringList parts = text.split(u'／');
    parts.resize(4);
    return parts;
}

BookRow riiburuRow(const Line &l)
{
    BookRow row;
    row.insert(QStringLiteral("syomei2"), l["A00"]);
    row.insert(QStringLiteral("key1"), l["A01"]);
    row.insert(QStringLiteral("syomei3"), l["A02"]);
    row.insert(QStringLiteral("cyosya1"), l["A04"]);
    row.insert(QStringLiteral("cyosya2"), l["A05"]);
    row.insert(QStringLiteral("syuppansya"), l["B00"]);
    row.insert(QStringLiteral("kenmei1"), QString(l["B01"] + l["B02"] + l["B03"] + l["B04"] + l["B05"]));
    if (!l["date"].trimmed().isEmpty())
        row.insert(QStringLiteral("tourokubi"), registrationDate(l["date"], l.lineNo));
    const QString cls = l["B06"];
    if (!cls.isEmpty()) {
        const auto n = decimalNumber(cls);
        if (!n)
            throw LineFault(l.lineNo, QStringLiteral("分類「%1」は NDC の番号ではありません。").arg(cls));
        row.insert(QStringLiteral("NDC_ID"), classTens(*n));
        const auto [first, second] = markParts(l["B07"]);
        row.insert(QStringLiteral("seikyu"), QString(cls + u'-' + first + u'-' + second));
    }
    return row;
}

BookRow publisherRow(CsvSource source, const Line &l)
{
    BookRow row;
    const QString digits = QStringLiteral("978") + isbnDigits(source, l["ID"]);
    static const QRegularExpression twelve(QStringLiteral("^[0-9]{12}$"));
    if (!twelve.match(digits).hasMatch())
        throw LineFault(l.lineNo, QStringLiteral("識別番号「%1」は ISBN ではありません。").arg(l["ID"]));
    row.insert(QStringLiteral("ISBN"), digits);
    row.insert(QStringLiteral("syomei2"), l["A00"]);
    row.insert(QStringLiteral("syuppansya"), publisher(source));
    auto put = [&](const char *field, const char *column) { row.insert(QString::fromLatin1(field), l[column]); };
    switch (source) {
    case CsvSource::Fukuinkan: {
        put("key1", "A02");
        const QStringList authors = fukuinkanAuthors(l["A01"]);
        for (int i = 0; i < 4; ++i)
            row.insert(QStringLiteral("cyosya%1").arg(i + 1), authors[i]);
        break;
    }
    case CsvSource::Iwasaki:
        put("syomei1", "A03");
        put("syomei3", "A02");
        put("cyosya1", "A05");
        put("cyosya2", "A07");
        put("cyosya3", "A09");
        put("syuppannen", "A11");
        row.insert(QStringLiteral("kakaku"), price(l["A12"], l.lineNo));
        break;
    case CsvSource::Doshinsha:
        put("syomei1", "X01");
        put("syomei3", "A01");
        put("cyosya1", "A02");
        put("cyosya2", "A04");
        put("cyosya3", "A06");
        put("cyosya4", "A08");
        row.insert(QStringLiteral("kakaku"), price(l["A10"], l.lineNo));
        break;
    case CsvSource::Kaiseisha:
        row.insert(QStringLiteral("kakaku"), price(l["A02"], l.lineNo));
        break;
    case CsvSource::Kogumasha:
    case CsvSource::Riiburu:
        break;
    }
    return row;
}

}  // namespace

QString sourceCaption(CsvSource source)
{
    return source == CsvSource::Riiburu ? QStringLiteral(u"りいぶる")
           : source == CsvSource::Kogumasha ? QStringLiteral(u"こぐま")
                                             : publisher(source);
}

TableDef wtblLayout(CsvSource source)
{
    std::vector<FieldDef> fields;
    switch (source) {
    case CsvSource::Riiburu:
        fields = {textField(QStringLiteral("ID"), 10), textField(QStringLiteral("date"), 10)};
        addColumns(fields, QStringLiteral("A"), 0, 5, 60);
        addColumns(fields, QStringLiteral("B"), 0, 7, 20);
        break;
    case CsvSource::Iwasaki:
        fields = {textField(QStringLiteral("ID"), 15)};
        addColumns(fields, QStringLiteral("A"), 0, 12, 100);
        break;
    case CsvSource::Doshinsha:
        fields = {textField(QStringLiteral("X01"), 50), textField(QStringLiteral("X02"), 100), textField(QStringLiteral("ID"), 20)};
        addColumns(fields, QStringLiteral("A"), 0, 10, 100);
        break;
    case CsvSource::Fukuinkan:
    case CsvSource::Kaiseisha:
    case CsvSource::Kogumasha:
        fields = {textField(QStringLiteral("ID"), 15)};
        addColumns(fields, QStringLiteral("A"), 0, 2, 100);
        break;
    }
    fields.push_back(field(kLineNo, FieldType::Integer));
    return {kWtbl, fields, {QStringLiteral("ID")}, {}};
}

CsvImportResult BookCsvImport::run(CsvSource source, const QString &file, Progress *progress)
{
    CsvImportResult result;
    result.stopped = true;
    const TableDef layout = wtblLayout(source);
    const int columns = static_cast<int>(layout.fields.size()) - 1;
    tables::drop(settings_, kWtbl);
    tables::create(settings_, layout);

    // The reader hands each line after the header to this check in file order;
    // the line's number rides along in the last column.
    int lineNo = 1;
    QSet<QString> seen;
    const int idColumn = source == CsvSource::Doshinsha ? 2 : 0;
    const auto check = [&](QStringList &values) -> QString {
        ++lineNo;
        for (const QString &v : values)
            if (const QString unfit = unfitCharacter(v); !unfit.isEmpty())
                return QStringLiteral("「%1」: %2").arg(v, unfit);
        values.resize(columns);
        // The key is not the first column here, so the reader would merge two
        // lines of one identifier; the file is refused instead.
        if (source == CsvSource::Doshinsha && !values[idColumn].isEmpty()) {
            if (seen.contains(values[idColumn]))
                return QStringLiteral("識別番号「%1」が前の行にもあります。").arg(values[idColumn]);
            seen.insert(values[idColumn]);
        }
        values << QString::number(lineNo);
        return {};
    };
    const tableio::ImportResult loaded = tableio::csvToTable(settings_, file, kWtbl, 1, prompter_, check, progress);
    if (loaded.stopped)
        return result;  // the reader has told why
    if (loaded.cancelled) {
        result.cancelled = true;
        prompter_.inform(QStringLiteral("読込みを中止しました。図書データは変更していません。"));
        return result;
    }

    std::vector<Line> lines;
    {
        Query q(settings_, QStringLiteral("SELECT * FROM WTBL ORDER BY ID"));
        q.exec();
        while (q.next()) {
            Line l{q.record(), static_cast<int>(q.integer(kLineNo))};
            if (wanted(source, l["ID"]))
                lines.push_back(std::move(l));
        }
    }
    if (lines.empty()) {
        prompter_.warn(QStringLiteral("「%1」には読み込める図書データがありません。").arg(QFileInfo(file).fileName()));
        return result;
    }

    BookStore store(data_);
    Transaction whole(data_);
    QSet<qint64> taken = source == CsvSource::Riiburu ? bookNumbers(data_) : QSet<qint64>();
    try {
        ProgressSteps steps(progress, static_cast<qint64>(lines.size()));
        qint64 next = store.nextNumber();
        for (size_t i = 0; i < lines.size(); ++i) {
            if (steps.cancelledAt(static_cast<qint64>(i))) {
                result.cancelled = true;
                break;
            }
            const Line &l = lines[i];
            try {
                if (source == CsvSource::Riiburu) {
                    bool ok = false;
                    const qint64 raw = l["ID"].trimmed().toLongLong(&ok);
                    if (!ok || raw < 0)
                        throw LineFault(l.lineNo, QStringLiteral("図書番号「%1」は数字ではありません。").arg(l["ID"]));
                    // Old numbers move into the range from 1000000, so a
                    // re-read file updates the books it added before.
                    const qint64 id = 1000000 + raw % 1000000;
                    BookRow row = riiburuRow(l);
                    row.insert(QStringLiteral("BOOK_ID"), id);
                    if (taken.contains(id) || !store.insert(row)) {
                        row.remove(QStringLiteral("BOOK_ID"));
                        store.update(id, row);
                        ++result.updated;
                    } else {
                        taken.insert(id);
                        ++result.added;
                    }
                } else {
                    BookRow row = publisherRow(source, l);
                    if (next > 2147483647LL)
                        throw LineFault(l.lineNo, QStringLiteral("図書番号が上限を超えます。"));
                    row.insert(QStringLiteral("BOOK_ID"), next);
                    if (!store.insert(row))
                        throw LineFault(l.lineNo, QStringLiteral("図書番号 %1 が使われています。").arg(next));
                    ++next;
                    ++result.added;
                }
            } catch (const BookValueError &e) {
                throw LineFault(l.lineNo, e.message());
            }
        }
    } catch (const LineFault &fault) {
        whole.rollback();
        result.added = result.updated = 0;
        prompter_.warn(fault.message() + QStringLiteral("\n読込みを中止しました。このファイルの図書は登録していません。"));
        return result;
    }
    if (result.cancelled) {
        whole.rollback();
        result.added = result.updated = 0;
        prompter_.inform(QStringLiteral("読込みを中止しました。図書データは変更していません。"));
        return result;
    }
    whole.commit();
    result.stopped = false;
    return result;
}

}  // namespace soramiru::imports
