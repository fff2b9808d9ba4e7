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
#include <QRegularExpression>

namespace soramiru::imports {

std::vector<CodeChoice> codeChoices(Database &db, const QString &table)
{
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
    QVariant code(const QString &table, const QString &field, const QVariant &fallback) const
    {
        const QString text = field.trimmed();
        if (text.isEmpty())
            return fallback;
        bool ok = false;
        const qint64 n = text.toLongLong(&ok);
        if (ok)
            return n;
        const QHash<QString, qint64> names = byName.value(table);
        const auto it = names.constFind(text);
        return it != names.cend() ? QVariant(*it) : fallback;
    }
    QHash<QString, QHash<QString, qint64>> byName;
};

QDate registrationDate(const QString &field, const QDate &today, int line, tableio::ImportReview &review)
{
    if (field.size() != 8)
        return today;
    // A part that is not a number counts as 2000, January or the first.
    auto part = [&](int from, int length, int fallback) {
        bool ok = false;
        const int n = field.mid(from, length).toInt(&ok);
        return ok ? n : fallback;
    };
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
    return QString::asprintf("%.3d", ok ? n : 0);
}

// A full-width symbol (a Shift-JIS lead byte 0x81: a blank, a dash) stands for "no ISBN".
bool startsWithFullWidthSymbol(const QString &field)
{
    if (field.isEmpty())
        return false;
    const QByteArray first = cp932::encode(QStringView(field).left(1));
    return first.size() == 2 && static_cast<unsigned char>(first[0]) == 0x81;
}

BookRow mapLine(const QStringList &f, int line, qint64 id, const MarcImportOptions &options, const Codes &codes,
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
        if (const auto price = decimalNumber(f[21], true))
            row.insert(QStringLiteral("kakaku"), *price);
        else
            review.change(line, QStringLiteral("kakaku"), f[21], QStringLiteral("価格が数値ではないので空にします。"));
    }

    const QStringList authors = f[13].split(QStringLiteral("//"));
    for (int i = 0; i < 4 && i < authors.size(); ++i) {
        // The last part has no separator after it and is kept to 29 bytes.
        const QString author = i == authors.size() - 1 ? cp932::truncateToBytes(authors[i], 29) : authors[i];
        if (!author.isEmpty())
            row.insert(QStringLiteral("cyosya%1").arg(i + 1), author);
    }

    const QString cls = f[9].trimmed();
    qint64 ndc = 0;
    qint64 mainClass = 0;
    QString biko = f[9];
    if (!cls.isEmpty()) {
        if (const auto n = decimalNumber(cls)) {
            ndc = classTens(*n);
            mainClass = ndc / 100;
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
    row.insert(QStringLiteral("seikyu"), QString(callClass(cls) + u'-' + f[10] + u'-' + f[11]));

    if (!startsWithFullWidthSymbol(f[12]) && !f[12].trimmed().isEmpty()) {
        if (const auto isbn = storedIsbn(f[12]))
            row.insert(QStringLiteral("ISBN"), *isbn);
        else
            review.change(line, QStringLiteral("ISBN"), f[12], QStringLiteral("10 桁または 13 桁の ISBN ではないので ISBN は空にします。"));
    }

    row.insert(QStringLiteral("HKN_ID"), code(QStringLiteral("HKN"), f[17], options.defaultHkn));
    row.insert(QStringLiteral("UKEIRE_ID"), code(QStringLiteral("UKEIRE"), f[18], options.defaultUkeire));
    row.insert(QStringLiteral("ZAIGEN_ID"), code(QStringLiteral("ZAIGEN"), f[19], options.defaultZaigen));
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
    loaded_ = false;
    if (options.kind == MarcKind::Opl) {
        result.error = QStringLiteral("OPL（大阪屋）のMARCデータの読込みには、まだ対応していません。日書連MARCを選んでください。");
        return result;
    }
    start_ = 0;
    if (options.numbering == MarcNumbering::FromStart && !options.startNumber.trimmed().isEmpty()) {
        bool ok = false;
        start_ = options.startNumber.trimmed().toLongLong(&ok);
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
    QStringList lines = decoded.text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (std::all_of(lines.cbegin(), lines.cend(), [](const QString &l) { return l.trimmed().isEmpty(); })) {
        result.error = QStringLiteral("「%1」には図書データがありません。").arg(QFileInfo(file).fileName());
        return result;
    }
    lines_ = std::move(lines);
    options_ = options;
    loaded_ = true;
    return walk(false, progress);
}

MarcImportResult MarcFileImport::apply(Progress *progress)
{
    if (!loaded_) {
        MarcImportResult none;
        none.stopped = true;
        none.error = QStringLiteral("読み込むファイルがありません。");
        return none;
    }
    MarcImportResult result = walk(true, progress);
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
    const qint64 other = result.review.skipped - result.numberInUse.size() - result.withoutNumber.size() - result.notStored.size();
    if (other > 0)
        message += QStringLiteral("\nほかに読み込まなかった行：%1 行").arg(other);
    if (result.review.changed > 0)
        message += QStringLiteral("\n値を変えて読み込んだ行：%1 行").arg(result.review.changed);
    return message;
}

MarcImportResult MarcFileImport::walk(bool write, Progress *progress)
{
    MarcImportResult result;
    result.stopped = true;
    tableio::ImportReview &review = result.review;
    const Codes codes(db_);
    std::optional<Transaction> whole;
    std::optional<BookBatchInsert> batch;
    ImportPlan plan;
    try {
        if (write) {
            whole.emplace(db_);
            batch.emplace(db_);
        }
        // Read inside the write's transaction, so the write sees what it writes beside.
        QSet<qint64> taken = bookNumbers(db_);
        qint64 next = start_;
        ProgressSteps steps(progress, lines_.size());
        for (int i = 0; i < lines_.size(); ++i) {
            const int lineNo = i + 1;
            if (steps.cancelledAt(i)) {
                result.cancelled = true;
                break;
            }
            const QString &line = lines_[i];
            if (line.trimmed().isEmpty())
                continue;  // no book, and no number used up
            if (const qsizetype size = cp932::byteLength(line); size > kMarcMaxLineBytes) {
                if (options_.numbering == MarcNumbering::FromStart)
                    ++next;
                review.skip(lineNo, {}, line.left(40),
                            QStringLiteral("1 行が %1 バイトを超えています（%2 バイト）。").arg(kMarcMaxLineBytes).arg(size));
                continue;
            }
            if (const QString unfit = unfitCharacter(line); !unfit.isEmpty()) {
                if (options_.numbering == MarcNumbering::FromStart)
                    ++next;
                review.skip(lineNo, {}, line.left(40), unfit);
                continue;
            }
            QStringList fields = splitTab(line);
            fields.resize(kMarcFields);

            qint64 id = 0;
            if (options_.numbering == MarcNumbering::FromStart) {
                id = next++;
            } else {
                bool ok = false;
                id = fields[2].trimmed().toLongLong(&ok);
                if (!ok)
                    id = 0;
            }
            if (id <= 0) {
                result.withoutNumber << lineNo;
                review.skip(lineNo, QStringLiteral("BOOK_ID"), fields[2], QStringLiteral("図書番号が無いので読み込みません。"));
                continue;
            }
            if (id > 2147483647LL) {
                review.skip(lineNo, QStringLiteral("BOOK_ID"), QString::number(id), QStringLiteral("図書番号が大きすぎます。"));
                continue;
            }
            if (taken.contains(id)) {
                result.numberInUse << lineNo;
                review.skip(lineNo, QStringLiteral("BOOK_ID"), QString::number(id), QStringLiteral("図書番号が登録済みなので読み込みません。"));
                continue;
            }
            // Converted in the review too, so a value the engine cannot take
            // is told there and the write does what the review said.
            EngineBook book;
            try {
                book = BookBatchInsert::convert(mapLine(fields, lineNo, id, options_, codes, review));
            } catch (const BookValueError &e) {
                result.notStored << lineNo;
                review.skip(lineNo, {}, QString::number(id), e.message());
                continue;
            }
            taken.insert(id);
            plan.note(lineNo, id);
            ++result.added;
            if (batch)
                batch->add(std::move(book));
        }
        if (write && !result.cancelled) {
            batch->flush();
            if (!(plan == reviewed_)) {
                whole->rollback();
                result.error = catalogueChangedMessage();
            } else {
                whole->commit();
                result.stopped = false;
            }
        }
    } catch (const DbError &e) {
        if (!write)
            throw;
        // One refused book stops the file: nothing of it stays.
        if (whole)
            whole->rollback();
        result.error = notWrittenMessage(e.message());
    }
    if (!write) {
        reviewed_ = plan;
        review.added = result.added;
        return result;
    }
    if (result.stopped) {
        whole.reset();  // rolls back when still open (a cancel)
        result.added = 0;
    }
    review.added = result.added;
    return result;
}

}  // namespace soramiru::imports
