/*
 * Holds one new book as a map of fields, which the lookups read and fill through value and
 * setValue. activate or setSource settles the lookup order, isbnEnter asks the services in that
 * order and posts the row once 13 digits are in, and post inserts the first time and updates
 * afterwards. The button flags change as the ISBN is posted or a title is entered.
 */
#include "catalogue/QuickBookForm.h"

#include "catalogue/BookForm.h"
#include "core/schema/Schema.h"
#include "core/startup/HeadRow.h"
#include "lookup/LookupServices.h"

namespace soramiru::catalogue {

QuickBookForm::QuickBookForm(Database &data, Database &settings, Prompter &prompter, LookupServices *lookups,
                             qint64 bookId, const QDateTime &now)
    : data_(data), settings_(settings), prompter_(prompter), lookups_(lookups), store_(data), bookId_(bookId)
{
    row_.insert(QStringLiteral("BOOK_ID"), bookId);
    row_.insert(QStringLiteral("tourokubi"), now.date());
    row_.insert(QStringLiteral("haikiF"), false);
    row_.insert(QStringLiteral("kintaiF"), false);
}

void QuickBookForm::activate()
{
    const QVariant pm8 = headrow::value(settings_, QStringLiteral("PM8"));
    // A missing, empty or out-of-range PM8 falls back to NDL then Rakuten; text that is no number
    // becomes 0 through toInt before the range check.
    const int v = pm8.isNull() || pm8.toString().isEmpty() ? kNdlThenRakuten : pm8.toInt();
    order_ = v >= catalogue::kNdl && v <= catalogue::kMarc ? v : kNdlThenRakuten;
}

int QuickBookForm::source() const
{
    // Inside the class, plain kNdl, kRakuten and kMarc are its own Source items and hide the
    // lookup orders of the same names, hence the catalogue:: prefix.
    switch (order_) {
    case catalogue::kRakuten:
    case kRakutenThenNdl:
        return kRakuten;
    case catalogue::kMarc:
        return kMarc;
    default:
        return kNdl;
    }
}

void QuickBookForm::setSource(int s)
{
    order_ = s == kRakuten ? catalogue::kRakuten : s == kMarc ? catalogue::kMarc : catalogue::kNdl;
}

QVariant QuickBookForm::value(const QString &field) const
{
    // Names the schema knows are stored under the schema's spelling; value and setValue must
    // resolve them alike to meet at the same key.
    const FieldDef *f = schema::book().field(field);
    return row_.value(f ? f->name : field);
}

void QuickBookForm::setValue(const QString &field, const QVariant &v)
{
    const FieldDef *f = schema::book().field(field);
    const QString name = f ? f->name : field;
    if (f && f->type == FieldType::Text && v.typeId() == QMetaType::QString)
        row_.insert(name, BookStore::engineValue(name, v));
    else
        row_.insert(name, v);
}

bool QuickBookForm::isbnEnter(const QString &text)
{
    // Only ASCII digits count: 978-4-00-310101-8 becomes 9784003101018. Any length but 12 or 13
    // does nothing and still answers true.
    QString digits;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9')
            digits += c;
    if (digits.size() == 12 || digits.size() == 13) {
        if (lookups_) {
            // Each lookup fills only what the one before left empty.
            auto run = [&](int service) {
                if (service == catalogue::kNdl)
                    return lookups_->books().lookupNdlForQuickRegistration(digits, *this);
                if (service == catalogue::kRakuten)
                    return lookups_->books().lookupRakutenByIsbn(digits, *this);
                return lookups_->marc().lookupMarcByIsbn(digits, *this);
            };
            QList<int> services;
            switch (order_) {
            case kNdlThenRakuten: services = {catalogue::kNdl, catalogue::kRakuten}; break;
            case kRakutenThenNdl: services = {catalogue::kRakuten, catalogue::kNdl}; break;
            default: services = {order_}; break;
            }
            bool aborted = false;
            // run stands to the left of ||, so the second service is asked even when the first one
            // aborted.
            for (int service : services)
                aborted = run(service) == LookupOutcome::Aborted || aborted;
            if (aborted)
                return false;
        }
        if (digits.size() == 13) {
            // The row keeps 12 digits without the check digit: 9784003101018 is stored as
            // 978400310101. Twelve typed digits are looked up but neither stored here nor posted.
            setValue(QStringLiteral("ISBN"), digits.left(12));
            if (post()) {
                okEnabled_ = true;
                cancelEnabled_ = false;
            }
        }
    }
    return true;
}

void QuickBookForm::titleLeft(const QString &text)
{
    setValue(QStringLiteral("syomei2"), text);
    okEnabled_ = !text.trimmed().isEmpty();
    if (okEnabled_)
        cancelEnabled_ = false;
}

bool QuickBookForm::post()
{
    // The number is passed separately as the key of the update, so it is taken out of the changes.
    // insert reports no reason, which leaves why at NumberTaken.
    BookRow changes = row_;
    changes.remove(QStringLiteral("BOOK_ID"));
    BookRefusal why = BookRefusal::NumberTaken;
    const bool ok = posted_ ? store_.update(bookId_, changes, &why) : store_.insert(row_);
    if (!ok) {
        prompter_.warn(why == BookRefusal::NoSuchBook ? msg::kBookGone : msg::kNumberTaken);
        return false;
    }
    posted_ = true;
    return true;
}

}  // namespace soramiru::catalogue
