/*
 * Builds the description of a report that layout works from: bands holding objects, groups, a data
 * source and totals, with RowContext reading the current row's fields as text, numbers or dates.
 * Setters return a reference to the new band or group for further set-up, and the report owns it.
 * Calling a band's setter again destroys the old band with its objects, so references to them must
 * not be kept. bands() fixes the order in which the finished description is walked.
 */
#include "reports/Report.h"

#include "core/db/Query.h"
#include "reports/Document.h"
#include "reports/FontMap.h"

namespace soramiru::report {

// ---- RowContext -----------------------------------------------------------

QVariant RowContext::value(const QString &field) const
{
    // Without a row the result is an invalid QVariant, which the readers below turn into empty
    // text or 0.
    if (!hasRow())
        return {};
    return source_->value(row_, source_->column(field));
}

bool RowContext::isNull(const QString &field) const
{
    const QVariant v = value(field);
    // An empty string counts as null; one made of blanks does not.
    return v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

QString RowContext::text(const QString &field) const
{
    const QVariant v = value(field);
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy/MM/dd"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm"));
    case QMetaType::Double:
        // Fifteen significant digits hide binary rounding, so 0.1 + 0.2 reads 0.3. Values of 1e15
        // and above switch to exponent form.
        return QString::number(v.toDouble(), 'g', 15);
    default:
        return v.toString();
    }
}

// Text that is not a number gives 0, the same as a missing value; use isNull to tell a missing
// value from a real zero.
double RowContext::number(const QString &field) const { return value(field).toDouble(); }

qint64 RowContext::integer(const QString &field) const { return value(field).toLongLong(); }

QDate RowContext::date(const QString &field) const { return soramiru::value::toDate(value(field)); }

TextFn field(const QString &name)
{
    // The name is captured by value, so the function may outlive the argument; the row is read
    // only when it is called.
    return [name](const RowContext &ctx) { return ctx.text(name); };
}

// ---- objects and bands ----------------------------------------------------

QFont TextObject::qfont() const { return makeFont(font_); }

QFont BarcodeObject::qfont() const { return makeFont(font_); }

template <class T>
T &Band::add(const QRectF &rect)
{
    auto obj = std::make_unique<T>();
    obj->setGeometry(rect);
    // The reference is taken before the pointer is moved away. It stays valid while the band
    // grows, because the vector moves pointers and not the objects.
    T &ref = *obj;
    objects_.push_back(std::move(obj));
    return ref;
}

TextObject &Band::addText(const QRectF &rect, const QString &text) { return add<TextObject>(rect).setText(text); }

LineObject &Band::addLine(const QRectF &rect) { return add<LineObject>(rect); }

ShapeObject &Band::addShape(ShapeKind shape, const QRectF &rect) { return add<ShapeObject>(rect).setShape(shape); }

PictureObject &Band::addPicture(const QRectF &rect, const QString &file) { return add<PictureObject>(rect).setFile(file); }

BarcodeObject &Band::addBarcode(const QRectF &rect, const QString &text) { return add<BarcodeObject>(rect).setText(text); }

// Names are compared without regard to case. The band's own objects come first, then its child's,
// and so on down the chain; the first match wins.
ReportObject *Band::find(const QString &name) const
{
    for (const auto &o : objects_)
        if (o->name().compare(name, Qt::CaseInsensitive) == 0)
            return o.get();
    return child_ ? child_->find(name) : nullptr;
}

Band &Band::addChild(double heightMm)
{
    // A band has one child at most: a second call destroys the first child and everything below
    // it. To stack more, add a child to the returned band.
    child_ = std::make_unique<Band>(BandKind::Child, heightMm);
    return *child_;
}

Band &Group::setHeader(double heightMm)
{
    header_ = std::make_unique<Band>(BandKind::GroupHeader, heightMm);
    return *header_;
}

Band &Group::setFooter(double heightMm)
{
    footer_ = std::make_unique<Band>(BandKind::GroupFooter, heightMm);
    return *footer_;
}

// ---- page set-up ----------------------------------------------------------

double PageSetup::columnWidth() const
{
    // A set width wins; otherwise the printable width is shared equally, so 190 mm in 2 columns
    // gives 95. The max keeps a column count of 0 from dividing by zero.
    if (columnWidthMm > 0)
        return columnWidthMm;
    return printableWidth() / std::max(1, columns);
}

double PageSetup::columnLeft(int i) const
{
    // Listed positions win; a column past the list falls back to even steps, so with a width of 95
    // and two positions listed, index 2 starts at 190.
    if (i >= 0 && i < static_cast<int>(columnLeftsMm.size()))
        return columnLeftsMm[static_cast<size_t>(i)];
    return i * columnWidth();
}

// ---- report ---------------------------------------------------------------

Report::Report(const QString &title) : title_(title) {}
Report::~Report() = default;
Report::Report(Report &&) noexcept = default;
Report &Report::operator=(Report &&) noexcept = default;

namespace {
// Replaces whatever the slot held.
Band &make(std::unique_ptr<Band> &slot, BandKind kind, double h)
{
    slot = std::make_unique<Band>(kind, h);
    return *slot;
}
}  // namespace

Band &Report::setReportTitle(double h) { return make(titleBand_, BandKind::ReportTitle, h); }
Band &Report::setPageHeader(double h) { return make(pageHeader_, BandKind::PageHeader, h); }
Band &Report::setColumnHeader(double h) { return make(columnHeader_, BandKind::ColumnHeader, h); }
Band &Report::setColumnFooter(double h) { return make(columnFooter_, BandKind::ColumnFooter, h); }
Band &Report::setReportSummary(double h) { return make(summary_, BandKind::ReportSummary, h); }
Band &Report::setPageFooter(double h) { return make(pageFooter_, BandKind::PageFooter, h); }

Band &Report::setMasterData(double h, std::shared_ptr<const DataSource> rows)
{
    // A null source becomes a table of no rows, so rows_ is never null after this call.
    rows_ = rows ? std::move(rows) : RowTable::ofCount(0);
    return make(master_, BandKind::MasterData, h);
}

Band &Report::setDetailData(double h, DetailFn fn)
{
    detailFn_ = std::move(fn);
    return make(detail_, BandKind::DetailData, h);
}

Group &Report::addGroup(std::function<QVariant(const RowContext &)> key)
{
    // Groups are kept in the order added, outermost first. They are held by pointer, so a returned
    // reference survives later additions.
    groups_.push_back(std::make_unique<Group>(std::move(key)));
    return *groups_.back();
}

// The null value function sets a count apart from a sum.
void Report::addCount(const QString &name, BandKind of) { aggregates_.push_back({name, of, nullptr}); }

void Report::addSum(const QString &name, NumberFn value, BandKind of)
{
    aggregates_.push_back({name, of, std::move(value)});
}

// Lists the bands that are set, with group footers in reverse so that groups nest: groups A and B
// give headers A, B, then master and detail, then footers B, A. Child bands are not listed; they
// are reached through their parent.
std::vector<const Band *> Report::bands() const
{
    std::vector<const Band *> out;
    for (const Band *b : {titleBand_.get(), pageHeader_.get(), columnHeader_.get()})
        if (b)
            out.push_back(b);
    for (const auto &g : groups_)
        if (g->header())
            out.push_back(g->header());
    for (const Band *b : {master_.get(), detail_.get()})
        if (b)
            out.push_back(b);
    for (auto it = groups_.rbegin(); it != groups_.rend(); ++it)
        if ((*it)->footer())
            out.push_back((*it)->footer());
    for (const Band *b : {columnFooter_.get(), summary_.get(), pageFooter_.get()})
        if (b)
            out.push_back(b);
    return out;
}

// With the same name on several bands, the first in bands() order is returned. The object still
// belongs to its band.
ReportObject *Report::find(const QString &name) const
{
    for (const Band *b : bands())
        if (ReportObject *o = b->find(name))
            return o;
    return nullptr;
}

Document Report::layout() const { return layout(page_); }

}  // namespace soramiru::report
