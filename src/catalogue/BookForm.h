#pragma once
// What the book registration window does, without widgets: the record on
// screen and its unposted changes, the four modes, the navigator over the
// catalogue by book number, new/copy/save/cancel/delete, the book-number and
// ISBN inputs, the number search and the list filter. The window only shows
// what this class answers and passes keys and clicks on.

#include "core/books/BookStore.h"
#include "core/ui/Prompter.h"
#include "lookup/BookRecord.h"

#include <QDate>
#include <QSet>
#include <QVariantMap>

#include <optional>

namespace soramiru {

class LookupServices;

namespace catalogue {

namespace msg {
inline const QString kNumberUnusable = QStringLiteral(u"登録番号として使用できません。");
inline const QString kNumberMissing = QStringLiteral(u"登録番号がありません。");
inline const QString kNumberTaken = QStringLiteral(u"登録番号の重複が無いかどうかを確認してください。");
inline const QString kCopyQuestion =
    QStringLiteral(u"画面のデータを複写して新規登録します。\r変更をした後で編集書込ボタンを押してください。");
inline const QString kBookGone =
    QStringLiteral(u"この図書は他の端末で削除されたため、書き込めませんでした。\r入力した内容は画面に残っています。");
inline const QString kDelete = QStringLiteral(u"削除します。");
inline const QString kDeleteOnLoan = QStringLiteral(u"この図書は貸出中です。\r削除します。");
inline const QString kIsbnNotRegistered = QStringLiteral(u"この図書のISBNコードは、まだ登録されていません。");
inline const QString kNoSuchBook = QStringLiteral(u"該当する本はありません。");
inline const QString kSearchEmpty = QStringLiteral(u"登録番号またはISBNを入力してください。");
inline const QString kNoUrl = QStringLiteral(u"表示するためのデータがありません。");
inline const QString kColourDigits = QStringLiteral(u"請求ラベルの色は数字で入力してください。");
inline const QString kUnsavedOnClose =
    QStringLiteral(u"画面のデータはまだ書き込まれていません。\r書き込んでから閉じますか？");
}  // namespace msg

enum class BookMode { Browse, Correction, New, Copy };

// What each mode enables (the table of the registration page).
struct ModeState {
    bool modeButtons;  // 修正, 新規登録, 複写登録
    bool save, cancel, remove, navigation, panel;
};
ModeState stateFor(BookMode mode);

// The ISBN sources of "ISBNの検索先"; 4 is the MARC database.
enum LookupChoice { kNdl = 0, kRakuten = 1, kNdlThenRakuten = 2, kRakutenThenNdl = 3, kMarc = 4 };

// The list page's filter; every value reaches SQL as a bound parameter.
struct BookListFilter {
    int choice = 0;  // 0 指定なし, 1 禁帯図書, 2 廃棄図書, 3 現有図書
    double ndc = -1;
    qint64 hkn = -1, zaigen = -1, ukeire = -1;
    QString prefix;  // begins syomei2, syomei1 or syomei3
    std::optional<qint64> colour;

    bool isEmpty() const;
    // " WHERE …" (or nothing) and its parameters, for the given engine.
    QString where(QVariantMap &params, EngineKind engine) const;
};

// Parses the colour input: nullopt for empty; throws nothing, sets ok=false on letters.
std::optional<qint64> parseColour(const QString &text, bool &ok);

class BookForm final : public BookRecord {
public:
    BookForm(Database &data, Database &settings, Prompter &prompter, LookupServices *lookups = nullptr);

    // Activation and closing of the window.
    void activate(const QDate &today);
    void close();
    // Whether closing would lose what the librarian entered: typing not yet
    // written, or a new book written in part (by leaving its number or by
    // the ISBN) but not saved, which close() removes.
    bool unsavedWork() const;
    // Before the window closes: asks whether to write what would be lost,
    // and writes it as F4 does on Yes. False keeps the window open (キャンセル,
    // or the write was refused with its message).
    bool mayClose();

    // The record on screen (its unposted changes included).
    bool hasRecord() const { return rowId_.has_value(); }
    std::optional<qint64> currentId() const { return rowId_; }
    QVariant value(const QString &field) const override;
    void setValue(const QString &field, const QVariant &value) override;
    void edit() override { editing_ = true; }
    bool editing() const { return editing_ && !edits_.isEmpty(); }
    // Writes the unposted changes. False (message shown, changes kept) when
    // the number is taken or the book is gone.
    bool post();
    void discardChanges();

    BookMode mode() const { return mode_; }
    ModeState state() const { return stateFor(mode_); }
    bool pendingNew() const { return pendingNewId_.has_value(); }
    bool correctionUsed() const { return correctionUsed_; }
    const QDate &rememberedDate() const { return rememberedDate_; }

    // Buttons.
    void correct();
    void newRecord();
    bool copyRecord();
    bool save();
    void cancel();
    bool removeRecord();

    // Navigation over the catalogue (under the list filter while it is on).
    bool first();
    bool prior();
    bool next();
    bool last();
    // Goes to one book regardless of the filter; false when there is none
    // (message shown) or the typed changes could not be written (their
    // message shown).
    bool goTo(qint64 id);
    // A row chosen on the list page becomes the book on screen, as a
    // navigator step would make it.
    bool choose(qint64 id);

    // The book-number input. Enter: true when the focus may go to the ISBN
    // input (always); leave: false keeps the focus in the input.
    void bookNumberEnter(const QString &text);
    bool bookNumberLeave(const QString &text);
    // Enter in the ISBN input: false when a lookup stopped the action (the
    // focus stays). The digits handed to the lookup are kept for tests.
    bool isbnEnter(const QString &text);
    const QString &lastLookupDigits() const { return lastLookupDigits_; }

    int lookupChoice() const { return lookupChoice_; }
    void setLookupChoice(int choice) { lookupChoice_ = choice; }
    bool titleSearchIsMarc() const { return lookupChoice_ >= kRakutenThenNdl; }
    QString titleSearchCaption() const;
    // Opens the title-search window of the choice over this record.
    void titleSearch();

    // "番号検索": true when the input is to be cleared.
    bool numberSearch(const QString &text);

    bool urlVisible() const { return !isEmpty(QStringLiteral("URL")); }
    QString url() const { return text(QStringLiteral("URL")); }

    // The list filter and whether it is in force.
    const BookListFilter &filter() const { return filter_; }
    void setFilter(const BookListFilter &f) { filter_ = f; }
    bool filterOn() const { return filterOn_; }
    void setFilterOn(bool on) { filterOn_ = on; }
    // The whole catalogue, and the books under the filter.
    // Counted once and again after this window adds or removes books (a full
    // count on the server costs more than a whole navigator step).
    qint64 count();
    void forgetCount() { count_.reset(); }
    qint64 filteredCount();
    // Toggles kintaiF or haikiF of one book at once (double-click in the list).
    void toggleFlag(qint64 id, const QString &field);
    // Whether a book is on loan (its flag or an open row of the lending register).
    bool onLoan(qint64 id);

    Database &data() { return data_; }
    Prompter &prompter() { return prompter_; }
    BookStore &store() { return store_; }

private:
    bool moveTo(std::optional<qint64> id);
    std::optional<qint64> neighbour(const QString &aggregate, const QString &op);
    void load(std::optional<qint64> id);
    void afterMove();
    bool runLookup(int which, const QString &digits);

    Database &data_;
    Database &settings_;
    Prompter &prompter_;
    LookupServices *lookups_;
    BookStore store_;

    std::optional<qint64> rowId_;
    BookRow saved_;
    BookRow edits_;
    bool editing_ = false;

    BookMode mode_ = BookMode::Browse;
    QDate rememberedDate_;
    // The new book this window inserted and not yet saved, followed through
    // renumbering, and the row as this window last read it: on close it is
    // removed only while it is still that row.
    std::optional<qint64> pendingNewId_;
    BookRow pendingRow_;
    bool pendingWritten_ = false;  // typing of the new book posted since its insert
    bool correctionUsed_ = false;
    int lookupChoice_ = kNdlThenRakuten;
    QString lastLookupDigits_;
    BookListFilter filter_;
    bool filterOn_ = false;
    std::optional<qint64> count_;
};

}  // namespace catalogue
}  // namespace soramiru
