#pragma once
// The "補助作業" page without widgets: merging another catalogue, the
// book-number range written to CSV or TSV and read back through the table
// routines, and the two maintenance commands (ISBN conversion, text tidying).

#include "core/db/Database.h"
#include "core/tables/ImportResult.h"
#include "core/tables/TableExport.h"
#include "core/tables/TableMerge.h"
#include "core/ui/Prompter.h"
#include "core/widgets/ImportReviewDialog.h"

namespace soramiru::catalogue {

namespace auxmsg {
QString importWarning();
inline const QString kIsbnQuestion = QStringLiteral(u"この処理は、旧ISBNコードを新ISBNコードに変換します。");
inline const QString kTidyQuestion = QStringLiteral(u"バックアップを取ってから行ってください。実行してもいいですか？");
inline const QString kDone = QStringLiteral(u"処理は完了しました。");
inline const QString kRangeCaption = QStringLiteral(u"図書コード");
inline const QString kRangePrompt = QStringLiteral(u"図書コードを指定してください。");
}  // namespace auxmsg

class AuxWork {
public:
    AuxWork(Database &data, Prompter &prompter) : data_(data), prompter_(prompter) {}

    // The export of a book-number range: a header of the column titles, one line per book.
    static QString exportSql();
    tableio::WriteResult exportRange(qint64 from, qint64 to, const QString &file, bool tabs);
    // Update-or-append keyed by the book number; the first line is a header.
    // The file is reviewed first (read and checked, nothing written); only
    // when reviewer accepts are its accepted lines written, in one
    // transaction, a bad line left out. True when written.
    bool importFile(const QString &file, bool tabs, const ImportReviewDialog::Reviewer &reviewer);
    // The catalogue of another data folder ("追加のみ" Add, "更新及び追加" Update).
    tableio::ImportResult merge(const QString &sourceFolder, tableio::MergeMode mode);

    // "ISBNコード変換": asks first; answers the books changed (-1 when declined).
    qint64 convertIsbn();
    // "テキスト清書": asks first; answers the books changed (-1 when declined).
    qint64 tidyTexts();

    // A title or author that ends in what is left of half a two-byte
    // character, without it.
    static QString withoutCutCharacter(const QString &text);

private:
    Database &data_;
    Prompter &prompter_;
};

}  // namespace soramiru::catalogue
