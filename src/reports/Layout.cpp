// The layout pass: rows in, pages of positioned items out.

#include "reports/Code39.h"
#include "reports/Document.h"
#include "reports/Report.h"

#include <QFontMetricsF>
#include <QImage>
#include <QSet>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace soramiru::report {

namespace {

const QString kPageToken = QStringLiteral("[PAGE#]");
const QString kTotalPagesToken = QStringLiteral("[TOTALPAGES#]");
// Slack in millimetres when heights are compared, so that rounding in the sums does not push a
// band that fits exactly on to the next page.
constexpr double kEps = 1e-6;

// Text is measured once, at a fine resolution and without hinting, so the
// lines broken here are the lines every device draws.
class TextMeasurer {
public:
    static constexpr double kDpi = 1200;
    static constexpr double kPxPerMm = kDpi / kMmPerInch;

    TextMeasurer() : device_(1, 1, QImage::Format_ARGB32)
    {
        // Font metrics follow the resolution of the device they are given: 1200 / 0.0254 makes
        // 47244 dots per metre. The one-pixel image serves only to carry that figure.
        const int dpm = static_cast<int>(std::lround(kDpi / 0.0254));
        device_.setDotsPerMeterX(dpm);
        device_.setDotsPerMeterY(dpm);
    }

    double lineHeight(const QFont &font) const { return QFontMetricsF(font, &device_).lineSpacing() / kPxPerMm; }

    // Most cells hold a short text that fits: adding up cached advances tells
    // so without shaping it (shaping every paragraph was half the time of a
    // long ledger). Only plain text qualifies, and only with half an em to
    // spare, so kerning cannot make a "fits" wrong; the rest is shaped.
    bool surelyFits(const QString &p, const QFont &font, double width) const
    {
        Advances &a = advances(font);
        const double spare = a.em / 2;
        double sum = 0;
        for (QChar c : p) {
            const char16_t u = c.unicode();
            float &w = a.width[u];
            // Negative widths are markers: -1 is still to be measured, and kShaped (-2) sends any
            // paragraph holding the character to the slower path.
            if (w < 0) {
                // Marks, surrogate halves, control and format characters and right-to-left letters
                // depend on their neighbours or on reordering, so their widths cannot simply be
                // added up.
                const bool plain = u >= 0x20 && !c.isSurrogate() && !c.isMark() && c.category() != QChar::Other_Format &&
                                   c.direction() != QChar::DirR && c.direction() != QChar::DirAL;
                w = plain ? static_cast<float>(QFontMetricsF(font, &device_).horizontalAdvance(c)) : kShaped;
            }
            if (w == kShaped)
                return false;
            sum += w;
            // With 100 pixels to fill and a font height of 40, the sum may reach 80; a text that
            // comes closer to the edge is measured properly instead.
            if (sum + spare > width)
                return false;
        }
        return true;
    }

    // Splits at line breaks first, then decides for each paragraph. Empty text gives no lines, but
    // an empty paragraph gives an empty one, so "a\n\nb" yields three. Without wrapping, a
    // paragraph gives exactly one line, shortened to the width.
    QStringList lines(const QString &text, const QFont &font, double widthMm, bool wrap) const
    {
        QStringList out;
        if (text.isEmpty())
            return out;
        const double width = std::max(0.0, widthMm) * kPxPerMm;
        QString t = text;
        t.remove(u'\r');
        const QStringList paragraphs = t.split(u'\n');
        for (const QString &p : paragraphs) {
            if (p.isEmpty())
                out << QString();
            else if (surelyFits(p, font, width))
                out << p;
            else if (wrap)
                wrapInto(out, p, font, width);
            else
                out << cut(p, font, width);
        }
        return out;
    }

private:
    void wrapInto(QStringList &out, const QString &p, const QFont &font, double width) const
    {
        QTextLayout layout(p, font, &device_);
        QTextOption opt;
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(opt);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // The line takes its characters only when it gets a width, so its start and length are
            // read after this.
            line.setLineWidth(width);
            QString s = p.mid(line.textStart(), line.textLength());
            // A break at a blank leaves the blank at the line's end; it would
            // push right-aligned text off its edge.
            if (line.textStart() + line.textLength() < p.size())
                while (s.endsWith(u' '))
                    s.chop(1);
            out << s;
            // A line that takes no characters makes no headway, and the loop would not end.
            if (line.textLength() == 0)
                break;
        }
        layout.endLayout();
    }

    // The longest start of p that fits, never splitting a surrogate pair.
    QString cut(const QString &p, const QFont &font, double width) const
    {
        const QFontMetricsF fm(font, &device_);
        if (fm.horizontalAdvance(p) <= width)
            return p;
        // Halves the range between a length that fits and one that may not. Rounding mid up
        // matters: with lo = 3 and hi = 4 it tries 4, whereas trying 3 would leave lo where it was
        // and loop for ever.
        qsizetype lo = 0, hi = p.size();
        while (lo < hi) {
            const qsizetype mid = (lo + hi + 1) / 2;
            if (fm.horizontalAdvance(p.left(mid)) <= width)
                lo = mid;
            else
                hi = mid - 1;
        }
        // When the first character cut off is a low surrogate, its other half is the last one
        // kept, so that goes too.
        if (lo > 0 && lo < p.size() && p.at(lo).isLowSurrogate())
            --lo;
        return p.left(lo);
    }

    static constexpr float kShaped = -2;
    struct Advances {
        // One slot for each UTF-16 unit, 256 KB in all, which is why a table is shared by all
        // fonts with the same key.
        std::vector<float> width = std::vector<float>(0x10000, -1);  // -1 not yet measured
        double em = 0;
    };
    Advances &advances(const QFont &font) const
    {
        // The last font is recognised by its address, which saves building its key for every text.
        // This relies on callers passing fonts that stay in place, as those in Layouter::textInfo_
        // do.
        if (&font == lastFont_ && lastAdvances_)
            return *lastAdvances_;
        auto &slot = advances_[font.key()];
        if (!slot) {
            slot = std::make_unique<Advances>();
            slot->em = QFontMetricsF(font, &device_).height();
        }
        lastFont_ = &font;
        lastAdvances_ = slot.get();
        return *slot;
    }

    QImage device_;
    mutable std::unordered_map<QString, std::unique_ptr<Advances>> advances_;
    mutable const QFont *lastFont_ = nullptr;
    mutable Advances *lastAdvances_ = nullptr;
};

bool isDataBand(BandKind k) { return k == BandKind::MasterData || k == BandKind::DetailData; }

}  // namespace

namespace detail {

enum Scope { ScopeReport, ScopeGroup, ScopePage, ScopeColumn };

// Goes through the rows once and fills pages column by column. For each row run() closes and opens
// groups, then placeFlow() evaluates a band into an Eval, moves on if it does not fit, and emit()
// puts its items on the last page. Evaluating is kept apart from placing because a band's height
// is known only once its texts have been broken into lines. cur_ is the row that headers and
// footers see, and y_ is the next free position in the current column.
class Layouter {
public:
    Layouter(const Report &report, const PageSetup &page, Document &doc);
    // With a sink, each finished page goes to it and is not kept.
    void setSink(const PageSink *sink) { sink_ = sink; }
    void run();
    int pagesLaidOut() const { return pageNo_; }
    double total(const QString &name, int scope, int level) const;

private:
    // A band worked out for one row, its items still positioned relative to the band's own corner.
    // A hidden one takes no room.
    struct Eval {
        std::vector<Item> items;
        double height = 0;
        bool hidden = false;
    };
    struct TextInfo {
        QFont font;
        double lineHeight = 0;
    };

    void cloneObjects();
    // Throws for an object the constructor did not clone, so bands must not gain objects while the
    // layout runs.
    const ReportObject *cloneOf(const ReportObject *o) const { return clones_.at(o); }
    const TextInfo &textInfo(const ReportObject *clone);
    void problem(const QString &text);

    RowContext context(const RowContext &base, int scope, int level) const;
    Eval evaluate(const Band &band, const RowContext &ctx, int scope, int level);
    void evaluateText(Item &it, const TextObject &t, const RowContext &ctx, bool stretch);
    void emit(Eval &&e, double x, double y);

    double colX(int c) const { return page_.marginsMm.left() + page_.columnLeft(c); }
    double limit() const;
    bool across() const { return page_.order == ColumnOrder::AcrossThenDown && page_.columns > 1; }

    void startPage();
    void finishPage();
    void newPage();
    void enterColumn();
    void finishColumn();
    void advance();
    bool fits(double h) const { return y_ + h <= limit() + kEps; }

    void placeFull(const Band &band, const RowContext &ctx, int scope);
    // False when the band is hidden for this row.
    bool placeFlow(const Band &band, const RowContext &ctx, int scope, int level);
    void placeData(const Band &band, const RowContext &ctx);
    void groupHeaders(int from, const RowContext &ctx);
    void groupFooter(int level, const RowContext &ctx);
    void accumulate(BandKind of, const RowContext &ctx);
    void reprintGroupHeaders();

    const Report &report_;
    const PageSetup page_;
    Document &doc_;
    TextMeasurer measurer_;
    std::unordered_map<const ReportObject *, const ReportObject *> clones_;
    std::unordered_map<const ReportObject *, TextInfo> textInfo_;
    QSet<QString> problemsSeen_;

    int pageNo_ = 0;
    double y_ = 0;
    double colTop_ = 0;
    // The lowest edge reached by the current row of labels; the next row starts there, below the
    // tallest of them.
    double rowBottom_ = 0;
    int col_ = 0;
    bool colEntered_ = false;
    // False while the column holds nothing but headers. A band that does not fit moves on only
    // when this is set, because a column that is still empty has no less room than the next one.
    bool colHasFlow_ = false;
    // The same for the whole page, so that a group starting a new page does not leave a blank one
    // before it.
    bool pageHasFlow_ = false;
    // How many group levels, counted from the outermost, have a header to repeat in a new column.
    int openLevels_ = 0;
    RowContext cur_;
    // Page and item index of the texts that await the total page count. They are indexes because
    // pointers would break as the vectors grow.
    std::vector<std::pair<int, int>> totalPageItems_;
    const PageSink *sink_ = nullptr;

    std::vector<QString> aggNames_;
    std::vector<double> reportT_, pageT_, columnT_;
    // One row for each group level, with one entry for each aggregate in the order of aggNames_.
    std::vector<std::vector<double>> groupT_;
};

Layouter::Layouter(const Report &report, const PageSetup &page, Document &doc)
    : report_(report), page_(page), doc_(doc)
{
    for (const auto &a : report_.aggregates())
        aggNames_.push_back(a.name);
    const size_t n = aggNames_.size();
    reportT_.assign(n, 0);
    pageT_.assign(n, 0);
    columnT_.assign(n, 0);
    groupT_.assign(report_.groups().size(), std::vector<double>(n, 0));
    cloneObjects();
}

void Layouter::cloneObjects()
{
    // Items point to these copies and not to the report's own objects, so the document does not
    // depend on the report afterwards. Pictures are loaded here, once for each object and not for
    // each row.
    for (const Band *top : report_.bands()) {
        for (const Band *b = top; b; b = b->child()) {
            for (const auto &o : b->objects()) {
                std::unique_ptr<ReportObject> c = o->clone();
                if (auto *pic = dynamic_cast<PictureObject *>(c.get()); pic && !pic->file().isEmpty()) {
                    pic->image_ = QImage(pic->file());
                    if (pic->image_.isNull())
                        problem(QStringLiteral(u"画像ファイルが見つかりません。\n%1").arg(pic->file()));
                }
                clones_.emplace(o.get(), c.get());
                doc_.objects_.push_back(std::move(c));
            }
        }
    }
}

// Filled on first use. Only text and barcode objects may be passed, since whatever is not a text
// is cast to a barcode.
const Layouter::TextInfo &Layouter::textInfo(const ReportObject *clone)
{
    auto it = textInfo_.find(clone);
    if (it == textInfo_.end()) {
        TextInfo info;
        info.font = clone->kind() == ObjectKind::Text ? static_cast<const TextObject *>(clone)->qfont()
                                                       : static_cast<const BarcodeObject *>(clone)->qfont();
        info.lineHeight = measurer_.lineHeight(info.font);
        it = textInfo_.emplace(clone, info).first;
    }
    return it->second;
}

void Layouter::problem(const QString &text)
{
    // The same message can come up on many rows, and the user needs it once.
    if (!problemsSeen_.contains(text)) {
        problemsSeen_.insert(text);
        doc_.problems << text;
    }
}

// Gives the sum as it stands when asked: a page footer sees the rows placed on its page so far,
// and the report title sees 0 because no row has been counted yet. An unknown name gives 0 as
// well.
double Layouter::total(const QString &name, int scope, int level) const
{
    const auto it = std::find(aggNames_.begin(), aggNames_.end(), name);
    if (it == aggNames_.end())
        return 0;
    const size_t i = static_cast<size_t>(it - aggNames_.begin());
    switch (scope) {
    case ScopeGroup:
        return level >= 0 && level < static_cast<int>(groupT_.size()) ? groupT_[static_cast<size_t>(level)][i] : 0;
    case ScopePage:
        return pageT_[i];
    case ScopeColumn:
        return columnT_[i];
    default:
        return reportT_[i];
    }
}

void Layouter::accumulate(BandKind of, const RowContext &ctx)
{
    const auto &aggs = report_.aggregates();
    for (size_t i = 0; i < aggs.size(); ++i) {
        if (aggs[i].of != of)
            continue;
        // An aggregate without a value function counts rows, adding 1 for each.
        const double v = aggs[i].value ? aggs[i].value(context(ctx, ScopeReport, 0)) : 1.0;
        reportT_[i] += v;
        pageT_[i] += v;
        columnT_[i] += v;
        // A row counts at every level, since an inner group lies within all the outer ones. run()
        // clears the levels that change.
        for (auto &g : groupT_)
            g[i] += v;
    }
}

// Stamps a copy of the row with the current page, scope and level, which decide what
// RowContext::total() answers. The copy points back to the layouter and must not outlive it.
RowContext Layouter::context(const RowContext &base, int scope, int level) const
{
    RowContext c = base;
    c.page_ = pageNo_;
    c.layouter_ = this;
    c.scope_ = scope;
    c.level_ = level;
    return c;
}

double Layouter::limit() const
{
    // Room for the footers is held back from the start: a 297 mm page with a 10 mm bottom margin
    // and footers of 8 and 5 mm ends its flow at 274 mm.
    double bottom = page_.sizeMm().height() - page_.marginsMm.bottom();
    if (const Band *f = report_.pageFooter())
        bottom -= f->height();
    if (const Band *f = report_.columnFooter())
        bottom -= f->height();
    return bottom;
}

// ---- evaluating a band for one row ----------------------------------------

void Layouter::evaluateText(Item &it, const TextObject &t, const RowContext &ctx, bool stretch)
{
    QString s = t.value() ? t.value()(ctx) : t.text();
    // The page number is known by now but the total is not, so [TOTALPAGES#] stays in the text and
    // the lines are broken with it in place.
    if (s.contains(kPageToken))
        s.replace(kPageToken, QString::number(pageNo_));
    const TextInfo &info = textInfo(it.object);
    const bool sideways = t.rotation() == 90 || t.rotation() == 270;
    // Text turned by 90 or 270 degrees runs along the cell's height, so that is what limits its
    // lines.
    const double width = (sideways ? it.rect.height() : it.rect.width()) - 2 * t.paddingX();
    it.lines = measurer_.lines(s, info.font, width, t.wordWrap());
    it.lineHeight = static_cast<float>(info.lineHeight);
    if (stretch && t.canGrow() && !sideways) {
        // Five lines of 4 mm with 0.5 mm of padding above and below need 21 mm, so a 10 mm cell
        // grows to 21. A taller cell keeps its height.
        const double need = it.lines.size() * info.lineHeight + 2 * t.paddingY();
        if (need > it.rect.height())
            it.rect.setHeight(need);
    }
}

// Works out a band without placing it, so the result can be thrown away and asked for again. The
// report's value and visibility functions may therefore run several times for one row and must not
// depend on how often they are called.
Layouter::Eval Layouter::evaluate(const Band &band, const RowContext &base, int scope, int level)
{
    Eval e;
    const RowContext ctx = context(base, scope, level);
    if (band.visibleWhen() && !band.visibleWhen()(ctx)) {
        e.hidden = true;
        return e;
    }
    e.height = band.height();
    // A blank band, unlike a hidden one, keeps its height and prints nothing.
    if (band.blankWhen() && band.blankWhen()(ctx))
        return e;

    for (const auto &o : band.objects()) {
        if (!o->isVisible() || (o->visibleWhen() && !o->visibleWhen()(ctx)))
            continue;
        Item it;
        it.object = cloneOf(o.get());
        it.rect = o->geometry();
        switch (o->kind()) {
        case ObjectKind::Text:
            evaluateText(it, static_cast<const TextObject &>(*o), ctx, band.stretches());
            break;
        case ObjectKind::Barcode: {
            const auto &b = static_cast<const BarcodeObject &>(*o);
            const QString data = b.value() ? b.value()(ctx) : b.text();
            // No data simply means no barcode, which is not a problem to report. Data that cannot
            // be encoded is reported and the item left out.
            if (data.isEmpty())
                continue;
            QString error;
            const auto pattern = code39::encode(data, &error);
            if (!pattern) {
                problem(QStringLiteral(u"バーコードにできない文字があります: %1").arg(data));
                continue;
            }
            it.bars = pattern->elements;
            it.lines = QStringList{pattern->text};
            it.lineHeight = static_cast<float>(textInfo(it.object).lineHeight);
            break;
        }
        case ObjectKind::Shape: {
            const auto &s = static_cast<const ShapeObject &>(*o);
            if (s.fillFn())
                it.fill = s.fillFn()(ctx);
            break;
        }
        case ObjectKind::Line:
        case ObjectKind::Picture:
            break;
        }
        e.items.push_back(std::move(it));
    }

    // The height is final only after every item has been measured, and items that stretch to the
    // band take it in the loop below. A text at 1 mm that has grown to 12 mm makes an 8 mm band 13
    // mm high.
    if (band.stretches())
        for (const Item &it : e.items)
            e.height = std::max(e.height, it.rect.bottom());
    for (Item &it : e.items) {
        if (it.object->stretchesToBand())
            it.rect.setBottom(e.height);
        // Lines that do not fit the cell are dropped, so nothing runs into the next cell.
        if (it.kind() == ObjectKind::Text && it.lineHeight > 0) {
            const auto &t = static_cast<const TextObject &>(*it.object);
            const bool sideways = t.rotation() == 90 || t.rotation() == 270;
            const double room = (sideways ? it.rect.width() : it.rect.height()) - 2 * t.paddingY();
            // 8 mm of room and lines of 3 mm give 2 lines. The small addition saves the last line
            // when a cell grown for exactly three comes out at 2.9999, and the first line stays
            // even in a cell too low for it.
            const qsizetype fit = std::max<qsizetype>(1, static_cast<qsizetype>(std::floor(room / it.lineHeight + 1e-3)));
            if (it.lines.size() > fit)
                it.lines.erase(it.lines.begin() + fit, it.lines.end());
        }
    }
    return e;
}

// Moves the items from band to page coordinates and appends them to the last page. It leaves y_
// alone; the caller adds the band's height.
void Layouter::emit(Eval &&e, double x, double y)
{
    Page &page = doc_.pages.back();
    const double hardLimit = limit();
    const bool overflows = y + e.height > hardLimit + kEps;
    for (Item &it : e.items) {
        it.rect.translate(x, y);
        if (overflows && it.rect.bottom() > hardLimit) {
            // A band taller than a whole column: cut at the column's bottom.
            if (it.rect.top() >= hardLimit)
                continue;
            it.rect.setBottom(hardLimit);
            if (it.kind() == ObjectKind::Text && it.lineHeight > 0) {
                // Unlike in evaluate(), no line is kept by force: with less than one line's height
                // left, the text loses all of them.
                const qsizetype fit = static_cast<qsizetype>(std::floor(it.rect.height() / it.lineHeight));
                if (it.lines.size() > fit)
                    it.lines.erase(it.lines.begin() + std::max<qsizetype>(0, fit), it.lines.end());
            }
        }
        if (it.kind() == ObjectKind::Text) {
            for (const QString &l : std::as_const(it.lines)) {
                if (l.contains(kTotalPagesToken)) {
                    // The size before the push is the index the item is about to get.
                    totalPageItems_.emplace_back(static_cast<int>(doc_.pages.size()) - 1,
                                                 static_cast<int>(page.items.size()));
                    break;
                }
            }
        }
        page.items.push_back(std::move(it));
    }
}

// ---- pages and columns ----------------------------------------------------

void Layouter::startPage()
{
    doc_.pages.emplace_back();
    ++pageNo_;
    // The old page's footer has already printed these sums, and the new page's header must not see
    // them.
    std::fill(pageT_.begin(), pageT_.end(), 0);
    pageHasFlow_ = false;
    y_ = page_.marginsMm.top();
    if (pageNo_ == 1 && report_.reportTitle())
        placeFull(*report_.reportTitle(), cur_, ScopeReport);
    if (report_.pageHeader())
        placeFull(*report_.pageHeader(), cur_, ScopePage);
    // Later columns of the page start here as well, below the title and the page header.
    colTop_ = y_;
    rowBottom_ = y_;
    col_ = 0;
    if (across()) {
        // Every column of a label sheet starts at once.
        std::fill(columnT_.begin(), columnT_.end(), 0);
        colEntered_ = true;
        colHasFlow_ = false;
        if (const Band *h = report_.columnHeader()) {
            double bottom = y_;
            // The header is evaluated anew for each column because emit() consumes the result. The
            // labels then start below the tallest one.
            for (int c = 0; c < page_.columns; ++c) {
                Eval e = evaluate(*h, cur_, ScopeColumn, 0);
                if (e.hidden)
                    continue;
                bottom = std::max(bottom, colTop_ + e.height);
                emit(std::move(e), colX(c), colTop_);
            }
            y_ = rowBottom_ = bottom;
        }
    } else {
        enterColumn();
    }
}

void Layouter::enterColumn()
{
    // Cleared before the column header is evaluated, and after finishColumn() has printed the old
    // column's footer.
    std::fill(columnT_.begin(), columnT_.end(), 0);
    colEntered_ = true;
    colHasFlow_ = false;
    if (const Band *h = report_.columnHeader()) {
        Eval e = evaluate(*h, cur_, ScopeColumn, 0);
        if (!e.hidden) {
            const double height = e.height;
            emit(std::move(e), colX(col_), y_);
            y_ += height;
        }
    }
    reprintGroupHeaders();
}

void Layouter::reprintGroupHeaders()
{
    const auto &groups = report_.groups();
    // Only groups whose headers have been printed are repeated. They go through emit() and not
    // placeFlow(), which could start another column while this one is still being set up.
    for (int g = 0; g < openLevels_ && g < static_cast<int>(groups.size()); ++g) {
        const Group &grp = *groups[static_cast<size_t>(g)];
        if (!grp.repeatsHeader() || !grp.header())
            continue;
        Eval e = evaluate(*grp.header(), cur_, ScopeGroup, g);
        if (e.hidden)
            continue;
        const double height = e.height;
        emit(std::move(e), colX(col_), y_);
        y_ += height;
    }
}

void Layouter::finishColumn()
{
    // enterColumn() sets this flag, so a column's footer prints once at most.
    if (!colEntered_)
        return;
    colEntered_ = false;
    if (across())
        return;
    if (const Band *f = report_.columnFooter()) {
        Eval e = evaluate(*f, cur_, ScopeColumn, 0);
        if (!e.hidden) {
            const double height = e.height;
            // Its room is kept free below the limit.
            emit(std::move(e), colX(col_), std::min(y_, limit()));
            y_ += height;
        }
    }
}

void Layouter::finishPage()
{
    // The column footer comes first, then the page footer at its fixed place above the bottom
    // margin, wherever the flow ended. Both are evaluated while the page number and sums are still
    // those of the page being closed.
    finishColumn();
    if (const Band *f = report_.pageFooter()) {
        Eval e = evaluate(*f, cur_, ScopePage, 0);
        if (!e.hidden) {
            const double top = page_.sizeMm().height() - page_.marginsMm.bottom() - f->height();
            Page &page = doc_.pages.back();
            for (Item &it : e.items) {
                it.rect.translate(page_.marginsMm.left(), top);
                if (it.kind() == ObjectKind::Text && it.text().contains(kTotalPagesToken))
                    totalPageItems_.emplace_back(static_cast<int>(doc_.pages.size()) - 1,
                                                 static_cast<int>(page.items.size()));
                page.items.push_back(std::move(it));
            }
        }
    }
    // The sink counts pages from 0. The page is moved out and dropped, so only the one being laid
    // out is held, and the positions noted for its total no longer refer to anything.
    if (sink_) {
        (*sink_)(pageNo_ - 1, std::move(doc_.pages.back()));
        doc_.pages.pop_back();
        totalPageItems_.clear();
    }
}

void Layouter::newPage()
{
    finishPage();
    startPage();
}

void Layouter::advance()
{
    // A label sheet has all its columns open at once, so when it runs out of room it goes straight
    // to a new page.
    if (!across() && col_ + 1 < page_.columns) {
        finishColumn();
        ++col_;
        y_ = colTop_;
        enterColumn();
    } else {
        newPage();
    }
}

// ---- placing bands --------------------------------------------------------

void Layouter::placeFull(const Band &band, const RowContext &ctx, int scope)
{
    // Spans the page from the left margin and does not check for room: it runs inside startPage(),
    // where a page break would call startPage() again.
    Eval e = evaluate(band, ctx, scope, 0);
    if (e.hidden)
        return;
    const double height = e.height;
    emit(std::move(e), page_.marginsMm.left(), y_);
    y_ += height;
    if (band.child())
        placeFull(*band.child(), ctx, scope);
}

bool Layouter::placeFlow(const Band &band, const RowContext &ctx, int scope, int level)
{
    Eval e = evaluate(band, ctx, scope, level);
    if (e.hidden)
        return false;

    if (across() && isDataBand(band.kind())) {
        // Room is tested only for the first label of a row, so that a row of labels is not split
        // over two pages.
        if (col_ == 0 && y_ + e.height > limit() + kEps && colHasFlow_) {
            newPage();
            // The page number and the page's sums have changed, so the texts may differ from those
            // evaluated before.
            e = evaluate(band, ctx, scope, level);
        }
        const double height = e.height;
        emit(std::move(e), colX(col_), y_);
        rowBottom_ = std::max(rowBottom_, y_ + height);
        colHasFlow_ = pageHasFlow_ = true;
        // With three columns the labels go to 0, 1 and 2; then col_ returns to 0 and y_ drops
        // below the tallest of them.
        if (++col_ >= page_.columns) {
            col_ = 0;
            y_ = rowBottom_;
        }
        return true;
    }

    if (across() && col_ > 0) {
        // Anything but a label starts below the current row of labels.
        col_ = 0;
        y_ = rowBottom_;
    }
    // The band is evaluated afresh for the place it moves to, since page, column and their sums
    // may be new. If it is still too tall there it is placed all the same, and emit() cuts it.
    if (!fits(e.height) && colHasFlow_) {
        advance();
        e = evaluate(band, ctx, scope, level);
    }
    const double height = e.height;
    emit(std::move(e), colX(col_), y_);
    y_ += height;
    rowBottom_ = std::max(rowBottom_, y_);
    colHasFlow_ = pageHasFlow_ = true;
    // The child is placed as a band of its own and may land in the next column. It is not reached
    // when its parent is hidden.
    if (band.child())
        placeFlow(*band.child(), ctx, scope, level);
    return true;
}

// A row is added once it has been placed, so it counts on the page it lands on: if it opens page
// 2, startPage() clears the page sums first and the row then goes into those of page 2. While the
// row itself is being evaluated, the totals hold only the rows before it.
void Layouter::placeData(const Band &band, const RowContext &ctx)
{
    // Rows of a hidden band are not counted.
    if (placeFlow(band, ctx, ScopeReport, 0))
        accumulate(band.kind(), ctx);
}

void Layouter::groupHeaders(int from, const RowContext &ctx)
{
    const auto &groups = report_.groups();
    const int count = static_cast<int>(groups.size());
    // With three levels and a change at level 1, only level 0 counts as open here. A page break
    // now repeats that header alone; those of levels 1 and 2 are placed below and would otherwise
    // appear twice.
    openLevels_ = from;
    for (int g = from; g < count; ++g) {
        // One new page serves all the levels that start here, hence the break.
        if (groups[static_cast<size_t>(g)]->startsNewPage() && pageHasFlow_) {
            newPage();
            break;
        }
    }
    // Keep the headers with the group's first row.
    if (!across()) {
        // Headers of 8 and 6 mm and a first row of 5 mm need 19 mm; with 15 mm left, all of them
        // move on together. The results are used for their heights only, and placeFlow() evaluates
        // the bands again.
        double need = 0;
        for (int g = from; g < count; ++g)
            if (const Band *h = groups[static_cast<size_t>(g)]->header()) {
                const Eval e = evaluate(*h, ctx, ScopeGroup, g);
                need += e.hidden ? 0 : e.height;
            }
        if (const Eval first = evaluate(*report_.masterData(), ctx, ScopeReport, 0); !first.hidden)
            need += first.height;
        if (!fits(need) && colHasFlow_)
            advance();
    }
    for (int g = from; g < count; ++g) {
        if (const Band *h = groups[static_cast<size_t>(g)]->header())
            placeFlow(*h, ctx, ScopeGroup, g);
        // This header is printed now, so a break from here on repeats it too.
        openLevels_ = g + 1;
    }
}

void Layouter::groupFooter(int level, const RowContext &ctx)
{
    if (const Band *f = report_.groups()[static_cast<size_t>(level)]->footer())
        placeFlow(*f, ctx, ScopeGroup, level);
}

void Layouter::run()
{
    const Band *master = report_.masterData();
    const DataSource *rows = master ? report_.masterRows().get() : nullptr;
    const int n = rows ? rows->rowCount() : 0;
    const auto &groups = report_.groups();
    const int levels = static_cast<int>(groups.size());

    if (n > 0) {
        // The page header of the first page sees the first row.
        cur_.source_ = rows;
        cur_.row_ = 0;
        cur_.line_ = 1;
    }
    // Runs without rows as well, so an empty report still gives one page.
    startPage();

    std::vector<QVariant> keys(static_cast<size_t>(levels));
    RowContext prev;
    int line = 0;
    for (int i = 0; i < n; ++i) {
        RowContext ctx;
        ctx.source_ = rows;
        ctx.row_ = i;
        std::vector<QVariant> k(static_cast<size_t>(levels));
        for (int g = 0; g < levels; ++g)
            k[static_cast<size_t>(g)] = groups[static_cast<size_t>(g)]->key()(context(ctx, ScopeGroup, g));
        // The outermost level whose key differs from the previous row's; the levels inside it end
        // with it. From keys (A, 1) to (B, 1) it is 0, so the second level closes too although its
        // own key is equal. A value of levels means that nothing changed.
        int changed = levels;
        if (i == 0)
            changed = 0;
        else
            for (int g = 0; g < levels; ++g)
                if (k[static_cast<size_t>(g)] != keys[static_cast<size_t>(g)]) {
                    changed = g;
                    break;
                }
        // Footers run from the innermost level outwards and get the previous row, the last of the
        // group they close. cur_ still holds that row as well, so headers repeated at a break here
        // belong to the old group.
        if (i > 0)
            for (int g = levels - 1; g >= changed; --g)
                groupFooter(g, prev);
        // Cleared only after the footers have printed the sums, and before the new group's headers
        // and rows.
        for (int g = changed; g < levels; ++g)
            std::fill(groupT_[static_cast<size_t>(g)].begin(), groupT_[static_cast<size_t>(g)].end(), 0);
        // Line numbers start again at 1 when a group of any level changes.
        if (changed < levels)
            line = 0;
        ctx.line_ = ++line;
        cur_ = ctx;
        if (changed < levels)
            groupHeaders(changed, ctx);
        openLevels_ = levels;

        placeData(*master, ctx);
        if (const Band *detail = report_.detailData(); detail && report_.detailRows()) {
            const std::shared_ptr<const DataSource> details = report_.detailRows()(context(ctx, ScopeReport, 0));
            const int dn = details ? details->rowCount() : 0;
            for (int d = 0; d < dn; ++d) {
                RowContext dctx;
                dctx.source_ = details.get();
                dctx.row_ = d;
                dctx.line_ = d + 1;
                // The detail context holds plain pointers to ctx and to the detail rows; both live
                // until the loop is done.
                dctx.master_ = &ctx;
                placeData(*detail, dctx);
            }
        }
        keys = std::move(k);
        prev = ctx;
    }
    // No further row comes to close the last groups, so their footers are placed here.
    if (n > 0)
        for (int g = levels - 1; g >= 0; --g)
            groupFooter(g, prev);
    // With no group open, a summary that moves to a new page gets no repeated headers above it.
    openLevels_ = 0;
    if (const Band *s = report_.reportSummary())
        placeFlow(*s, cur_, ScopeReport, 0);
    finishPage();

    if (sink_)
        return;  // the sink resolves the total itself
    const QString total = QString::number(doc_.pageCount());
    // Replaces the token in the lines already broken, so the number of lines does not change.
    for (const auto &[p, i] : totalPageItems_)
        doc_.pages[static_cast<size_t>(p)].items[static_cast<size_t>(i)].lines.replaceInStrings(kTotalPagesToken, total);
}

}  // namespace detail

double RowContext::total(const QString &name) const
{
    // A context that no layouter has stamped has no sums to ask for and gives 0.
    return layouter_ ? layouter_->total(name, scope_, level_) : 0;
}

Document Report::layout(const PageSetup &page) const
{
    Document doc;
    doc.title = title_;
    doc.pageSizeMm = page.sizeMm();
    // The document owns its objects through pointers, so the items stay valid when it is moved to
    // the caller.
    detail::Layouter(*this, page, doc).run();
    return doc;
}

int Report::layout(const PageSetup &page, Document &doc, const PageSink &sink) const
{
    doc.title = title_;
    doc.pageSizeMm = page.sizeMm();
    // Only the pages go to the sink. The objects their items point to stay in doc, which must live
    // as long as those pages are used.
    doc.pages.clear();
    detail::Layouter l(*this, page, doc);
    l.setSink(&sink);
    l.run();
    return l.pagesLaidOut();
}

}  // namespace soramiru::report
