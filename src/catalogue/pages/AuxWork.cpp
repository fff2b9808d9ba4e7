/*
 * Carries out the auxiliary jobs on the BOOK table. Export, import and merge mostly pass their
 * arguments on to the table routines, with the export query built here. The two maintenance
 * commands ask first, read the whole table into a list of changes, and only then write through
 * BookStore, so no update runs while the query is still being stepped. They differ in failure: the
 * ISBN conversion commits once at the end, the tidying lets single books fail.
 */
#include "catalogue/pages/AuxWork.h"

#include "core/AppError.h"
#include "core/books/BookStore.h"
#include "core/db/Query.h"
#include "core/db/Transaction.h"
#include "core/tables/TableImport.h"

namespace soramiru::catalogue {

namespace auxmsg {
QString importWarning()
{
    // The program's own name stands where the message names the program.
    return QStringLiteral(
        u"エクセルの標準書式で出力したデータは、ISBNコードが指数表示に変わり正常に「ソラミル」に読み込めないことがあります。\r\n"
        u"ISBN列は、数値に変更して保存してください。\r\n"
        u"またデータに半角カンマやTABコードが含まれていると読み込んだ項目がずれることがあります。\r\n"
        u"このようにデータの読込は期待通りにならないことを承知の上、実行してください。");
}
}  // namespace auxmsg

namespace {
// tidyTexts() builds its SELECT and reads its rows from this one list, so each entry must be a
// column of BOOK.
const char *const kTextFields[] = {"syomei1", "syomei2", "syomei3", "cyosya1", "cyosya2", "cyosya3", "cyosya4"};
}

// Turns each pair into a column with an alias, such as BOOK_ID AS "登録番号"; the aliases supply the
// header titles and the array order is the column order. Both range ends are included.
QString AuxWork::exportSql()
{
    static const std::pair<const char *, const char16_t *> columns[] = {
        {"BOOK_ID", u"登録番号"}, {"tourokubi", u"登録日"}, {"syomei1", u"シリーズ名"}, {"syomei2", u"書名"},
        {"syomei3", u"サブタイトル"}, {"cyosya1", u"著作者１"}, {"cyosya2", u"著作者２"}, {"cyosya3", u"著作者３"},
        {"cyosya4", u"著作者４"}, {"syuppansya", u"出版社"}, {"syuppannen", u"出版年"}, {"ookisa", u"大きさ(Cm)"},
        {"pageSuu", u"ページ数"}, {"kakaku", u"価格"}, {"seikyu", u"請求ラベル"}, {"biko", u"備考"},
        {"kenmei1", u"内容紹介"}, {"NDC_ID", u"図書分類コード"}, {"HKN_ID", u"保管場所コード"}, {"ZAIGEN_ID", u"財源コード"},
        {"UKEIRE_ID", u"受入コード"}, {"kashidashiF", u"貸出フラグ"}, {"yoyakuF", u"予約フラグ"}, {"kintaiF", u"禁貸フラグ"},
        {"heikaF", u"閉架図書フラグ"}, {"tenkenF", u"点検フラグ"}, {"haikiF", u"廃棄フラグ"}, {"key1", u"書名フリガナ"},
        {"key2", u"著者フリガナ"}, {"ISBN", u"ISBNコード"}, {"yobi1_ID", u"予備１"}, {"yobi2_ID", u"予備２"},
        {"yobi3_ID", u"予備３"}, {"yobi4_ID", u"予備４"}, {"yobi5_ID", u"予備５"}, {"haiki_date", u"廃棄日"}};
    QStringList select;
    // Names and titles are pasted into the SQL unescaped, so they must stay constants without a
    // double quote. The range limits are bound as parameters instead.
    for (const auto &[field, title] : columns)
        select << QString::fromLatin1(field) + QStringLiteral(" AS \"") + QString::fromUtf16(title) + u'"';
    return QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) +
           QStringLiteral(" FROM BOOK WHERE BOOK_ID >= :PM1 AND BOOK_ID <= :PM2 ORDER BY BOOK_ID");
}

tableio::WriteResult AuxWork::exportRange(qint64 from, qint64 to, const QString &file, bool tabs)
{
    const QVariantMap params{{QStringLiteral("PM1"), from}, {QStringLiteral("PM2"), to}};
    // A reversed range is not refused here; the query then simply selects no books.
    return tabs ? tableio::queryToTsv(data_, exportSql(), params, file, prompter_)
                : tableio::queryToCsv(data_, exportSql(), params, file, prompter_);
}

bool AuxWork::importFile(const QString &file, bool tabs, const ImportReviewDialog::Reviewer &reviewer)
{
    tableio::ReadOptions options;
    // The caller's flag decides the format; the file name is not looked at here.
    options.format = tabs ? tableio::FileFormat::Tsv : tableio::FileFormat::Csv;
    return ImportReviewDialog::readTableReviewed(data_, file, QStringLiteral("BOOK"), 1, options, prompter_, reviewer);
}

tableio::ImportResult AuxWork::merge(const QString &sourceFolder, tableio::MergeMode mode)
{
    tableio::ImportResult r = tableio::mergeTable(data_, sourceFolder, QStringLiteral("BOOK"), mode);
    // The result goes back to the caller even after the warning, error text included.
    if (!r.error.isEmpty())
        prompter_.warn(r.error);
    return r;
}

qint64 AuxWork::convertIsbn()
{
    // Both No and Cancel give -1, which keeps a refusal apart from 0, a run that found nothing to
    // change.
    if (prompter_.ask(auxmsg::kIsbnQuestion, AskButtons::YesNoCancel, Tone::Warning) != Answer::Yes)
        return -1;
    std::vector<std::pair<qint64, QString>> old;
    Query q(data_, QStringLiteral("SELECT BOOK_ID, ISBN FROM BOOK WHERE ISBN IS NOT NULL ORDER BY BOOK_ID"));
    q.exec();
    while (q.next()) {
        const QString isbn = q.text(QStringLiteral("ISBN"));
        // The length counts characters, not digits. An ISBN spoilt into exponent form, such as
        // 9.784E+12, is also nine characters long, hence the test for "9.78".
        if (isbn.size() == 9 && !isbn.startsWith(QLatin1String("978")) && !isbn.startsWith(QLatin1String("9.78")))
            old.emplace_back(q.integer(QStringLiteral("BOOK_ID")), isbn);
    }
    Transaction tx(data_);
    BookStore store(data_);
    for (const auto &[id, isbn] : old)
        store.update(id, BookRow{{QStringLiteral("ISBN"), QVariant(QStringLiteral("978") + isbn)}});
    // Reached only when every update has returned; an exception from one leaves the function
    // before the commit.
    tx.commit();
    return qint64(old.size());
}

QString AuxWork::withoutCutCharacter(const QString &text)
{
    // Our text never holds half a character; what is left of one cut by
    // another program is what reading it put in its place: U+FFFD for the
    // lone first byte of CP932, one for each byte left of a UTF-8 one. A
    // "・" is a character of its own.
    qsizetype end = text.size();
    // Only the tail is cut: "AB" followed by two U+FFFD gives "AB", while one in the middle stays.
    // Testing end first keeps the index valid for an empty text or one made up wholly of such
    // characters.
    while (end > 0 && text[end - 1] == QChar(QChar::ReplacementCharacter))
        --end;
    return text.left(end);
}

qint64 AuxWork::tidyTexts()
{
    const Answer a = prompter_.ask(auxmsg::kTidyQuestion, AskButtons::OkCancel, Tone::Question);
    // Either affirmative answer counts as consent; anything else returns before the table is read.
    if (a != Answer::Yes && a != Answer::Ok)
        return -1;
    QStringList fields;
    for (const char *f : kTextFields)
        fields << QString::fromLatin1(f);
    std::vector<std::pair<qint64, BookRow>> changes;
    Query q(data_, QStringLiteral("SELECT BOOK_ID, ") + fields.join(QStringLiteral(", ")) +
                       QStringLiteral(" FROM BOOK ORDER BY BOOK_ID"));
    q.exec();
    while (q.next()) {
        BookRow row;
        for (const QString &f : fields) {
            const QString text = q.text(f);
            const QString tidy = withoutCutCharacter(text);
            // Only fields that really change enter the row, so the update leaves the other texts
            // alone.
            if (tidy != text)
                row.insert(f, tidy);
        }
        // A book with nothing to tidy is neither written nor counted.
        if (!row.isEmpty())
            changes.emplace_back(q.integer(QStringLiteral("BOOK_ID")), row);
    }
    qint64 changed = 0;
    // There is no surrounding transaction here, unlike in convertIsbn(), so a book that fails does
    // not take the others with it.
    BookStore store(data_);
    for (const auto &[id, row] : changes) {
        // A book that will not take its change is passed over, as the command always did.
        try {
            // The count rises only after update() returns, so books passed over are left out of
            // the answer. Exceptions other than AppError still end the command.
            store.update(id, row);
            ++changed;
        } catch (const AppError &) {
        }
    }
    // Shown even when no book was changed; the number goes only to the caller.
    prompter_.inform(auxmsg::kDone);
    return changed;
}

}  // namespace soramiru::catalogue
