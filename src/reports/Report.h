#pragma once
// A banded report: a page set-up, bands of positioned objects, and the rows
// that feed them. Object texts are computed from the current row by C++
// callbacks. layout() turns it into a Document of positioned items; the
// Renderer draws those on a preview, a printer or a PDF file.
//
// All positions and sizes are millimetres (use px() for 1/96 inch); line
// widths and type sizes are points.

#include "reports/DataSource.h"
#include "reports/Units.h"

#include <QColor>
#include <QDate>
#include <QFont>
#include <QImage>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace soramiru::report {

class Document;
class ReportObject;
struct Page;
using PageSink = std::function<void(int index, Page &&page)>;
namespace detail {
class Layouter;
}

// What a callback sees: the row being printed, the page, and the totals.
class RowContext {
public:
    int page() const { return page_; }
    // Index of the current row in its data source; -1 before the first row.
    int row() const { return row_; }
    // 1-based number of the current master row within its innermost group.
    int line() const { return line_; }
    bool hasRow() const { return source_ && row_ >= 0; }

    QVariant value(const QString &field) const;
    bool isNull(const QString &field) const;
    // Dates as yyyy/MM/dd, everything else as its plain text.
    QString text(const QString &field) const;
    double number(const QString &field) const;
    qint64 integer(const QString &field) const;
    QDate date(const QString &field) const;

    // The master row of a detail row; null elsewhere.
    const RowContext *master() const { return master_; }

    // An aggregate declared with Report::addCount / addSum, over the rows seen
    // so far in the scope of the band being printed: its group in a group
    // header or footer, the page in the page header or footer, the column in a
    // column footer, the whole report elsewhere.
    double total(const QString &name) const;

private:
    friend class detail::Layouter;
    const DataSource *source_ = nullptr;
    int row_ = -1;
    int line_ = 0;
    int page_ = 1;
    const RowContext *master_ = nullptr;
    const detail::Layouter *layouter_ = nullptr;
    int scope_ = 0;
    int level_ = 0;
};

using Predicate = std::function<bool(const RowContext &)>;
using TextFn = std::function<QString(const RowContext &)>;
using NumberFn = std::function<double(const RowContext &)>;
using ColorFn = std::function<QColor(const RowContext &)>;

// A text of a row field, for setValue().
TextFn field(const QString &name);

struct FontSpec {
    // A family as a layout names it (メイリオ, ＭＳ Ｐ明朝 ...); mapped to an
    // installed font when used.
    QString family = QStringLiteral(u"メイリオ");
    double sizePt = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

enum Side : unsigned { NoSide = 0, LeftSide = 1, TopSide = 2, RightSide = 4, BottomSide = 8, AllSides = 15 };

struct Frame {
    unsigned sides = NoSide;
    double widthPt = 0.5;
    QColor color = Qt::black;
};

enum class ObjectKind { Text, Line, Shape, Picture, Barcode };

class ReportObject {
public:
    virtual ~ReportObject() = default;
    virtual ObjectKind kind() const = 0;
    virtual std::unique_ptr<ReportObject> clone() const = 0;

    const QString &name() const { return name_; }
    void setName(const QString &name) { name_ = name; }

    // Relative to the band's top-left corner.
    const QRectF &geometry() const { return rect_; }
    void setGeometry(const QRectF &rect) { rect_ = rect; }
    void setLeft(double mm) { rect_.moveLeft(mm); }
    void setTop(double mm) { rect_.moveTop(mm); }
    void setWidth(double mm) { rect_.setWidth(mm); }
    void setHeight(double mm) { rect_.setHeight(mm); }

    bool isVisible() const { return visible_; }
    void setVisible(bool on) { visible_ = on; }
    // Shown only for rows where the predicate holds.
    void setVisibleWhen(Predicate p) { visibleWhen_ = std::move(p); }
    const Predicate &visibleWhen() const { return visibleWhen_; }

    // Grows down to the bottom of a band that stretched (cells of one line of
    // a table all take the height of the tallest).
    bool stretchesToBand() const { return stretchToBand_; }
    void setStretchToBand(bool on) { stretchToBand_ = on; }

protected:
    ReportObject() = default;
    ReportObject(const ReportObject &) = default;
    ReportObject &operator=(const ReportObject &) = default;

private:
    QString name_;
    QRectF rect_;
    bool visible_ = true;
    bool stretchToBand_ = false;
    Predicate visibleWhen_;
};

// Chainable setters for the concrete objects.
template <class D>
class Object : public ReportObject {
public:
    std::unique_ptr<ReportObject> clone() const override { return std::make_unique<D>(static_cast<const D &>(*this)); }
    D &setName(const QString &n) { ReportObject::setName(n); return self(); }
    D &setGeometry(const QRectF &r) { ReportObject::setGeometry(r); return self(); }
    D &setVisible(bool on) { ReportObject::setVisible(on); return self(); }
    D &setVisibleWhen(Predicate p) { ReportObject::setVisibleWhen(std::move(p)); return self(); }
    D &setStretchToBand(bool on = true) { ReportObject::setStretchToBand(on); return self(); }

protected:
    D &self() { return static_cast<D &>(*this); }
};

class TextObject final : public Object<TextObject> {
public:
    ObjectKind kind() const override { return ObjectKind::Text; }

    // A fixed text; "[PAGE#]" and "[TOTALPAGES#]" are replaced by the page
    // number and the number of pages. Used when no value callback is set.
    TextObject &setText(const QString &t) { text_ = t; value_ = nullptr; return *this; }
    const QString &text() const { return text_; }
    // The text computed for each row (the page tokens work here too).
    TextObject &setValue(TextFn fn) { value_ = std::move(fn); return *this; }
    const TextFn &value() const { return value_; }

    TextObject &setFont(const FontSpec &f) { font_ = f; return *this; }
    TextObject &setFontFamily(const QString &family) { font_.family = family; return *this; }
    TextObject &setFontSize(double pt) { font_.sizePt = pt; return *this; }
    TextObject &setBold(bool on = true) { font_.bold = on; return *this; }
    const FontSpec &font() const { return font_; }

    TextObject &setColor(const QColor &c) { color_ = c; return *this; }
    const QColor &color() const { return color_; }
    TextObject &setBackground(const QColor &c) { background_ = c; return *this; }
    const QColor &background() const { return background_; }

    // Horizontal and vertical alignment flags.
    TextObject &setAlignment(Qt::Alignment a) { align_ = a; return *this; }
    Qt::Alignment alignment() const { return align_; }

    TextObject &setFrame(unsigned sides, double widthPt = 0.5, const QColor &color = Qt::black)
    {
        frame_ = {sides, widthPt, color};
        return *this;
    }
    const Frame &frame() const { return frame_; }

    // Wrapped text breaks into lines at the cell's width; a single-line text
    // is cut at the cell's edge. Lines below the cell's bottom are dropped
    // unless the cell can grow.
    TextObject &setWordWrap(bool on) { wrap_ = on; return *this; }
    bool wordWrap() const { return wrap_; }
    // Grows to hold all its lines when its band stretches.
    TextObject &setCanGrow(bool on = true) { canGrow_ = on; return *this; }
    bool canGrow() const { return canGrow_; }

    // 0, 90 (reads upwards), 180 or 270 degrees.
    TextObject &setRotation(int degrees) { rotation_ = ((degrees % 360) + 360) % 360; return *this; }
    int rotation() const { return rotation_; }

    // Space between the cell's edge and its text.
    TextObject &setPadding(double xMm, double yMm) { padX_ = xMm; padY_ = yMm; return *this; }
    double paddingX() const { return padX_; }
    double paddingY() const { return padY_; }

    // The font this text is drawn with (resolved from its FontSpec).
    QFont qfont() const;

private:
    QString text_;
    TextFn value_;
    FontSpec font_;
    QColor color_ = Qt::black;
    QColor background_ = Qt::transparent;
    Qt::Alignment align_ = Qt::AlignLeft | Qt::AlignTop;
    Frame frame_;
    bool wrap_ = true;
    bool canGrow_ = false;
    int rotation_ = 0;
    double padX_ = px(2);
    double padY_ = px(1);
};

// A straight line from the geometry's top-left to its bottom-right corner: a
// height of 0 makes it horizontal, a width of 0 vertical.
class LineObject final : public Object<LineObject> {
public:
    ObjectKind kind() const override { return ObjectKind::Line; }
    LineObject &setLineWidth(double pt) { width_ = pt; return *this; }
    double lineWidth() const { return width_; }
    LineObject &setColor(const QColor &c) { color_ = c; return *this; }
    const QColor &color() const { return color_; }

private:
    double width_ = 0.5;
    QColor color_ = Qt::black;
};

enum class ShapeKind { Rectangle, RoundedRectangle, Ellipse };

class ShapeObject final : public Object<ShapeObject> {
public:
    ObjectKind kind() const override { return ObjectKind::Shape; }
    ShapeObject &setShape(ShapeKind k) { shape_ = k; return *this; }
    ShapeKind shape() const { return shape_; }
    ShapeObject &setFill(const QColor &c) { fill_ = c; return *this; }
    const QColor &fill() const { return fill_; }
    // The fill computed per row (a label's colour from a field).
    ShapeObject &setFillWhen(ColorFn fn) { fillFn_ = std::move(fn); return *this; }
    const ColorFn &fillFn() const { return fillFn_; }
    // A width of 0 draws no frame.
    ShapeObject &setFrame(const QColor &c, double widthPt) { frameColor_ = c; frameWidth_ = widthPt; return *this; }
    const QColor &frameColor() const { return frameColor_; }
    double frameWidth() const { return frameWidth_; }
    ShapeObject &setCornerRadius(double mm) { radius_ = mm; return *this; }
    double cornerRadius() const { return radius_; }

private:
    ShapeKind shape_ = ShapeKind::Rectangle;
    QColor fill_ = Qt::transparent;
    ColorFn fillFn_;
    QColor frameColor_ = Qt::black;
    double frameWidth_ = 0.5;
    double radius_ = 2;
};

// A picture from a file, fitted into its rectangle keeping its proportions.
class PictureObject final : public Object<PictureObject> {
public:
    ObjectKind kind() const override { return ObjectKind::Picture; }
    PictureObject &setFile(const QString &path) { file_ = path; image_ = {}; return *this; }
    const QString &file() const { return file_; }
    PictureObject &setImage(const QImage &img) { image_ = img; file_.clear(); return *this; }
    const QImage &image() const { return image_; }

private:
    friend class detail::Layouter;
    QString file_;
    QImage image_;
};

// A Code 39 barcode drawn as bars.
class BarcodeObject final : public Object<BarcodeObject> {
public:
    ObjectKind kind() const override { return ObjectKind::Barcode; }
    BarcodeObject &setText(const QString &t) { text_ = t; value_ = nullptr; return *this; }
    const QString &text() const { return text_; }
    BarcodeObject &setValue(TextFn fn) { value_ = std::move(fn); return *this; }
    const TextFn &value() const { return value_; }

    // Width of a wide element over a narrow one (2 to 3).
    BarcodeObject &setRatio(double r) { ratio_ = r; return *this; }
    double ratio() const { return ratio_; }
    // Width of a narrow element; 0 fits the whole code into the width.
    BarcodeObject &setNarrowWidth(double mm) { narrow_ = mm; return *this; }
    double narrowWidth() const { return narrow_; }
    // The data printed under the bars.
    BarcodeObject &setShowText(bool on) { showText_ = on; return *this; }
    bool showText() const { return showText_; }
    BarcodeObject &setFont(const FontSpec &f) { font_ = f; return *this; }
    const FontSpec &font() const { return font_; }
    // Where the bars sit across the width: left, centre or right.
    BarcodeObject &setAlignment(Qt::Alignment a) { align_ = a; return *this; }
    Qt::Alignment alignment() const { return align_; }
    BarcodeObject &setColor(const QColor &c) { color_ = c; return *this; }
    const QColor &color() const { return color_; }

    QFont qfont() const;

private:
    QString text_;
    TextFn value_;
    double ratio_ = 2.0;
    double narrow_ = px(1);
    bool showText_ = true;
    FontSpec font_{QStringLiteral(u"ＭＳ ゴシック"), 8};
    Qt::Alignment align_ = Qt::AlignLeft;
    QColor color_ = Qt::black;
};

enum class BandKind {
    ReportTitle,   // first page only, across the page
    PageHeader,    // every page, across the page
    ColumnHeader,  // top of every column
    GroupHeader,
    MasterData,
    DetailData,  // rows belonging to the current master row
    GroupFooter,
    ColumnFooter,   // after the last band of every column
    ReportSummary,  // after the last row
    PageFooter,     // bottom of every page, across the page
    Child,          // printed right after the band that owns it
};

class Band {
public:
    Band(BandKind kind, double heightMm) : kind_(kind), height_(heightMm) {}
    Band(const Band &) = delete;
    Band &operator=(const Band &) = delete;

    BandKind kind() const { return kind_; }
    double height() const { return height_; }
    Band &setHeight(double mm) { height_ = mm; return *this; }

    TextObject &addText(const QRectF &rect, const QString &text = {});
    LineObject &addLine(const QRectF &rect);
    LineObject &addHLine(double x, double y, double width) { return addLine(QRectF(x, y, width, 0)); }
    LineObject &addVLine(double x, double y, double height) { return addLine(QRectF(x, y, 0, height)); }
    ShapeObject &addShape(ShapeKind shape, const QRectF &rect);
    PictureObject &addPicture(const QRectF &rect, const QString &file = {});
    BarcodeObject &addBarcode(const QRectF &rect, const QString &text = {});

    const std::vector<std::unique_ptr<ReportObject>> &objects() const { return objects_; }
    // Case-insensitive; null when absent.
    ReportObject *find(const QString &name) const;

    // Grows to its tallest growing text, and carries its stretching objects with it.
    Band &setStretch(bool on = true) { stretch_ = on; return *this; }
    bool stretches() const { return stretch_; }
    // A hidden band takes no space.
    Band &setVisibleWhen(Predicate p) { visibleWhen_ = std::move(p); return *this; }
    const Predicate &visibleWhen() const { return visibleWhen_; }
    // A blank band takes its space and prints nothing (a skipped label).
    Band &setBlankWhen(Predicate p) { blankWhen_ = std::move(p); return *this; }
    const Predicate &blankWhen() const { return blankWhen_; }

    // A band printed right after this one, in the same place of the flow.
    Band &addChild(double heightMm);
    Band *child() const { return child_.get(); }

private:
    template <class T>
    T &add(const QRectF &rect);

    BandKind kind_;
    double height_;
    bool stretch_ = false;
    Predicate visibleWhen_;
    Predicate blankWhen_;
    std::vector<std::unique_ptr<ReportObject>> objects_;
    std::unique_ptr<Band> child_;
};

// One level of grouping over the master rows: a header whenever the key
// changes, a footer after the last row with the key.
class Group {
public:
    explicit Group(std::function<QVariant(const RowContext &)> key) : key_(std::move(key)) {}

    Band &setHeader(double heightMm);
    Band &setFooter(double heightMm);
    Band *header() const { return header_.get(); }
    Band *footer() const { return footer_.get(); }
    // Each group (but the first on a page) starts on a new page.
    Group &setStartNewPage(bool on = true) { newPage_ = on; return *this; }
    bool startsNewPage() const { return newPage_; }
    // The header is printed again at the top of each page (or column) the group continues on.
    Group &setRepeatHeader(bool on = true) { repeat_ = on; return *this; }
    bool repeatsHeader() const { return repeat_; }
    const std::function<QVariant(const RowContext &)> &key() const { return key_; }

private:
    std::function<QVariant(const RowContext &)> key_;
    std::unique_ptr<Band> header_;
    std::unique_ptr<Band> footer_;
    bool newPage_ = false;
    bool repeat_ = false;
};

enum class ColumnOrder {
    DownThenAcross,  // fill a column from top to bottom, then the next column
    AcrossThenDown,  // fill a row of columns left to right, then the next row
};

struct PageSetup {
    QSizeF paperMm{210, 297};  // portrait size
    bool landscape = false;
    QMarginsF marginsMm{10, 10, 10, 10};  // left, top, right, bottom
    int columns = 1;
    double columnWidthMm = 0;         // 0: the printable width divided evenly
    std::vector<double> columnLeftsMm;  // from the left margin; empty: side by side
    ColumnOrder order = ColumnOrder::DownThenAcross;

    static QSizeF a4() { return {210, 297}; }
    static QSizeF a5() { return {148, 210}; }

    QSizeF sizeMm() const { return landscape ? paperMm.transposed() : paperMm; }
    double printableWidth() const { return sizeMm().width() - marginsMm.left() - marginsMm.right(); }
    void setMargins(double left, double right, double top, double bottom) { marginsMm = {left, top, right, bottom}; }
    void setColumns(int count, double widthMm, std::vector<double> leftsMm = {})
    {
        columns = count;
        columnWidthMm = widthMm;
        columnLeftsMm = std::move(leftsMm);
    }
    double columnLeft(int i) const;
    double columnWidth() const;
};

using DetailFn = std::function<std::shared_ptr<const DataSource>(const RowContext &master)>;

class Report {
public:
    explicit Report(const QString &title = {});
    ~Report();
    Report(Report &&) noexcept;
    Report &operator=(Report &&) noexcept;

    // Shown in the preview's caption and the PDF's properties.
    const QString &title() const { return title_; }
    void setTitle(const QString &t) { title_ = t; }

    PageSetup &page() { return page_; }
    const PageSetup &page() const { return page_; }

    Band &setReportTitle(double heightMm);
    Band &setPageHeader(double heightMm);
    Band &setColumnHeader(double heightMm);
    // One band per row of the data.
    Band &setMasterData(double heightMm, std::shared_ptr<const DataSource> rows);
    // One band per row that fn gives for each master row.
    Band &setDetailData(double heightMm, DetailFn fn);
    // Groups nest in the order they are added, the first outermost.
    Group &addGroup(std::function<QVariant(const RowContext &)> key);
    Band &setColumnFooter(double heightMm);
    Band &setReportSummary(double heightMm);
    Band &setPageFooter(double heightMm);

    Band *reportTitle() const { return titleBand_.get(); }
    Band *pageHeader() const { return pageHeader_.get(); }
    Band *columnHeader() const { return columnHeader_.get(); }
    Band *masterData() const { return master_.get(); }
    Band *detailData() const { return detail_.get(); }
    Band *columnFooter() const { return columnFooter_.get(); }
    Band *reportSummary() const { return summary_.get(); }
    Band *pageFooter() const { return pageFooter_.get(); }
    const std::vector<std::unique_ptr<Group>> &groups() const { return groups_; }
    const std::shared_ptr<const DataSource> &masterRows() const { return rows_; }
    const DetailFn &detailRows() const { return detailFn_; }

    // Counts the rows of the master (or detail) band.
    void addCount(const QString &name, BandKind of = BandKind::MasterData);
    // Sums a value over the rows of the master (or detail) band.
    void addSum(const QString &name, NumberFn value, BandKind of = BandKind::MasterData);

    // An object of any band by name, case-insensitive; null when absent.
    ReportObject *find(const QString &name) const;
    template <class T>
    T *find(const QString &name) const
    {
        return dynamic_cast<T *>(find(name));
    }

    // Lays the report out on pages of its own set-up, or of another one (the
    // preview's page set-up).
    Document layout() const;
    Document layout(const PageSetup &page) const;
    // Lays the report out page by page, handing each finished page to sink
    // (0-based index) instead of keeping it, so memory stays flat however long
    // the report. "[TOTALPAGES#]" is left in the texts: the count is known
    // only at the end, and is returned. doc keeps the objects the items point
    // to and the problems, but no pages.
    int layout(const PageSetup &page, Document &doc, const PageSink &sink) const;

    struct Aggregate {
        QString name;
        BandKind of;
        NumberFn value;  // null: a count
    };
    const std::vector<Aggregate> &aggregates() const { return aggregates_; }

    // Every band, for walking the template.
    std::vector<const Band *> bands() const;

private:
    QString title_;
    PageSetup page_;
    std::unique_ptr<Band> titleBand_, pageHeader_, columnHeader_, master_, detail_, columnFooter_, summary_,
        pageFooter_;
    std::vector<std::unique_ptr<Group>> groups_;
    std::shared_ptr<const DataSource> rows_;
    DetailFn detailFn_;
    std::vector<Aggregate> aggregates_;
};

}  // namespace soramiru::report
