/*
 * Draws laid-out pages through a QPainter and sends them to an image, a PDF or a printer.
 * paintPage is the shared drawing path: it walks a page's items in stored order and hands each to
 * a helper by kind, while writePdf prefers PdfWriter and comes here only when that cannot draw the
 * document. Item rectangles are in millimetres and line widths in points; a Scale built from the
 * painter's device converts both, so the painter must already be active. The helpers break no text
 * themselves: they rely on the lines, bars and line heights stored in the items.
 */
#include "reports/Renderer.h"

#include "reports/Code39.h"
#include "reports/FontMap.h"
#include "reports/PdfWriter.h"
#include "reports/TextPlacement.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <cmath>

namespace soramiru::report {

namespace {

struct Scale {
    double perMm;  // device pixels per millimetre
    double perPt;  // device pixels per point

    explicit Scale(const QPaintDevice *d) : perMm(d->logicalDpiX() / kMmPerInch), perPt(d->logicalDpiX() / 72.0) {}
    QRectF rect(const QRectF &mm) const
    {
        return {mm.x() * perMm, mm.y() * perMm, mm.width() * perMm, mm.height() * perMm};
    }
};

// Zero or negative widths give Qt's cosmetic pen, one pixel wide, not an invisible one; drawFrame
// and drawShape therefore test the width before asking for a pen. The square caps let separately
// drawn frame sides fill the corner where they meet.
QPen pen(const QColor &color, double widthPt, const Scale &s)
{
    QPen p(color, std::max(widthPt * s.perPt, 0.0));
    p.setCapStyle(Qt::SquareCap);
    p.setJoinStyle(Qt::MiterJoin);
    return p;
}

void drawFrame(QPainter &p, const QRectF &r, const Frame &f, const Scale &s)
{
    if (f.sides == NoSide || f.widthPt <= 0)
        return;
    p.setPen(pen(f.color, f.widthPt, s));
    if (f.sides & LeftSide)
        p.drawLine(r.topLeft(), r.bottomLeft());
    if (f.sides & TopSide)
        p.drawLine(r.topLeft(), r.topRight());
    if (f.sides & RightSide)
        p.drawLine(r.topRight(), r.bottomRight());
    if (f.sides & BottomSide)
        p.drawLine(r.bottomLeft(), r.bottomRight());
}

// Background first, then text, then frame, so the frame stays on top. Only the text turns with the
// rotation; background and frame keep the upright rectangle.
void drawText(QPainter &p, const Item &it, const Scale &s)
{
    const auto &t = static_cast<const TextObject &>(*it.object);
    const QRectF r = s.rect(it.rect);
    if (t.background().alpha() > 0)
        p.fillRect(r, t.background());

    if (!it.lines.isEmpty()) {
        const QFont font = t.qfont();
        p.setFont(font);
        const QFontMetricsF fm(font, p.device());
        p.setPen(t.color());
        p.save();
        QRectF box = r;
        // QPainter turns clockwise for positive angles, so the minus sign makes the object's angle
        // counter-clockwise. The origin is now the centre of r, and box has to be in those turned
        // coordinates for the placement below.
        if (t.rotation() != 0) {
            p.translate(r.center());
            p.rotate(-t.rotation());
            box = turnedBox(r, t.rotation());
        }
        const double padX = t.paddingX() * s.perMm;
        const double padY = t.paddingY() * s.perMm;
        const double lh = it.lineHeight * s.perMm;
        const double block = it.lines.size() * lh;
        const Qt::Alignment a = t.alignment();
        const double top = firstLineTop(box, padY, block, a);
        for (qsizetype i = 0; i < it.lines.size(); ++i) {
            const QString &line = it.lines[i];
            // An empty line draws nothing but keeps its height, since the position comes from i
            // and block counts it.
            if (line.isEmpty())
                continue;
            // Measured only where the alignment needs the width.
            const double w = a & (Qt::AlignHCenter | Qt::AlignRight) ? fm.horizontalAdvance(line) : 0;
            const double x = lineLeft(box, padX, w, a);
            // Drawing at a point places the baseline there, hence the ascent added to the line's
            // top.
            p.drawText(QPointF(x, top + i * lh + fm.ascent()), line);
        }
        // Undoes the rotation before the frame is drawn in page coordinates.
        p.restore();
    }
    drawFrame(p, r, t.frame(), s);
}

void drawBarcode(QPainter &p, const Item &it, const Scale &s)
{
    const auto &b = static_cast<const BarcodeObject &>(*it.object);
    const QRectF r = s.rect(it.rect);
    const double ratio = b.ratio();
    const double units = code39::units(it.bars, ratio);
    if (units <= 0)
        return;
    // A set narrow width is kept even if the symbol then differs from the item's width; otherwise
    // the bars are fitted, so 100 units in 50 mm give 0.5 mm each.
    const double narrow = b.narrowWidth() > 0 ? b.narrowWidth() * s.perMm : r.width() / units;
    const double width = units * narrow;
    double x = lineLeft(r, 0, width, b.alignment());
    const double textH = b.showText() ? it.lineHeight * s.perMm : 0;
    const double gap = b.showText() ? 0.5 * s.perMm : 0;
    // Text and gap come off the height first: 15 mm with a 4 mm line leaves 10.5 mm of bars. A box
    // too low for the text gets bars of height zero, not negative.
    const double barsH = std::max(0.0, r.height() - textH - gap);

    const double left = x;
    for (qsizetype i = 0; i < it.bars.size(); ++i) {
        // Even entries are bars, odd ones spaces that only advance x. Entries 1, 2, 1 with ratio
        // 2.5 and a narrow width of 0.3 mm become 0.3, 0.75 and 0.3 mm.
        const double w = (it.bars[i] == 2 ? ratio : 1.0) * narrow;
        if (i % 2 == 0)
            p.fillRect(QRectF(x, r.top(), w, barsH), b.color());
        x += w;
    }
    if (b.showText() && !it.lines.isEmpty()) {
        p.setFont(b.qfont());
        p.setPen(b.color());
        // Centred under the bars, not the item's box, which may be wider; text wider than the bars
        // is not cut off.
        p.drawText(QRectF(left, r.top() + barsH + gap, width, textH), Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip,
                   it.lines.first());
    }
}

void drawShape(QPainter &p, const Item &it, const Scale &s)
{
    const auto &sh = static_cast<const ShapeObject &>(*it.object);
    const QRectF r = s.rect(it.rect);
    // A valid fill on the item overrides the shape object's own.
    const QColor fill = it.fill.isValid() ? it.fill : sh.fill();
    p.setPen(sh.frameWidth() > 0 ? pen(sh.frameColor(), sh.frameWidth(), s) : QPen(Qt::NoPen));
    p.setBrush(fill.alpha() > 0 ? QBrush(fill) : QBrush(Qt::NoBrush));
    switch (sh.shape()) {
    case ShapeKind::Rectangle:
        p.drawRect(r);
        break;
    case ShapeKind::RoundedRectangle:
        p.drawRoundedRect(r, sh.cornerRadius() * s.perMm, sh.cornerRadius() * s.perMm);
        break;
    case ShapeKind::Ellipse:
        p.drawEllipse(r);
        break;
    }
    p.setBrush(Qt::NoBrush);
}

void drawPicture(QPainter &p, const Item &it, const Scale &s)
{
    const QImage &img = static_cast<const PictureObject &>(*it.object).image();
    if (img.isNull())
        return;
    const QRectF r = s.rect(it.rect);
    QSizeF size = img.size();
    // Fits the picture inside the box, enlarging small ones too: 400 x 200 in a box of 50 x 50
    // pixels becomes 50 x 25, centred with 12.5 pixels free above and below.
    size.scale(r.size(), Qt::KeepAspectRatio);
    const QRectF target(r.center().x() - size.width() / 2, r.center().y() - size.height() / 2, size.width(),
                        size.height());
    p.drawImage(target, img);
}

}  // namespace

// Pages count from 0, and a number out of range draws nothing. Later items cover earlier ones.
void paintPage(QPainter &painter, const Document &doc, int page)
{
    if (page < 0 || page >= doc.pageCount())
        return;
    const Scale s(painter.device());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const Item &it : doc.pages[static_cast<size_t>(page)].items) {
        switch (it.kind()) {
        case ObjectKind::Text:
            drawText(painter, it, s);
            break;
        case ObjectKind::Line: {
            const auto &l = static_cast<const LineObject &>(*it.object);
            painter.setPen(pen(l.color(), l.lineWidth(), s));
            const QRectF r = s.rect(it.rect);
            // A line runs along the rectangle's diagonal; zero height makes it horizontal, zero
            // width vertical.
            painter.drawLine(r.topLeft(), r.bottomRight());
            break;
        }
        case ObjectKind::Shape:
            drawShape(painter, it, s);
            break;
        case ObjectKind::Picture:
            drawPicture(painter, it, s);
            break;
        case ObjectKind::Barcode:
            drawBarcode(painter, it, s);
            break;
        }
    }
    painter.restore();
}

QImage renderPage(const Document &doc, int page, int dpi)
{
    const QSizeF mm = doc.pageSizeMm;
    QImage img(std::max(1, static_cast<int>(std::lround(mm.width() * dpi / kMmPerInch))),
               std::max(1, static_cast<int>(std::lround(mm.height() * dpi / kMmPerInch))), QImage::Format_RGB32);
    // Must be set before painting, because Scale reads the resolution from the image. At 96 DPI
    // this is 3780 dots per metre, and a 210 mm page is 794 pixels wide.
    const int dpm = static_cast<int>(std::lround(dpi / 0.0254));
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    img.fill(Qt::white);
    QPainter p(&img);
    paintPage(p, doc, page);
    return img;
}

QPageLayout pageLayoutOf(const QSizeF &pageSizeMm)
{
    const bool landscape = pageSizeMm.width() > pageSizeMm.height();
    // The size is passed upright and the orientation turns it back: 297 x 210 becomes 210 x 297
    // with Landscape.
    const QSizeF portrait = landscape ? pageSizeMm.transposed() : pageSizeMm;
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

bool writePdf(const Document &doc, const QString &path, QString *error)
{
    if (!haveAnyFont()) {
        if (error)
            *error = noFontMessage();
        return false;
    }
    // Decided for the whole document before the file is opened; a failure inside PdfWriter is
    // reported, not retried with Qt.
    if (PdfWriter::canWrite(doc)) {
        PdfWriter writer;
        if (!writer.open(path, doc.title, doc.pageSizeMm, error))
            return false;
        for (const Page &page : doc.pages)
            writer.addPage(page);
        return writer.finish(error);
    }
    return writePdfWithQt(doc, path, error);
}

bool writePdfWithQt(const Document &doc, const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    {
        // The inner block ends the writer's life before the file's error state is read.
        QPdfWriter writer(&file);
        writer.setTitle(doc.title);
        writer.setCreator(QStringLiteral(u"ソラミル"));
        writer.setResolution(600);
        writer.setPageLayout(pageLayoutOf(doc.pageSizeMm));
        QPainter painter;
        if (!painter.begin(&writer)) {
            if (error)
                *error = QStringLiteral("cannot start the PDF writer");
            return false;
        }
        for (int i = 0; i < doc.pageCount(); ++i) {
            // The writer starts with its first page open, so a new one is needed only between
            // pages.
            if (i > 0)
                writer.newPage();
            paintPage(painter, doc, i);
        }
        painter.end();
    }
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool printDocument(const Document &doc, QPrinter &printer, QString *error)
{
    return printPages(doc.pageCount(), doc.title, printer,
                      [&doc](QPainter &painter, int page) { paintPage(painter, doc, page); }, error);
}

// The range is counted from 1 but paint receives page numbers from 0. With 10 pages and a range of
// 3 to 20, pages 3 to 10 are printed and paint gets 2 to 9.
bool printPages(int pageCount, const QString &title, QPrinter &printer,
                const std::function<void(QPainter &, int page)> &paint, QString *error)
{
    // Puts the origin at the paper's corner, not the printable area's, to match item coordinates.
    printer.setFullPage(true);
    printer.setDocName(title);
    int first = 1, last = pageCount;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::max(1, printer.fromPage());
        last = std::min(last, printer.toPage() > 0 ? printer.toPage() : last);
    }
    QPainter painter;
    if (!printer.isValid() || !painter.begin(&printer)) {
        if (error)
            *error = QStringLiteral(u"プリンタを使えません。");
        return false;
    }
    for (int p = first; p <= last; ++p) {
        if (p > first && !printer.newPage())
            break;
        paint(painter, p - 1);
    }
    painter.end();
    if (printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted) {
        if (error)
            *error = QStringLiteral(u"印刷が中断されました。");
        return false;
    }
    return true;
}

}  // namespace soramiru::report
