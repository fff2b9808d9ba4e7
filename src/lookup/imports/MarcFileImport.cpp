/*
 * Turns a tab-separated MARC file into books in two stages, a review that writes nothing and a
 * write in one transaction. review reads and decodes the file, and walk converts its lines in
 * parallel, then numbers them one by one, leaving the accepted books in books_ and the numbers
 * found taken in numbersInUse_. apply writes what the last completed review left, after checking
 * both lists against the catalogue again. run does both in turn. A result counts as stopped until
 * the commit has succeeded.
 */
#include "lookup/imports/MarcFileImport.h"

#include "core/books/BookBatch.h"
#include "core/books/BookStore.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/db/Transaction.h"
#include "core/tables/TextFile.h"
#include "core/text/Cp932.h"
#include "core/text/KanaWidth.h"
#include "core/text/Splitting.h"
#include "lookup/imports/ImportText.h"

#include <QFileInfo>
#include <QHash>

namespace soramiru::imports {

std::vector<CodeChoice> codeChoices(Database &db, const QString &table)
{
    // The name becomes part of the SQL text, where a bound value cannot stand, so it passes
    // checkedName first. It also names both columns: for HKN the query reads HKN_ID and HKN.
    const QString t = tables::checkedName(table);
    Query q(db, QStringLiteral("SELECT %1_ID, %1 FROM %1 ORDER BY %1_ID").arg(t));
    q.exec();
    std::vector<CodeChoice> out;
    while (q.next())
        out.push_back({q.value(0).toLongLong(), q.value(1).toString()});
    return out;
}

namespace {

// The code tables' names for the lines that name a code instead of giving it.
struct Codes {
    explicit Codes(Database &db)
    {
        for (const QString &table : {QStringLiteral("HKN"), QStringLiteral("ZAIGEN"), QStringLiteral("UKEIRE")}) {
            QHash<QString, qint64> &names = byName[table];
            for (const CodeChoice &c : codeChoices(db, table))
                if (!names.contains(c.name))
                    names.insert(c.name, c.id);  // the first row in code order wins
        }
    }
    // A blank field takes the fallback, a whole number is used as the code without a look in the
    // table, and other text is looked up as a name. An unknown name takes the fallback too, with
    // no entry in the review.
    QVariant code(const QString &table, const QString &field, const QVariant &fallback) const
    {
        const QString text = field.trimmed();
        if (text.isEmpty())
            return fallback;
        bool ok = false;
        const qint64 n = text.toLongLong(&ok);
        if (ok)
            return n;
        // Kept as a local so that the iterator below points into a hash that lives until the
        // return.
        const QHash<QString, qint64> names = byName.value(table);
        const auto it = names.constFind(text);
        return it != names.cend() ? QVariant(*it) : fallback;
    }
    QHash<QString, QHash<QString, qint64>> byName;
};

QDate registrationDate(const QString &field, const QDate &today, int line, tableio::ImportReview &review)
{
    // A field of another length, an empty one included, gives today without an entry in the
    // review; only eight characters that form no date are reported.
    if (field.size() != 8)
        return today;
    // A part that is not a number counts as 2000, January or the first.
    auto part = [&](int from, int length, int fallback) {
        bool ok = false;
        const int n = field.mid(from, length).toInt(&ok);
        return ok ? n : fallback;
    };
    // "2024xx15" becomes 15 January 2024, while "20240230" is no valid date and falls to today.
    const QDate d(part(0, 4, 2000), part(4, 2, 1), part(6, 2, 1));
    if (!d.isValid()) {
        review.change(line, QStringLiteral("tourokubi"), field, QStringLiteral("登録日が日付ではないので今日の日付にします。"));
        return today;
    }
    return d;
}

// The first part of the call number: the class's first three characters.
QString callClass(const QString &classField)
{
    const QString head = classField.left(3);
    if (head == u"E" || head == u"Y")
        return head;
    bool ok = false;
    const int n = head.toInt(&ok);
    if (!ok)
        return QStringLiteral("000");
    // Pads to three places: "913.6" gives "913" and "7" gives "007". A head such as "91." is no
    // whole number and has already given "000". The second form puts the zeros after a minus sign.
    return n >= 0 ? QString::number(n).rightJustified(3, u'0') : QString::asprintf("%.3d", n);
}

// A full-width symbol (a Shift-JIS lead byte 0x81: a blank, a dash) stands for "no ISBN".
bool startsWithFullWidthSymbol(const QString &field)
{
    if (field.isEmpty())
        return false;
    // One character is enough to encode, since only its lead byte matters.
    const QByteArray first = cp932::encode(QStringView(field).left(1));
    return first.size() == 2 && static_cast<unsigned char>(first[0]) == 0x81;
}

// The book field a MARC field goes to, for the review; empty for a field the import does not read.
QString marcFieldName(int index)
{
    // Keys are field positions counted from 0. Positions 10 and 11 both go to seikyu, which
    // mapLine joins from them. The table must keep step with the fields mapLine reads: workLine
    // replaces unfit characters only in fields named here.
    static const QHash<int, QString> names{
        {0, QStringLiteral("tourokubi")}, {2, QStringLiteral("BOOK_ID")}, {3, QStringLiteral("syomei2")},
        {4, QStringLiteral("key1")}, {5, QStringLiteral("syomei3")}, {6, QStringLiteral("syomei1")},
        {9, QStringLiteral("NDC_ID")}, {10, QStringLiteral("seikyu")}, {11, QStringLiteral("seikyu")},
        {12, QStringLiteral("ISBN")}, {13, QStringLiteral("cyosya1")}, {14, QStringLiteral("key2")},
        {15, QStringLiteral("syuppansya")}, {17, QStringLiteral("HKN_ID")}, {18, QStringLiteral("UKEIRE_ID")},
        {19, QStringLiteral("ZAIGEN_ID")}, {20, QStringLiteral("syuppannen")}, {21, QStringLiteral("kakaku")},
        {22, QStringLiteral("ookisa")}, {23, QStringLiteral("pageSuu")}, {28, QStringLiteral("kenmei1")}};
    return names.value(index);
}

const QString kAuthorFields[] = {QStringLiteral("cyosya1"), QStringLiteral("cyosya2"), QStringLiteral("cyosya3"),
                                  QStringLiteral("cyosya4")};

// The file's lines, without their breaks (CR LF, CR or LF), as views into
// the text; a break at the very end ends the last line.
std::vector<QStringView> textLines(const QString &text)
{
    // The views point into the caller's text, which must outlive them. Empty lines are kept, so
    // that a position plus one is the line number in the file.
    std::vector<QStringView> lines;
    const QStringView all(text);
    qsizetype start = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const char16_t c = all[i].unicode();
        if (c != u'\r' && c != u'\n')
            continue;
        lines.push_back(all.mid(start, i - start));
        // CR LF is one break; without this step each such line would be followed by an empty one
        // and the line numbers would double.
        if (c == u'\r' && i + 1 < all.size() && all[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < all.size())
        lines.push_back(all.mid(start));
    return lines;
}

// A line's fields; those past its end read as empty (no copy of the line's
// list grown to the full count).
class Fields {
public:
    // Holds a reference, so the list must outlive this object.
    explicit Fields(const QStringList &fields) : f_(fields) {}
    const QString &operator[](int i) const { return i < f_.size() ? f_[i] : empty(); }

private:
    static const QString &empty()
    {
        static const QString none;
        return none;
    }
    const QStringList &f_;
};

// Builds the row of one line. It runs on several threads at once, so it may write only to the row
// and to the review it is given, which belongs to this line alone. The order matters at the end:
// fitToBook must see the finished row.
BookRow mapLine(const Fields &f, int line, qint64 id, const MarcImportOptions &options, const Codes &codes,
                tableio::ImportReview &review)
{
    auto code = [&codes](const QString &table, const QString &field, const QVariant &fallback) {
        return codes.code(table, field, fallback);
    };
    BookRow row;
    auto text = [&](const char *name, int index) {
        if (!f[index].isEmpty())
            row.insert(QString::fromLatin1(name), f[index]);
    };
    row.insert(QStringLiteral("BOOK_ID"), id);
    row.insert(QStringLiteral("tourokubi"), registrationDate(f[0], options.today, line, review));
    text("syomei2", 3);
    text("syomei3", 5);
    text("syomei1", 6);
    text("syuppansya", 15);
    text("syuppannen", 20);
    text("ookisa", 22);
    text("pageSuu", 23);
    text("kenmei1", 28);
    if (!f[21].trimmed().isEmpty()) {
        // Commas are allowed here, so "1,200" is stored as 1200.
        if (const auto price = decimalNumber(f[21], true))
            row.insert(QStringLiteral("kakaku"), *price);
        else
            review.change(line, QStringLiteral("kakaku"), f[21], QStringLiteral("価格が数値ではないので空にします。"));
    }

    // "A//B" fills cyosya1 and cyosya2; parts after the fourth are dropped. An empty part leaves
    // its field unset but still uses up its place.
    const QStringList authors = f[13].split(QStringLiteral("//"));
    for (int i = 0; i < 4 && i < authors.size(); ++i) {
        // The last part has no separator after it and is kept to 29 bytes.
        const QString author = i == authors.size() - 1 ? cp932::truncateToBytes(authors[i], 29) : authors[i];
        if (!author.isEmpty())
            row.insert(kAuthorFields[i], author);
    }

    // The class goes to three fields: 913.6 gives NDC_ID 910, yobi1_ID 9 and biko "913.6". E and Y
    // take fixed values for all three. A class that is refused leaves both numbers at 0, while
    // biko keeps the text as the file has it.
    const QString cls = f[9].trimmed();
    qint64 ndc = 0;
    qint64 mainClass = 0;
    QString biko = f[9];
    if (!cls.isEmpty()) {
        if (const auto n = decimalNumber(cls)) {
            if (const auto tens = classTens(*n)) {
                ndc = *tens;
                mainClass = ndc / 100;
            } else {
                review.change(line, QStringLiteral("NDC_ID"), f[9], classOutOfRangeReason() + QStringLiteral("0 にします。"));
            }
        } else if (cls == u"E") {
            ndc = 910;
            biko = QStringLiteral("913");
            mainClass = 11;
        } else if (cls == u"Y") {
            ndc = 930;
            biko = QStringLiteral("933");
            mainClass = 12;
        } else {
            review.change(line, QStringLiteral("NDC_ID"), f[9], QStringLiteral("分類が NDC の番号でも E、Y でもないので 0 にします。"));
        }
    }
    row.insert(QStringLiteral("NDC_ID"), ndc);
    row.insert(QStringLiteral("yobi1_ID"), mainClass);
    if (!biko.isEmpty())
        row.insert(QStringLiteral("biko"), biko);
    // Both hyphens are written even when the parts are empty: class 913.6 with "A" and "1" gives
    // "913-A-1", and with neither "913--".
    row.insert(QStringLiteral("seikyu"), QString(callClass(cls) + u'-' + f[10] + u'-' + f[11]));

    // A blank field or one that starts with a full-width symbol means no ISBN and passes without a
    // word; any other text that is no ISBN is reported.
    if (!startsWithFullWidthSymbol(f[12]) && !f[12].trimmed().isEmpty()) {
        if (const auto isbn = storedIsbn(f[12]))
            row.insert(QStringLiteral("ISBN"), *isbn);
        else
            review.change(line, QStringLiteral("ISBN"), f[12], QStringLiteral("10 桁または 13 桁の ISBN ではないので ISBN は空にします。"));
    }

    row.insert(QStringLiteral("HKN_ID"), code(QStringLiteral("HKN"), f[17], options.defaultHkn));
    row.insert(QStringLiteral("UKEIRE_ID"), code(QStringLiteral("UKEIRE"), f[18], options.defaultUkeire));
    row.insert(QStringLiteral("ZAIGEN_ID"), code(QStringLiteral("ZAIGEN"), f[19], options.defaultZaigen));
    // Converted before fitToBook runs, so the byte limit is measured on the text that will be
    // stored.
    if (!f[4].isEmpty())
        row.insert(QStringLiteral("key1"), toHalfWidth(f[4]));
    if (!f[14].isEmpty())
        row.insert(QStringLiteral("key2"), toHalfWidth(f[14]));
    fitToBook(row, line, review);
    return row;
}

}  // namespace

qint64 MarcFileImport::suggestedStart()
{
    return BookStore(db_).nextNumber();
}

MarcImportResult MarcFileImport::review(const QString &file, const MarcImportOptions &options, Progress *progress)
{
    MarcImportResult result;
    result.stopped = true;
    // Cleared before anything can fail, so that after a refused or cancelled review apply finds
    // nothing to write, not the books of an earlier file.
    loaded_ = false;
    if (options.kind == MarcKind::Opl) {
        result.error = QStringLiteral("OPL（大阪屋）のMARCデータの読込みには、まだ対応していません。日書連MARCを選んでください。");
        return result;
    }
    start_ = 0;
    if (options.numbering == MarcNumbering::FromStart && !options.startNumber.trimmed().isEmpty()) {
        bool ok = false;
        start_ = options.startNumber.trimmed().toLongLong(&ok);
        // The upper limit is the largest signed 32-bit number, the same one walk holds each book
        // number to.
        if (!ok || start_ < 0 || start_ > 2147483647LL) {
            result.error = QStringLiteral("開始番号は 0 以上の数字で入力してください。");
            return result;
        }
    }

    QString error;
    const auto bytes = textfile::readAll(file, &error);
    if (!bytes) {
        result.error = QStringLiteral("%1\n%2").arg(file, error.isEmpty() ? QStringLiteral("ファイルが見つかりません。") : error);
        return result;
    }
    const auto decoded = textfile::decode(*bytes);
    if (!decoded.error.isEmpty()) {
        result.error = decoded.error;
        return result;
    }
    const std::vector<QStringView> lines = textLines(decoded.text);
    // True for a file without any line as well, so an empty file and one of blank lines get the
    // same message.
    if (std::all_of(lines.cbegin(), lines.cend(), [](QStringView l) { return l.trimmed().isEmpty(); })) {
        result.error = QStringLiteral("「%1」には図書データがありません。").arg(QFileInfo(file).fileName());
        return result;
    }
    // walk reads the options from the member, so they are stored before it runs. The line views
    // stay good meanwhile because decoded lives to the end of this method.
    options_ = options;
    MarcImportResult reviewed = walk(lines, progress);
    // A cancelled walk may have left part of the file in books_; with loaded_ still false, apply
    // will not write it.
    if (!reviewed.cancelled) {
        reviewed_ = reviewed;
        loaded_ = true;
    }
    return reviewed;
}

MarcImportResult MarcFileImport::apply(Progress *progress)
{
    // This refusal is only returned in the result; the outcomes of a write below are also shown to
    // the user.
    if (!loaded_) {
        MarcImportResult none;
        none.stopped = true;
        none.error = QStringLiteral("読み込むファイルがありません。");
        return none;
    }
    MarcImportResult result = write(progress);
    // Told once, after the transaction has ended: a message box never waits
    // for an answer while the catalogue is held.
    if (result.cancelled)
        prompter_.inform(QStringLiteral("読込みを中止しました。このファイルの図書は登録していません。"));
    else if (!result.error.isEmpty())
        prompter_.warn(result.error);
    else
        prompter_.inform(doneMessage(result));
    return result;
}

MarcImportResult MarcFileImport::run(const QString &file, const MarcImportOptions &options, Progress *progress)
{
    // review shows no message itself, so its error or cancellation is told here; apply tells the
    // outcome of the write.
    MarcImportResult reviewed = review(file, options, progress);
    if (!reviewed.error.isEmpty()) {
        prompter_.warn(reviewed.error);
        return reviewed;
    }
    if (reviewed.cancelled) {
        prompter_.inform(QStringLiteral("読込みを中止しました。このファイルの図書は登録していません。"));
        return reviewed;
    }
    return apply(progress);
}

QString MarcFileImport::doneMessage(const MarcImportResult &result)
{
    QString message = QStringLiteral("図書データの読み込みは完了しました。");
    message += QStringLiteral("\n登録した図書：%1 冊").arg(result.added);
    if (!result.numberInUse.isEmpty())
        message += QStringLiteral("\n図書番号が登録済みのため読み込まなかった行：") + lineList(result.numberInUse);
    if (!result.withoutNumber.isEmpty())
        message += QStringLiteral("\n図書番号が無いため読み込まなかった行：") + lineList(result.withoutNumber);
    if (!result.notStored.isEmpty())
        message += QStringLiteral("\n登録番号が重複している等の原因で登録できません。：") + lineList(result.notStored);
    // What remains are lines walk skipped without listing them: those too long and those whose
    // number is too large. With 10 skipped, 4 in use, 3 without a number and 1 not stored, 2
    // remain.
    const qint64 other = result.review.skipped - result.numberInUse.size() - result.withoutNumber.size() - result.notStored.size();
    if (other > 0)
        message += QStringLiteral("\nほかに読み込まなかった行：%1 行").arg(other);
    if (result.review.changed > 0)
        message += QStringLiteral("\n値を変えて読み込んだ行：%1 行").arg(result.review.changed);
    return message;
}

namespace {

// What a line makes on its own, before the numbering: worked out for many
// lines at once, on every core.
struct LineWork {
    enum Kind { Blank, Refused, Book, Unstorable } kind = Blank;
    QString value, reason;          // Refused: the line's start and why; Unstorable: why
    QString fileNumber;             // field 2
    EngineBook book;                // Book: numbered 1 until the numbering
    tableio::ImportReview changes;  // the values the book takes changed
};

LineWork workLine(QStringView line, int lineNo, const MarcImportOptions &options, const Codes &codes)
{
    LineWork w;
    if (line.trimmed().isEmpty())
        return w;  // no book, and no number used up
    // Measured in Shift-JIS bytes and before the split, so an overlong line is never taken apart.
    // Its first 40 characters are kept to show in the review.
    if (const qsizetype size = cp932::byteLength(line); size > kMarcMaxLineBytes) {
        w.kind = LineWork::Refused;
        w.value = line.left(40).toString();
        w.reason = QStringLiteral("1 行が %1 バイトを超えています（%2 バイト）。").arg(kMarcMaxLineBytes).arg(size);
        return w;
    }
    QStringList fieldList;
    splitTab(line, fieldList);
    if (fieldList.size() > kMarcFields)
        fieldList.resize(kMarcFields);
    // A character the catalogue cannot hold costs its field one mark, not the line.
    if (!unfitCharacter(line).isEmpty()) {
        for (int i = 0; i < fieldList.size(); ++i) {
            const QString name = marcFieldName(i);
            if (name.isEmpty())
                continue;  // a field the import does not read
            if (const auto fitted = withUnfitReplaced(fieldList[i])) {
                // The reason names the character found in the original text, so it is made before
                // the field is overwritten.
                w.changes.change(lineNo, name, fieldList[i], unfitReplacedReason(fieldList[i]));
                fieldList[i] = *fitted;
            }
        }
    }
    const Fields fields(fieldList);
    w.fileNumber = fields[2];
    try {
        // Converted under the placeholder number 1, because the real number depends on the lines
        // before; walk sets it with renumber.
        w.book = BookBatchInsert::convert(mapLine(fields, lineNo, 1, options, codes, w.changes));
        w.kind = LineWork::Book;
    } catch (const BookValueError &e) {
        w.kind = LineWork::Unstorable;
        w.reason = e.message();
    }
    return w;
}

// workLine for every line, on every core.
std::vector<LineWork> workLines(const std::vector<QStringView> &lines, const MarcImportOptions &options, const Codes &codes)
{
    // Sized in advance, so each thread writes only to the element of its own line and needs no
    // lock. The codes are only read.
    std::vector<LineWork> work(lines.size());
    forEachInParallel(lines.size(), [&](std::size_t i) { work[i] = workLine(lines[i], int(i) + 1, options, codes); });
    return work;
}

}  // namespace

// Goes through the converted lines in file order, because numbers are handed out in turn and a
// number used twice goes to the first line that can be stored. Each line that is not blank ends in
// books_ or in one skip entry, unless the user stops the walk.
MarcImportResult MarcFileImport::walk(const std::vector<QStringView> &lines, Progress *progress)
{
    MarcImportResult result;
    result.stopped = true;
    tableio::ImportReview &review = result.review;
    books_.clear();
    numbersInUse_.clear();
    const Codes codes(db_);
    // Read once before the loop, and compared again with the catalogue when write runs.
    const QSet<qint64> catalogue = bookNumbers(db_);
    std::vector<LineWork> work = workLines(lines, options_, codes);
    // The numbering, and the checks that depend on it, line by line.
    QSet<qint64> added;  // numbers of this file's books
    qint64 next = start_;
    ProgressSteps steps(progress, qint64(lines.size()));
    for (int i = 0; i < int(lines.size()); ++i) {
        const int lineNo = i + 1;
        if (steps.cancelledAt(i)) {
            result.cancelled = true;
            break;
        }
        LineWork &w = work[std::size_t(i)];
        if (w.kind == LineWork::Blank)
            continue;
        if (w.kind == LineWork::Refused) {
            // A refused line still uses up its number: starting at 100, if the second line is
            // refused the third gets 102. Blank lines use none.
            if (options_.numbering == MarcNumbering::FromStart)
                ++next;
            review.skip(lineNo, {}, w.value, w.reason);
            continue;
        }
        qint64 id = 0;
        if (options_.numbering == MarcNumbering::FromStart) {
            // Advanced before the checks below, so a number already taken is passed over and the
            // next line tries the following one.
            id = next++;
        } else {
            bool ok = false;
            id = w.fileNumber.trimmed().toLongLong(&ok);
            // Text that is no number becomes 0 and is then skipped as a line without a number.
            if (!ok)
                id = 0;
        }
        if (id <= 0) {
            result.withoutNumber << lineNo;
            review.skip(lineNo, QStringLiteral("BOOK_ID"), w.fileNumber, QStringLiteral("図書番号が無いので読み込みません。"));
            continue;
        }
        if (id > 2147483647LL) {
            review.skip(lineNo, QStringLiteral("BOOK_ID"), QString::number(id), QStringLiteral("図書番号が大きすぎます。"));
            continue;
        }
        if (catalogue.contains(id) || added.contains(id)) {
            result.numberInUse << lineNo;
            // Only numbers found in the catalogue are kept for the check in write. One repeated
            // within the file is not there yet, and would make that check fail.
            if (catalogue.contains(id))
                numbersInUse_.push_back(id);
            review.skip(lineNo, QStringLiteral("BOOK_ID"), QString::number(id), QStringLiteral("図書番号が登録済みなので読み込みません。"));
            continue;
        }
        // Changes are listed only once the number is accepted, so a line skipped for its number
        // shows no changed values.
        for (const tableio::ImportProblem &p : w.changes.problems)
            review.change(p.line, p.field, p.value, p.reason);
        if (w.kind == LineWork::Unstorable) {
            // A value the engine cannot take is told in the review, not met in the write.
            result.notStored << lineNo;
            // The number is not put into added, so a later line of the file that carries the same
            // number can still be taken.
            review.skip(lineNo, {}, QString::number(id), w.reason);
            continue;
        }
        w.book.renumber(id);
        books_.push_back(std::move(w.book));
        added.insert(id);
        ++result.added;
    }
    review.added = result.added;
    return result;
}

MarcImportResult MarcFileImport::write(Progress *progress)
{
    // Starts from the counts and review the user has seen, with stopped still true from walk.
    MarcImportResult result = reviewed_;
    // Outlives the transaction: its statements are let go of once the
    // transaction has ended (a server refuses that inside a failed one).
    std::optional<BookBatchInsert> batch;
    try {
        Transaction whole(db_);
        // The numbers as they are now, inside the transaction: the review
        // holds only while every book it adds is still free and every number
        // it found taken still is.
        const QSet<qint64> taken = bookNumbers(db_);
        // If the review found 5 taken and adds 6, the write goes on only while 5 is still there
        // and 6 still free. Otherwise the review no longer describes what would happen, and
        // nothing is written.
        const bool same = std::all_of(numbersInUse_.cbegin(), numbersInUse_.cend(), [&](qint64 id) { return taken.contains(id); })
                          && std::none_of(books_.cbegin(), books_.cend(), [&](const EngineBook &b) { return taken.contains(b.id); });
        if (!same) {
            result.error = catalogueChangedMessage();
        } else {
            batch.emplace(db_);
            ProgressSteps steps(progress, qint64(books_.size()));
            for (std::size_t i = 0; i < books_.size(); ++i) {
                if (steps.cancelledAt(qint64(i))) {
                    // Leaves the loop without flush or commit, so the transaction ends with none
                    // of the file's books registered.
                    result.cancelled = true;
                    break;
                }
                batch->add(books_[i]);
            }
            if (!result.cancelled) {
                // The flush must come before the commit, so that rows the batch still holds belong
                // to the same transaction.
                batch->flush();
                whole.commit();
                // Set only after the commit has returned; if the commit throws, the result still
                // counts as stopped.
                result.stopped = false;
            }
        }
    } catch (const DbError &e) {
        // One refused book stops the file: nothing of it stays.
        result.error = notWrittenMessage(e.message());
    }
    // Reached after a changed catalogue, a cancellation or an engine error alike. The counts came
    // from the review, so they are set back to 0 to match what was written.
    if (result.stopped) {
        result.added = 0;
        result.review.added = 0;
    }
    return result;
}

}  // namespace soramiru::imports
