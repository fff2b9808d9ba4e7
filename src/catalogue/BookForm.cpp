/*
 * Keeps one BOOK row in memory as the stored row plus a map of unposted changes, and moves it
 * between the screen and BookStore. Edits enter through setValue(), are written by post(), and
 * load() then re-reads the row, so saved_ holds what the database returned. Navigation, copying,
 * saving and the ISBN input call post() before going on, and a refused write stops them with the
 * typing kept. A book inserted by newRecord() stays pending until save(), and close() removes it
 * if it is still the row this form last read.
 */
#include "catalogue/BookForm.h"

#include "core/loans/LoanStore.h"

#include "core/db/Query.h"
#include "core/db/Transaction.h"
#include "core/schema/Schema.h"
#include "core/startup/HeadRow.h"
#include "lookup/LookupServices.h"

namespace soramiru::catalogue {
namespace {

const QString kId = QStringLiteral("BOOK_ID");

// Turns a field name into the schema's spelling, so that one field has one key in edits_ and
// saved_. A name the schema does not know passes through unchanged.
QString canonical(const QString &field)
{
    const FieldDef *f = schema::book().field(field);
    return f ? f->name : field;
}

// Keeps ASCII digits only, so hyphens and spaces drop out: "978-4-00" gives "978400". Full-width
// digits are dropped too.
QString digitsOf(const QString &text)
{
    QString out;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9')
            out += c;
    return out;
}

}  // namespace

// The initialisers are positional and follow the field order of ModeState, so a field added or
// moved there must be matched in each row here. New and Copy share the last row, which offers
// neither cancel nor navigation: moveTo() refuses to step until save() or removeRecord() has ended
// the mode.
ModeState stateFor(BookMode mode)
{
    switch (mode) {
    case BookMode::Browse:
        return {true, false, false, false, true, false};
    case BookMode::Correction:
        return {false, true, true, true, true, true};
    case BookMode::New:
    case BookMode::Copy:
        break;
    }
    return {false, true, false, true, false, true};
}

bool BookListFilter::isEmpty() const
{
    // -1 means "not filtered" for the codes, while the colour is an optional, so every number, -1
    // included, can be searched for.
    return choice == 0 && ndc == -1 && hkn == -1 && zaigen == -1 && ukeire == -1 && prefix.isEmpty() &&
           !colour.has_value();
}

// Adds its values to params and returns text that refers to them by name, so the caller must bind
// everything in params. With hkn 3 and colour 5 the result is " WHERE HKN_ID = :PMF1 AND yobi1_ID
// = :PMF2".
QString BookListFilter::where(QVariantMap &params, EngineKind engine) const
{
    QStringList parts;
    switch (choice) {
    case 1:
        parts << QStringLiteral("kintaiF = TRUE");
        break;
    case 2:
        parts << QStringLiteral("haikiF = TRUE");
        break;
    case 3:
        // A missing flag counts as not set; a plain comparison with FALSE would leave out rows
        // where haikiF is NULL.
        parts << QStringLiteral("COALESCE(haikiF, FALSE) = FALSE");
        break;
    default:
        break;
    }
    auto equal = [&](const char *field, const QVariant &v) {
        // The number comes from the map's size, which grows with each insert, so a name is not
        // used twice within one map.
        const QString name = QStringLiteral("PMF%1").arg(params.size() + 1);
        params.insert(name, v);
        parts << QString::fromLatin1(field) + QStringLiteral(" = :") + name;
    };
    if (ndc != -1)
        equal("NDC_ID", ndc);
    if (hkn != -1)
        equal("HKN_ID", hkn);
    if (zaigen != -1)
        equal("ZAIGEN_ID", zaigen);
    if (ukeire != -1)
        equal("UKEIRE_ID", ukeire);
    if (!prefix.isEmpty()) {
        // Compared as values, not with LIKE: a typed % or _ stands for itself.
        // SQLite compares UTF-8 bytes, so "begins with p" is the range from p
        // up to p followed by the highest character of the repertoire, which
        // costs no function call per row; elsewhere the collation may not
        // order that way, so the leading characters are compared.
        QStringList any;
        // Name and value are paired in here, so it does not matter in which order the compiler
        // evaluates the two bind() calls in one argument list.
        auto bind = [&](const QVariant &v) -> QString {
            const QString name = QStringLiteral("PMF%1").arg(params.size() + 1);
            params.insert(name, v);
            return u':' + name;
        };
        for (const char *f : {"syomei2", "syomei1", "syomei3"}) {
            const QString field = QString::fromLatin1(f);
            if (engine == EngineKind::SQLite)
                any << QStringLiteral("(%1 >= %2 AND %1 < %3)").arg(field, bind(prefix), bind(QString(prefix + QChar(0xFFFF))));
            else
                any << QStringLiteral("SUBSTR(%1, 1, %2) = %3").arg(field, bind(qint64(prefix.size())), bind(prefix));
        }
        // The brackets are needed because AND binds tighter than OR: without them the other
        // conditions would apply to one of the three titles only.
        parts << u'(' + any.join(QStringLiteral(" OR ")) + u')';
    }
    if (colour)
        equal("yobi1_ID", *colour);
    return parts.isEmpty() ? QString() : QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
}

// An empty input and a bad one both give nullopt, so the caller must look at ok to tell them
// apart: "" leaves it true, "1a" sets it false, " 12 " gives 12.
std::optional<qint64> parseColour(const QString &text, bool &ok)
{
    ok = true;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const qint64 n = t.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

// The databases and the prompter are held by reference and must outlive the form. lookups may be
// null, and the ISBN and title searches then do no lookup.
BookForm::BookForm(Database &data, Database &settings, Prompter &prompter, LookupServices *lookups)
    : data_(data), settings_(settings), prompter_(prompter), lookups_(lookups), store_(data)
{
}

void BookForm::activate(const QDate &today)
{
    const QVariant pm8 = headrow::value(settings_, QStringLiteral("PM8"));
    // Without a stored choice the current one stays in force; close() writes it back under the
    // same key.
    if (!pm8.isNull() && !pm8.toString().isEmpty())
        lookupChoice_ = pm8.toInt();
    rememberedDate_ = today;
    count_.reset();
    pendingNewId_.reset();
    pendingWritten_ = false;
    correctionUsed_ = false;
    filter_ = BookListFilter();
    filterOn_ = false;
    mode_ = BookMode::Browse;
    load(store_.lastNumber());
}

void BookForm::close()
{
    // The typing goes first and is not written; mayClose() is where the librarian is asked about
    // it.
    discardChanges();
    if (pendingNewId_) {
        // Only the book this window made: not one another workstation has
        // since put under that number or changed.
        Transaction tx(data_);
        const auto now = store_.read(*pendingNewId_);
        if (now && *now == pendingRow_)
            store_.remove(*pendingNewId_);
        tx.commit();
    }
    pendingNewId_.reset();
    pendingRow_.clear();
    pendingWritten_ = false;
    filterOn_ = false;
    headrow::write(settings_, {{QStringLiteral("PM8"), lookupChoice_}});
    store_.tidy();
}

bool BookForm::unsavedWork() const
{
    // A new book in which nothing was written does not count, so opening one and closing at once
    // asks no question.
    return editing() || (pendingNewId_ && pendingWritten_);
}

bool BookForm::mayClose()
{
    if (!unsavedWork())
        return true;
    switch (prompter_.ask(msg::kUnsavedOnClose, AskButtons::YesNoCancel, Tone::Question)) {
    case Answer::Yes:
        // A refused write returns false here, which keeps the window open with the typing intact.
        return save();
    case Answer::No:
        return true;  // close() drops the typing and the unsaved new book
    default:
        return false;
    }
}

QVariant BookForm::value(const QString &field) const
{
    const QString name = canonical(field);
    const auto it = edits_.constFind(name);
    // The test is for the key, not for a value: a field that was emptied has a null edit, and that
    // hides the stored value.
    return it != edits_.cend() ? *it : saved_.value(name);
}

void BookForm::setValue(const QString &field, const QVariant &v)
{
    if (!rowId_)
        return;
    const QString name = canonical(field);
    const FieldDef *f = schema::book().field(name);
    QVariant stored = v;
    if (f && f->type == FieldType::Text && v.typeId() == QMetaType::QString)
        stored = BookStore::engineValue(name, v);  // cut to the field's bytes
    edits_.insert(name, stored);
    editing_ = true;
}

// Writes edits_ in one update and reloads the row under its possibly new number. With nothing to
// write it succeeds at once, so callers can use it freely as a guard before leaving the record.
bool BookForm::post()
{
    if (!rowId_ || edits_.isEmpty()) {
        editing_ = false;
        edits_.clear();
        return true;
    }
    if (edits_.contains(kId)) {
        // Labels carry at most nine digits: a longer number is no book number.
        const QVariant n = edits_.value(kId);
        bool ok = false;
        const qint64 id = n.toString().trimmed().toLongLong(&ok);
        if (!ok || id <= 0 || id > 999999999) {
            prompter_.warn(msg::kNumberUnusable);
            return false;
        }
    }
    BookRefusal why = BookRefusal::None;
    if (!store_.update(*rowId_, edits_, &why)) {
        // The typed values stay on screen either way.
        prompter_.warn(why == BookRefusal::NoSuchBook ? msg::kBookGone : msg::kNumberTaken);
        return false;
    }
    const QVariant newId = edits_.value(kId);
    // The number is passed through engineValue() so that the reload looks for the value in its
    // stored form, not as it was typed.
    const std::optional<qint64> id =
        newId.isValid() ? std::optional<qint64>(BookStore::engineValue(kId, newId).toLongLong()) : rowId_;
    // This must come before load(), which refreshes pendingRow_ only when the loaded number equals
    // pendingNewId_. If new book 120 is renumbered to 200, close() then compares and removes 200.
    if (pendingNewId_ && pendingNewId_ == rowId_) {
        pendingNewId_ = id;
        pendingWritten_ = true;
    }
    load(id);
    return true;
}

void BookForm::discardChanges()
{
    edits_.clear();
    editing_ = false;
}

// The id is taken by value on purpose: callers pass rowId_ itself, which is reset below before the
// id is read. If the book no longer exists the form is left without a record.
void BookForm::load(std::optional<qint64> id)
{
    edits_.clear();
    editing_ = false;
    saved_.clear();
    rowId_.reset();
    if (!id)
        return;
    if (auto row = store_.read(*id)) {
        saved_ = *row;
        rowId_ = id;
        if (pendingNewId_ == id)
            pendingRow_ = saved_;
    }
}

void BookForm::correct()
{
    // Re-reading the book first writes what was typed, as F4 would.
    if ((editing() || mode_ != BookMode::Browse) && !save())
        return;
    load(rowId_);
    mode_ = BookMode::Correction;
    // Stays set until the next activate(). From then on afterMove() leaves the mode alone, so
    // stepping through books keeps Correction in force.
    correctionUsed_ = true;
}

void BookForm::newRecord()
{
    if (!post())
        return;
    // The new book need not match the filter, so the filter is switched off.
    filterOn_ = false;
    BookRow row{{QStringLiteral("tourokubi"), rememberedDate_},
                {QStringLiteral("haikiF"), false},
                {QStringLiteral("kintaiF"), false}};
    // The codes of the last book, found and read in one statement (another
    // workstation may delete it meanwhile), kept prepared for the next F2.
    const auto last = data_.cachedQuery(
        QStringLiteral("SELECT HKN_ID, ZAIGEN_ID, UKEIRE_ID FROM BOOK WHERE BOOK_ID = (SELECT MAX(BOOK_ID) FROM BOOK)"));
    last->exec();
    if (last->next()) {
        const char *const codes[] = {"HKN_ID", "ZAIGEN_ID", "UKEIRE_ID"};
        for (int i = 0; i < 3; ++i)
            row.insert(QString::fromLatin1(codes[i]), last->value(i));
    }
    last->finish();
    Transaction tx(data_);
    const qint64 id = store_.insertNext(row);
    tx.commit();
    count_.reset();
    mode_ = BookMode::New;
    // Set before load(), so that the row as read back lands in pendingRow_ for the comparison in
    // close().
    pendingNewId_ = id;
    pendingWritten_ = false;
    load(id);
}

bool BookForm::copyRecord()
{
    if (!rowId_)
        return false;
    if (prompter_.ask(msg::kCopyQuestion, AskButtons::YesNo) != Answer::Yes)
        return false;
    // What is on screen is gathered before post(), because a successful post() empties edits_.
    BookRow row = saved_;
    for (auto it = edits_.cbegin(); it != edits_.cend(); ++it)
        row.insert(it.key(), it.value());
    if (!post())
        return false;
    filterOn_ = false;
    // A new copy is on the shelf: the loan and reservation marks of the
    // original are not its own.
    row.insert(QStringLiteral("kashidashiF"), false);
    row.insert(QStringLiteral("yoyakuF"), false);
    Transaction tx(data_);
    const qint64 id = store_.insertNext(row);
    tx.commit();
    count_.reset();
    mode_ = BookMode::Copy;
    load(id);
    return true;
}

bool BookForm::save()
{
    if (!post())
        return false;
    mode_ = BookMode::Browse;
    // Cleared before the reload below: from here on the book belongs to the catalogue and close()
    // leaves it alone.
    pendingNewId_.reset();
    pendingRow_.clear();
    pendingWritten_ = false;
    const QDate d = value(QStringLiteral("tourokubi")).toDate();
    // The registration date of the saved book becomes the default for the next new one; an empty
    // date keeps the earlier default.
    if (d.isValid())
        rememberedDate_ = d;
    load(rowId_);
    return true;
}

// Drops the typing only. A new book already inserted stays pending, and close() deals with it.
void BookForm::cancel()
{
    discardChanges();
    mode_ = BookMode::Browse;
}

// Either sign is enough: an open row in the lending register, or the flag on the book itself.
bool BookForm::onLoan(qint64 id)
{
    if (LoanStore(data_).isOpen(id))
        return true;
    const auto row = store_.read(id);
    return row && row->value(QStringLiteral("kashidashiF")).toBool();
}

bool BookForm::removeRecord()
{
    if (!rowId_)
        return false;
    const qint64 id = *rowId_;
    const QString question = onLoan(id) ? msg::kDeleteOnLoan : msg::kDelete;
    if (prompter_.ask(question, AskButtons::YesNo, Tone::Warning) != Answer::Yes)
        return false;
    discardChanges();
    const std::optional<qint64> after = neighbour(QStringLiteral("MIN"), QStringLiteral(">"));
    const std::optional<qint64> before = neighbour(QStringLiteral("MAX"), QStringLiteral("<"));
    store_.remove(id);
    count_.reset();
    pendingNewId_.reset();
    pendingRow_.clear();
    pendingWritten_ = false;
    mode_ = BookMode::Browse;
    // The next higher number is preferred, then the next lower, both under the filter while it is
    // on. With 5, 8 and 9, deleting 8 shows 9, and deleting 9 after that shows 5. With neither,
    // the form is empty.
    load(after ? after : before);
    return true;
}

// MIN with ">" finds the nearest higher number, MAX with "<" the nearest lower, and an empty op
// gives the end of the range. Both strings are joined into the SQL, so they must be fixed text and
// never input.
std::optional<qint64> BookForm::neighbour(const QString &aggregate, const QString &op)
{
    QVariantMap params;
    QString where = filterOn_ ? filter_.where(params, data_.kind()) : QString();
    if (!op.isEmpty() && rowId_) {
        where += (where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) +
                 QStringLiteral("BOOK_ID ") + op + QStringLiteral(" :PMK");
        params.insert(QStringLiteral("PMK"), *rowId_);
    }
    Query q(data_, QStringLiteral("SELECT ") + aggregate + QStringLiteral("(BOOK_ID) FROM BOOK") + where);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.bind(it.key(), it.value());
    const QVariant v = q.scalar();
    // An aggregate over no rows still returns one row, holding NULL; that is how the end of the
    // catalogue shows.
    if (v.isNull())
        return std::nullopt;
    return v.toLongLong();
}

// Even without a target the typed changes are posted and the mode is settled; only the return
// value tells that there was nowhere to go.
bool BookForm::moveTo(std::optional<qint64> id)
{
    if (!stateFor(mode_).navigation || !post())
        return false;
    if (id)
        load(id);
    afterMove();
    return id.has_value();
}

void BookForm::afterMove()
{
    if (!correctionUsed_)
        mode_ = BookMode::Browse;
}

bool BookForm::first()
{
    return moveTo(neighbour(QStringLiteral("MIN"), {}));
}

bool BookForm::last()
{
    return moveTo(neighbour(QStringLiteral("MAX"), {}));
}

bool BookForm::prior()
{
    return moveTo(rowId_ ? neighbour(QStringLiteral("MAX"), QStringLiteral("<")) : std::nullopt);
}

bool BookForm::next()
{
    return moveTo(rowId_ ? neighbour(QStringLiteral("MIN"), QStringLiteral(">")) : std::nullopt);
}

// Unlike moveTo(), this neither checks the mode nor changes it.
bool BookForm::goTo(qint64 id)
{
    if (!post())
        return false;
    if (!store_.exists(id)) {
        prompter_.inform(msg::kNoSuchBook);
        return false;
    }
    load(id);
    return true;
}

bool BookForm::choose(qint64 id)
{
    // Choosing the book already on screen posts nothing and leaves its typing as it is.
    if (rowId_ == id)
        return true;
    return store_.exists(id) && moveTo(id);
}

void BookForm::bookNumberEnter(const QString &text)
{
    if (text.trimmed().size() > 9) {
        prompter_.warn(msg::kNumberUnusable);
        // Drops every unposted change of the record, not the number alone.
        discardChanges();
    }
}

bool BookForm::bookNumberLeave(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        prompter_.warn(msg::kNumberMissing);
        return false;
    }
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    if (!ok || t.size() > 9 || n <= 0) {
        prompter_.warn(msg::kNumberUnusable);
        return false;
    }
    // An unchanged number is not made an edit, but post() still writes whatever else was typed.
    // The length test counts leading zeros, so "0000000012" is refused although it reads as 12.
    if (n != rowId_.value_or(-1))
        setValue(kId, n);
    return post();
}

bool BookForm::isbnEnter(const QString &text)
{
    QString digits = digitsOf(text);
    if (digits.size() == 10)
        digits.prepend(QStringLiteral("978"));
    if (digits.size() != 12 && digits.size() != 13)
        return true;
    // The field holds twelve digits, without the check digit. "4-00-310101-4" becomes
    // 9784003101014 and is stored as 978400310101, while the lookup gets all thirteen.
    setValue(QStringLiteral("ISBN"), digits.left(12));
    if (!post())
        return true;
    lastLookupDigits_ = digits;
    if (!lookups_)
        return true;
    bool aborted = false;
    // runLookup() stands first in the expression so that the second source is asked even when the
    // first was aborted; one abort is enough to keep the focus.
    auto run = [&](int which) { aborted = !runLookup(which, digits) || aborted; };
    switch (lookupChoice_) {
    case kNdl:
        run(kNdl);
        break;
    case kRakuten:
        run(kRakuten);
        break;
    case kNdlThenRakuten:
        run(kNdl);
        run(kRakuten);
        break;
    case kRakutenThenNdl:
        run(kRakuten);
        run(kNdl);
        break;
    case kMarc:
        run(kMarc);
        break;
    default:
        break;
    }
    return !aborted;
}

// The service receives this form as the record to work on. Only Aborted counts as a stop; a failed
// lookup lets the input go on. The caller must have checked lookups_.
bool BookForm::runLookup(int which, const QString &digits)
{
    LookupOutcome outcome = LookupOutcome::Failed;
    if (which == kNdl)
        outcome = lookups_->books().lookupNdlByIsbn(digits, *this);
    else if (which == kRakuten)
        outcome = lookups_->books().lookupRakutenByIsbn(digits, *this);
    else
        outcome = lookups_->marc().lookupMarcByIsbn(digits, *this);
    return outcome != LookupOutcome::Aborted;
}

QString BookForm::titleSearchCaption() const
{
    // Uses the same test as titleSearch(), so the caption and the window that opens agree.
    return titleSearchIsMarc() ? QStringLiteral(u"書名検索(日書連MARC)") : QStringLiteral(u"書名検索(国会図書館)");
}

void BookForm::titleSearch()
{
    if (!lookups_ || !rowId_)
        return;
    if (titleSearchIsMarc())
        lookups_->marcWindow().execFor(*this);
    else
        lookups_->ndlWindow().execFor(*this);
}

bool BookForm::numberSearch(const QString &text)
{
    QString digits = digitsOf(text);
    if (digits.isEmpty()) {
        prompter_.inform(text.trimmed().isEmpty() ? msg::kSearchEmpty : msg::kNoSuchBook);
        return true;
    }
    // Thirteen digits starting with 9784 are an ISBN and are looked up by the first twelve, as
    // isbnEnter() stores them.
    if (digits.size() == 13 && digits.startsWith(QStringLiteral("9784"))) {
        const auto found = store_.findByIsbn(digits.left(12));
        if (!found) {
            prompter_.inform(msg::kIsbnNotRegistered);
            return false;
        }
        digits = QString::number(*found);
    }
    if (digits.size() >= 10)
        digits = digits.right(7);
    // A number the record cannot leave (its own message shown) keeps the input.
    bool ok = false;
    const qint64 id = digits.toLongLong(&ok);
    if (!ok) {
        prompter_.inform(msg::kNoSuchBook);
        return true;
    }
    // Posted here although goTo() posts too, because goTo() returns false both for a refused write
    // and for a missing book. Only the first keeps the input; the second post finds nothing to
    // write.
    if (!post())
        return false;
    goTo(id);
    return true;
}

qint64 BookForm::count()
{
    if (!count_)
        count_ = store_.count();
    return *count_;
}

// Applies filter_ whether or not it is switched on, and counts afresh on each call.
qint64 BookForm::filteredCount()
{
    QVariantMap params;
    Query q(data_, QStringLiteral("SELECT COUNT(*) FROM BOOK") + filter_.where(params, data_.kind()));
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.bind(it.key(), it.value());
    return q.scalar().toLongLong();
}

void BookForm::toggleFlag(qint64 id, const QString &field)
{
    const auto row = store_.read(id);
    if (!row)
        return;
    const QString name = canonical(field);
    // Goes straight to the store, apart from edits_. A missing flag reads as false and so becomes
    // true.
    store_.update(id, {{name, !row->value(name).toBool()}});
    if (rowId_ == id) {
        // load() clears the typing, so it is set aside and put back over the freshly read row.
        const BookRow keep = edits_;
        load(id);
        edits_ = keep;
        editing_ = !keep.isEmpty();
    }
}

}  // namespace soramiru::catalogue
