#include "lookup/imports/BookCsvImport.h"

#include "core/books/BookBatch.h"
#include "core/books/BookStore.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/db/Transaction.h"
#include "core/schema/Schema.h"
#include "core/tables/CsvParser.h"
#include "core/tables/TextFile.h"
#include "core/text/Cp932.h"
#include "lookup/imports/ImportText.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace soramiru::imports {
namespace {

const QString kWtbl = QStringLiteral("WTBL");
const QString kFullSpace = QStringLiteral(u"　");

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
using Line = CsvLine;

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

// "福音館" authors: "/" and "／" separate them, blanks and commas go.
QStringList fukuinkanAuthors(QString text)
{
    text.replace(u'/', u'／');
    text.remove(u' ').remove(u'　').remove(u',');
    QStringList parts = text.split(u'／');
    parts.resize(4);
    return parts;
}

// Reads the values of one WTBL line into a book, each on its own: a value the
// book cannot take is left out (or cut) and listed as a change of the line.
class LineMapper {
public:
    LineMapper(const Line &line, tableio::ImportReview &review) : l_(line), review_(review) {}

    void text(const char *field, const QString &value) { row.insert(QString::fromLatin1(field), value); }
    void refuse(const char *field, const QString &value, const QString &reason)
    {
        review_.change(l_.lineNo, QString::fromLatin1(field), value, reason);
    }
    void price(const char *column)
    {
        const QString t = l_[column];
        if (t.trimmed().isEmpty())
            return;
        if (const auto n = decimalNumber(t, true))
            row.insert(QStringLiteral("kakaku"), *n);
        else
            refuse("kakaku", t, QStringLiteral("価格が数値ではないので空にします。"));
    }

    BookRow row;
    const Line &l_;
    tableio::ImportReview &review_;
};

QDate slashDate(const QString &text)
{
    // yyyy/m/d, ASCII digits only; by hand, as every line of a file has one.
    const QList<QStringView> parts = QStringView(text).trimmed().split(u'/');
    if (parts.size() != 3)
        return {};
    int values[3] = {};
    const qsizetype longest[3] = {4, 2, 2};
    for (int i = 0; i < 3; ++i) {
        const QStringView p = parts[i];
        if (p.isEmpty() || p.size() > longest[i] || (i == 0 && p.size() != 4))
            return {};
        for (const QChar c : p) {
            if (c < u'0' || c > u'9')
                return {};
            values[i] = values[i] * 10 + (c.unicode() - u'0');
        }
    }
    return QDate(values[0], values[1], values[2]);
}

BookRow riiburuRow(const Line &l, tableio::ImportReview &review)
{
    LineMapper m(l, review);
    m.text("syomei2", l["A00"]);
    m.text("key1", l["A01"]);
    m.text("syomei3", l["A02"]);
    m.text("cyosya1", l["A04"]);
    m.text("cyosya2", l["A05"]);
    m.text("syuppansya", l["B00"]);
    m.text("kenmei1", l["B01"] + l["B02"] + l["B03"] + l["B04"] + l["B05"]);
    if (const QString date = l["date"]; !date.trimmed().isEmpty()) {
        if (const QDate d = slashDate(date); d.isValid())
            m.row.insert(QStringLiteral("tourokubi"), d);
        else
            m.refuse("tourokubi", date, QStringLiteral("登録日が日付ではないので空にします。"));
    }
    const QString cls = l["B06"];
    if (!cls.isEmpty()) {
        // A class that is no number (E for picture books) keeps the book's
        // class; the call number is written all the same.
        const auto n = decimalNumber(cls);
        if (const auto tens = n ? classTens(*n) : std::nullopt)
            m.row.insert(QStringLiteral("NDC_ID"), *tens);
        else if (n)
            m.refuse("NDC_ID", cls, classOutOfRangeReason() + QStringLiteral("図書分類コードは変えません（請求記号は書きます）。"));
        else
            m.refuse("NDC_ID", cls, QStringLiteral("分類が数字ではないので図書分類コードは変えません（請求記号は書きます）。"));
        const auto [first, second] = markParts(l["B07"]);
        m.text("seikyu", cls + u'-' + first + u'-' + second);
    }
    fitToBook(m.row, l.lineNo, review);
    return m.row;
}

BookRow publisherRow(CsvSource source, const Line &l, tableio::ImportReview &review)
{
    LineMapper m(l, review);
    const QString id = l["ID"];
    if (const auto isbn = storedIsbn(id))
        m.row.insert(QStringLiteral("ISBN"), *isbn);
    else
        m.refuse("ISBN", id, QStringLiteral("識別番号が ISBN ではないので ISBN は空にします。"));
    m.text("syomei2", l["A00"]);
    m.text("syuppansya", publisher(source));
    auto put = [&](const char *field, const char *column) { m.text(field, l[column]); };
    switch (source) {
    case CsvSource::Fukuinkan: {
        put("key1", "A02");
        const QStringList authors = fukuinkanAuthors(l["A01"]);
        for (int i = 0; i < 4; ++i)
            m.row.insert(QStringLiteral("cyosya%1").arg(i + 1), authors[i]);
        break;
    }
    case CsvSource::Iwasaki:
        put("syomei1", "A03");
        put("syomei3", "A02");
        put("cyosya1", "A05");
        put("cyosya2", "A07");
        put("cyosya3", "A09");
        put("syuppannen", "A11");
        m.price("A12");
        break;
    case CsvSource::Doshinsha:
        put("syomei1", "X01");
        put("syomei3", "A01");
        put("cyosya1", "A02");
        put("cyosya2", "A04");
        put("cyosya3", "A06");
        put("cyosya4", "A08");
        m.price("A10");
        break;
    case CsvSource::Kaiseisha:
        m.price("A02");
        break;
    case CsvSource::Kogumasha:
    case CsvSource::Riiburu:
        break;
    }
    fitToBook(m.row, l.lineNo, review);
    return m.row;
}

QString idRule(CsvSource source)
{
    switch (source) {
    case CsvSource::Iwasaki: return QStringLiteral("識別番号が 13 文字ではないので読み込みません。");
    case CsvSource::Doshinsha: return QStringLiteral("識別番号が 17 文字ではないので読み込みません。");
    case CsvSource::Kaiseisha:
    case CsvSource::Kogumasha: return QStringLiteral("識別番号が 10 文字ではないので読み込みません。");
    default: return QStringLiteral("識別番号が空なので読み込みません。");
    }
}

void sortProblems(tableio::ImportReview &review)
{
    std::stable_sort(review.problems.begin(), review.problems.end(),
                     [](const tableio::ImportProblem &a, const tableio::ImportProblem &b) { return a.line < b.line; });
}

}  // namespace

QString sourceCaption(CsvSource source)
{
    return source == CsvSource::Riiburu ? QStringLiteral(u"りいぶる")
           : source == CsvSource::Kogumasha ? QStringLiteral(u"こぐま")
                                             : publisher(source);
}

std::optional<CsvSource> sourceByName(const QString &name)
{
    static const std::pair<const char *, CsvSource> names[] = {
        {"riiburu", CsvSource::Riiburu},     {"fukuinkan", CsvSource::Fukuinkan}, {"iwasaki", CsvSource::Iwasaki},
        {"doshinsha", CsvSource::Doshinsha}, {"kaiseisha", CsvSource::Kaiseisha}, {"kogumasha", CsvSource::Kogumasha}};
    for (const auto &[n, source] : names)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0 || name == sourceCaption(source))
            return source;
    return std::nullopt;
}

TableDef wtblLayout(CsvSource source)
{
    // Each column holds the whole value, however long: a value too long for
    // its book field is cut there, at the book's own size, and listed.
    auto column = [](const QString &name) { return field(name, FieldType::Memo); };
    auto columns = [&](std::vector<FieldDef> &fields, const QString &prefix, int from, int to) {
        for (int i = from; i <= to; ++i)
            fields.push_back(column(prefix + QString::asprintf("%.2d", i)));
    };
    std::vector<FieldDef> fields;
    switch (source) {
    case CsvSource::Riiburu:
        fields = {column(QStringLiteral("ID")), column(QStringLiteral("date"))};
        columns(fields, QStringLiteral("A"), 0, 5);
        columns(fields, QStringLiteral("B"), 0, 7);
        break;
    case CsvSource::Iwasaki:
        fields = {column(QStringLiteral("ID"))};
        columns(fields, QStringLiteral("A"), 0, 12);
        break;
    case CsvSource::Doshinsha:
        fields = {column(QStringLiteral("X01")), column(QStringLiteral("X02")), column(QStringLiteral("ID"))};
        columns(fields, QStringLiteral("A"), 0, 10);
        break;
    case CsvSource::Fukuinkan:
    case CsvSource::Kaiseisha:
    case CsvSource::Kogumasha:
        fields = {column(QStringLiteral("ID"))};
        columns(fields, QStringLiteral("A"), 0, 2);
        break;
    }
    // Every file line is a line of its own: lines that share a first value
    // (a series title) or an identifier are never merged.
    return {kWtbl, fields, {}, {}};
}

CsvImportResult BookCsvImport::review(CsvSource source, const QString &file, Progress *progress)
{
    source_ = source;
    file_ = file;
    loaded_ = false;
    lines_.clear();
    loadProblems_ = {};
    CsvImportResult result;

    QString error;
    const auto bytes = textfile::readAll(file, &error);
    if (!bytes) {
        result.error = QStringLiteral("%1\n%2").arg(file, error.isEmpty() ? QStringLiteral("ファイルが見つかりません。") : error);
        return result;
    }
    const textfile::Decoded decoded = textfile::decode(*bytes);
    if (!decoded.error.isEmpty()) {
        result.error = decoded.error;
        return result;
    }

    const TableDef layout = wtblLayout(source);
    columns_.clear();
    for (int i = 0; i < static_cast<int>(layout.fields.size()); ++i)
        columns_.insert(layout.fields[static_cast<size_t>(i)].name, i);
    const int columns = static_cast<int>(layout.fields.size());
    {
        ProgressSteps steps(progress, std::max<qint64>(1, decoded.text.count(u'\n')));
        fileLines_.clear();
        const QString parseError = csv::parse(decoded.text, [&](int lineNo, int fileLine, const QStringList &values) {
            if (lineNo == 1)
                return true;  // the header
            if (fileLine != lineNo)
                fileLines_.insert(lineNo, fileLine);
            if (steps.cancelledAt(lineNo)) {
                result.cancelled = true;
                return false;
            }
            QStringList kept = values;
            kept.resize(columns);
            // A character the catalogue cannot hold costs its value one mark, not the line.
            std::vector<tableio::ImportProblem> marked;
            for (int i = 0; i < columns; ++i) {
                if (const auto fitted = withUnfitReplaced(kept[i])) {
                    marked.push_back({lineNo, 0, layout.fields[static_cast<size_t>(i)].name, kept[i],
                                      unfitReplacedReason(kept[i]), false, false});
                    kept[i] = *fitted;
                }
            }
            lines_.push_back({&columns_, std::move(kept), lineNo, std::move(marked)});
            return true;
        });
        if (!parseError.isEmpty()) {
            result.error = parseError;
            return result;
        }
    }
    if (result.cancelled)
        return result;
    // In identifier order, as the books are numbered; lines of one identifier in file order.
    const int id = columns_.value(QStringLiteral("ID"));
    std::stable_sort(lines_.begin(), lines_.end(), [id](const Line &a, const Line &b) { return a.values[id] < b.values[id]; });
    CsvImportResult reviewed = walk(progress);
    for (tableio::ImportProblem &p : reviewed.review.problems)
        p.fileLine = fileLines_.value(p.line);
    // The lines are done with: the write sends what the review made.
    lines_.clear();
    lines_.shrink_to_fit();
    if (reviewed.error.isEmpty() && !reviewed.cancelled) {
        reviewed_ = reviewed;
        loaded_ = true;
    }
    return reviewed;
}

CsvImportResult BookCsvImport::apply(Progress *progress)
{
    if (!loaded_) {
        CsvImportResult none;
        none.error = QStringLiteral("読み込むファイルがありません。");
        return none;
    }
    return write(progress);
}

CsvImportResult BookCsvImport::walk(Progress *progress)
{
    CsvImportResult result;
    tableio::ImportReview &review = result.review;
    review = loadProblems_;

    std::vector<const Line *> lines;
    {
        QSet<QString> seen;
        for (const Line &l : lines_) {
            const QString id = l["ID"];
            if (!wanted(source_, id)) {
                review.skip(l.lineNo, QStringLiteral("ID"), id, idRule(source_));
                continue;
            }
            if (source_ == CsvSource::Doshinsha) {
                // One identifier is one book: a repeated one is listed, not added twice.
                if (seen.contains(id)) {
                    review.skip(l.lineNo, QStringLiteral("ID"), id, QStringLiteral("識別番号が前の行と重複しているので読み込みません。"));
                    continue;
                }
                seen.insert(id);
            }
            lines.push_back(&l);
        }
    }
    if (lines.empty()) {
        result.error = QStringLiteral("「%1」には読み込める図書データがありません。").arg(QFileInfo(file_).fileName());
        sortProblems(review);
        return result;
    }

    planned_.clear();
    reviewStart_ = BookStore(data_).nextNumber();
    const bool riiburu = source_ == CsvSource::Riiburu;
    QSet<qint64> taken = riiburu ? bookNumbers(data_) : QSet<qint64>();

    // Each line's book on its own, on every core: its number (りいぶる), its
    // values and their changes, and the book converted, so a value the
    // engine cannot take is told here and the write sends what the review
    // made (as a new book, or over the fields of the book it updates).
    struct Mapped {
        bool numbered = true;
        qint64 id = 0;
        tableio::ImportReview changes;
        EngineBook book;
        QString error;
    };
    std::vector<Mapped> mapped(lines.size());
    forEachInParallel(lines.size(), [&](std::size_t i) {
        Mapped &m = mapped[i];
        const Line &l = *lines[i];
        for (const tableio::ImportProblem &p : l.marked)
            m.changes.change(p.line, p.field, p.value, p.reason);
        if (riiburu) {
            bool ok = false;
            const qint64 raw = l["ID"].trimmed().toLongLong(&ok);
            m.numbered = ok && raw >= 0;
            if (!m.numbered)
                return;
            // Old numbers move into the range from 1000000, so a re-read
            // file updates the books it added before.
            m.id = 1000000 + raw % 1000000;
        }
        BookRow row = riiburu ? riiburuRow(l, m.changes) : publisherRow(source_, l, m.changes);
        row.insert(QStringLiteral("BOOK_ID"), riiburu ? m.id : 1);  // a publisher's book is numbered below
        try {
            m.book = BookBatchInsert::convert(row);
        } catch (const BookValueError &e) {
            m.error = e.message();
        }
    });

    qint64 next = reviewStart_;
    ProgressSteps steps(progress, static_cast<qint64>(lines.size()));
    for (size_t i = 0; i < lines.size(); ++i) {
        if (steps.cancelledAt(static_cast<qint64>(i))) {
            result.cancelled = true;
            break;
        }
        const Line &l = *lines[i];
        Mapped &m = mapped[i];
        if (!m.numbered) {
            review.skip(l.lineNo, QStringLiteral("ID"), l["ID"], QStringLiteral("図書番号が数字ではないので読み込みません。"));
            continue;
        }
        for (const tableio::ImportProblem &p : m.changes.problems)
            review.change(p.line, p.field, p.value, p.reason);
        if (!riiburu && next > 2147483647LL) {
            review.skip(l.lineNo, QStringLiteral("BOOK_ID"), QString::number(next), QStringLiteral("図書番号が上限を超えます。"));
            continue;
        }
        if (!m.error.isEmpty()) {
            review.skip(l.lineNo, {}, l["ID"], m.error);
            continue;
        }
        if (!riiburu) {
            m.book.renumber(next++);
            planned_.push_back({PlannedBook::Add, std::move(m.book)});
            ++review.added;
        } else if (taken.contains(m.id)) {
            planned_.push_back({PlannedBook::Update, std::move(m.book)});
            ++review.updated;
        } else {
            planned_.push_back({PlannedBook::Add, std::move(m.book)});
            ++review.added;
            taken.insert(m.id);
        }
    }
    sortProblems(review);
    return result;
}

CsvImportResult BookCsvImport::write(Progress *progress)
{
    CsvImportResult result = reviewed_;
    // Outlives the transaction: its statements are let go of once the
    // transaction has ended (a server refuses that inside a failed one).
    std::optional<BookBatchInsert> batch;
    try {
        Transaction whole(data_);
        BookStore store(data_);
        // Publishers' books take the numbers from the last one as it is now.
        const qint64 shift = source_ == CsvSource::Riiburu ? 0 : store.nextNumber() - reviewStart_;
        if (shift != 0 && reviewStart_ + qint64(planned_.size()) + shift > 2147483648LL)
            throw DbError(QStringLiteral("図書番号が上限を超えます。"));
        // The review holds while each book it adds is still free and each it
        // updates still there (or added by this file first).
        bool same = true;
        if (source_ == CsvSource::Riiburu) {
            QSet<qint64> taken = bookNumbers(data_);
            for (const PlannedBook &p : planned_) {
                if ((p.action == PlannedBook::Add) == taken.contains(p.book.id)) {
                    same = false;
                    break;
                }
                taken.insert(p.book.id);
            }
        }
        if (!same) {
            result.error = catalogueChangedMessage();
        } else {
            batch.emplace(data_);
            ProgressSteps steps(progress, static_cast<qint64>(planned_.size()));
            for (size_t i = 0; i < planned_.size(); ++i) {
                if (steps.cancelledAt(static_cast<qint64>(i))) {
                    result.cancelled = true;
                    break;
                }
                const PlannedBook &p = planned_[i];
                if (p.action == PlannedBook::Add) {
                    EngineBook book = p.book;
                    if (shift != 0)
                        book.renumber(book.id + shift);
                    batch->add(std::move(book));
                    continue;
                }
                batch->queueUpdate(p.book);
            }
            if (!result.cancelled && result.error.isEmpty()) {
                batch->flush();
                whole.commit();
                result.written = true;
            }
        }
    } catch (const BookGoneError &) {
        // A book to change was removed since the review: nothing of the file stays.
        result.error = catalogueChangedMessage();
    } catch (const DbError &e) {
        // One refused book stops the file: nothing of it stays.
        result.error = notWrittenMessage(e.message());
    }
    if (!result.written)
        result.review.added = result.review.updated = 0;
    return result;
}

}  // namespace soramiru::imports
