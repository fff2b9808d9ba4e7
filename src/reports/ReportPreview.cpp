/*
 * Shows a laid-out report in a window and prints it, saves it as PDF, searches it or exports its
 * master rows to a sheet. Pages come from a ready document or from layOut(), which keeps long
 * reports packed with one page at a time unpacked into doc_; code that reads a page's items from
 * doc_ calls ensureUnpacked() first. Paging, zooming, searching and a new page set-up change
 * page_, zoom_, hit_ or doc_ and then call showPage(), which redraws from that state.
 */
#include "reports/ReportPreview.h"

#include "controls/grid/ExportProgressWindow.h"
#include "controls/grid/GridExport.h"
#include "controls/grid/GridModel.h"
#include "core/ui/Prompter.h"
#include "reports/PdfWriter.h"
#include "reports/Renderer.h"
#include "reports/Report.h"

#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace soramiru::report {

namespace {

constexpr double kScreenDpi = 96;
// Master row count from which a report is kept packed. One value serves all previews, and a change
// takes effect at the next layOut().
int packedRows = 3000;
const double kZooms[] = {0.5, 0.75, 1.0, 1.5, 2.0};

}  // namespace

// Keeps a pointer to the report, which must outlive the window because page set-up, PDF and export
// go back to it. The layout comes first: build() reads the title and page count from doc_.
TReportPreview::TReportPreview(const Report &report, Prompter &prompter, QWidget *parent)
    : QDialog(parent), report_(&report), prompter_(prompter)
{
    layOut(report.page());
    build();
}

TReportPreview::TReportPreview(Document doc, Prompter &prompter, QWidget *parent)
    : QDialog(parent), prompter_(prompter), doc_(std::move(doc))
{
    build();
}

TReportPreview::~TReportPreview() = default;

int TReportPreview::packedFromRows() { return packedRows; }

void TReportPreview::setPackedFromRows(int rows) { packedRows = rows; }

// Replaces doc_ with a new layout. With the starting threshold, 2999 master rows are laid out
// whole and 3000 go the packed way; detail rows do not count. The old packed pages belong to the
// old doc_, so they go first, and -1 marks that no page is unpacked.
void TReportPreview::layOut(const PageSetup &page)
{
    setup_ = page;
    packed_.reset();
    unpacked_ = -1;
    const auto &rows = report_->masterRows();
    if (!rows || rows->rowCount() < packedRows) {
        doc_ = report_->layout(page);
        return;
    }
    doc_ = Document();
    packed_ = std::make_unique<PackedPages>(doc_);
    const int count = report_->layout(page, doc_, [this](int, Page &&p) { packed_->add(p); });
    // The sink layout leaves doc_ without pages. Empty ones are added so that pageCount() is right
    // and ensureUnpacked() has a slot to fill.
    doc_.pages.resize(static_cast<size_t>(count));
}

// Puts the items of one packed page into doc_ and empties the page unpacked before it, so memory
// does not grow while paging. Does nothing for an unpacked layout, the page already there or an
// index out of range.
void TReportPreview::ensureUnpacked(int page)
{
    if (!packed_ || page == unpacked_ || page < 0 || page >= doc_.pageCount())
        return;
    // Swapping with an empty vector releases the memory; clear() would keep the capacity.
    if (unpacked_ >= 0)
        std::vector<Item>().swap(doc_.pages[static_cast<size_t>(unpacked_)].items);
    // The number of pages was unknown when the page was packed, so it is passed in now.
    doc_.pages[static_cast<size_t>(page)] = packed_->page(page, QString::number(doc_.pageCount()));
    unpacked_ = page;
}

// Finds the next text item behind the given position. After {2, 4} it goes on at item 5 of page 2,
// then from item 0 of page 3; an item of -1 starts at the page's first. Packed pages are unpacked
// into a temporary, so the page held in doc_ stays as it is.
std::optional<Document::Hit> TReportPreview::search(const QString &text, Document::Hit after) const
{
    if (!packed_)
        return doc_.find(text, after);
    // An empty string is contained in every text and would match the first text item.
    if (text.isEmpty())
        return std::nullopt;
    const QString total = QString::number(doc_.pageCount());
    for (int p = std::max(0, after.page); p < doc_.pageCount(); ++p) {
        const Page page = packed_->page(p, total);
        const int start = p == after.page ? after.item + 1 : 0;
        for (int i = std::max(0, start); i < static_cast<int>(page.items.size()); ++i) {
            const Item &it = page.items[static_cast<size_t>(i)];
            if (it.kind() == ObjectKind::Text && it.text().contains(text, Qt::CaseInsensitive))
                return Document::Hit{p, i};
        }
    }
    return std::nullopt;
}

void TReportPreview::build()
{
    setWindowTitle(doc_.title.isEmpty() ? QStringLiteral(u"印刷プレビュー")
                                        : QStringLiteral(u"印刷プレビュー - %1").arg(doc_.title));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    // A replaceable function, called at each print() and not just once here.
    hasPrinter_ = [] { return !QPrinterInfo::availablePrinterNames().isEmpty(); };

    auto *bar = new QToolBar(this);
    bar->addAction(QStringLiteral(u"印刷"), this, &TReportPreview::print);
    bar->addAction(QStringLiteral(u"ページ設定"), this, &TReportPreview::pageSetup);
    bar->addAction(QStringLiteral(u"PDF保存"), this, &TReportPreview::saveAsPdf);
    // Only a report has data rows; a document laid out elsewhere has none.
    bar->addAction(QStringLiteral(u"エクセル出力"), this, [this] { exportSheet(); })->setEnabled(report_ && report_->masterRows());
    bar->addSeparator();
    bar->addAction(QStringLiteral(u"|◀"), this, [this] { setCurrentPage(0); });
    bar->addAction(QStringLiteral(u"◀"), this, [this] { setCurrentPage(page_ - 1); });
    pageBox_ = new QSpinBox(bar);
    pageBox_->setMinimum(1);
    // The box counts from 1, page_ from 0.
    connect(pageBox_, &QSpinBox::valueChanged, this, [this](int v) { setCurrentPage(v - 1); });
    bar->addWidget(pageBox_);
    pageCountLabel_ = new QLabel(bar);
    bar->addWidget(pageCountLabel_);
    bar->addAction(QStringLiteral(u"▶"), this, [this] { setCurrentPage(page_ + 1); });
    bar->addAction(QStringLiteral(u"▶|"), this, [this] { setCurrentPage(doc_.pageCount() - 1); });
    bar->addSeparator();
    bar->addAction(QStringLiteral(u"縮小"), this, [this] { setZoom(zoom_ / 1.25); });
    zoomBox_ = new QComboBox(bar);
    zoomBox_->addItem(QStringLiteral(u"ページ全体"));
    zoomBox_->addItem(QStringLiteral(u"幅に合わせる"));
    for (double z : kZooms)
        zoomBox_->addItem(QStringLiteral("%1%").arg(std::lround(z * 100)), z);
    // activated reports only the user's choice. The first two entries carry no zoom factor, so
    // they are told apart by index.
    connect(zoomBox_, &QComboBox::activated, this, [this](int i) {
        if (i == 0)
            fitPage();
        else if (i == 1)
            fitWidth();
        else
            setZoom(zoomBox_->itemData(i).toDouble());
    });
    bar->addWidget(zoomBox_);
    bar->addAction(QStringLiteral(u"拡大"), this, [this] { setZoom(zoom_ * 1.25); });
    bar->addSeparator();
    findEdit_ = new QLineEdit(bar);
    findEdit_->setPlaceholderText(QStringLiteral(u"検索"));
    findEdit_->setMaximumWidth(160);
    connect(findEdit_, &QLineEdit::returnPressed, this, [this] { findNext(findEdit_->text()); });
    bar->addWidget(findEdit_);
    bar->addAction(QStringLiteral(u"次を検索"), this, [this] { findNext(findEdit_->text()); });
    bar->addSeparator();
    bar->addAction(QStringLiteral(u"閉じる"), this, &QDialog::accept);

    scroll_ = new QScrollArea(this);
    scroll_->setAlignment(Qt::AlignCenter);
    scroll_->setBackgroundRole(QPalette::Dark);
    view_ = new QLabel;
    view_->setAlignment(Qt::AlignCenter);
    // The scroll area takes ownership of the label, which was created without a parent.
    scroll_->setWidget(view_);
    // showPage() sizes the label itself; a resizable widget would be stretched to the viewport
    // instead.
    scroll_->setWidgetResizable(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(scroll_, 1);
    resize(900, 1000);

    updateControls();
    showPage();
}

void TReportPreview::updateControls()
{
    // A new maximum or value would emit valueChanged and run setCurrentPage() from here, which
    // drops hit_ when the page differs.
    const QSignalBlocker block(pageBox_);
    // The box starts at 1, so a document without pages still gets a maximum of 1.
    pageBox_->setMaximum(std::max(1, doc_.pageCount()));
    pageBox_->setValue(page_ + 1);
    pageCountLabel_->setText(QStringLiteral(" / %1 ").arg(doc_.pageCount()));
}

// Clamps the page, so the buttons and keys can pass page_ - 1 or page_ + 1 unchecked; at either
// end the result equals page_ and nothing is redrawn. Dropping hit_ makes the next search start on
// the page now shown.
void TReportPreview::setCurrentPage(int page)
{
    page = std::clamp(page, 0, std::max(0, doc_.pageCount() - 1));
    if (page == page_)
        return;
    page_ = page;
    hit_.reset();
    updateControls();
    showPage();
    scroll_->verticalScrollBar()->setValue(0);
}

void TReportPreview::setZoom(double zoom)
{
    // Limits the image size: repeated zooming stops at 10% and 800%.
    zoom_ = std::clamp(zoom, 0.1, 8.0);
    showPage();
}

// Zoom 1 is 96 dpi, so a 210 mm page is about 794 pixels wide. A viewport of 417 pixels less the
// 20 kept free gives 397 / 794, a zoom of about 0.5.
void TReportPreview::fitWidth()
{
    const double avail = scroll_->viewport()->width() - 20;
    setZoom(avail / (doc_.pageSizeMm.width() / kMmPerInch * kScreenDpi));
}

void TReportPreview::fitPage()
{
    const QSize vp = scroll_->viewport()->size() - QSize(20, 20);
    const double w = doc_.pageSizeMm.width() / kMmPerInch * kScreenDpi;
    const double h = doc_.pageSizeMm.height() / kMmPerInch * kScreenDpi;
    // The smaller ratio makes both width and height fit.
    setZoom(std::min(vp.width() / w, vp.height() / h));
}

void TReportPreview::showPage()
{
    ensureUnpacked(page_);
    const double dpr = devicePixelRatioF();
    // Renders in device pixels to stay sharp on scaled screens: zoom 1.5 at a ratio of 2 gives 288
    // dpi, shown at the size of 144.
    QImage img = renderPage(doc_, page_, static_cast<int>(std::lround(kScreenDpi * zoom_ * dpr)));
    if (hit_ && hit_->page == page_) {
        const Item &it = doc_.pages[static_cast<size_t>(page_)].items[static_cast<size_t>(hit_->item)];
        // Item rectangles are millimetres, so the image's own resolution converts them. This is
        // done before setDevicePixelRatio(), which would make the painter scale the coordinates a
        // second time.
        const double perMm = img.dotsPerMeterX() / 1000.0;
        QPainter p(&img);
        p.fillRect(QRectF(it.rect.x() * perMm, it.rect.y() * perMm, it.rect.width() * perMm,
                          it.rect.height() * perMm),
                   QColor(255, 230, 0, 90));
    }
    img.setDevicePixelRatio(dpr);
    view_->setPixmap(QPixmap::fromImage(img));
    view_->resize(img.size() / dpr);
}

void TReportPreview::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_PageDown:
        setCurrentPage(page_ + 1);
        return;
    case Qt::Key_PageUp:
        setCurrentPage(page_ - 1);
        return;
    case Qt::Key_Home:
        if (event->modifiers() & Qt::ControlModifier) {
            setCurrentPage(0);
            return;
        }
        // Without Ctrl, Home and End go on to QDialog.
        break;
    case Qt::Key_End:
        if (event->modifiers() & Qt::ControlModifier) {
            setCurrentPage(doc_.pageCount() - 1);
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter in the find box must not close the window.
        return;
    default:
        break;
    }
    QDialog::keyPressEvent(event);
}

void TReportPreview::relayout(const PageSetup &page)
{
    if (!report_)
        return;
    layOut(page);
    // The new layout may have fewer pages than the one shown. hit_ goes too, because its item
    // index belongs to the old pages.
    page_ = std::min(page_, doc_.pageCount() - 1);
    hit_.reset();
    updateControls();
    showPage();
}

void TReportPreview::pageSetup()
{
    // Starting from the current set-up keeps the columns and their order, which the dialog does
    // not offer.
    PageSetup setup = report_ ? setup_ : PageSetup{};
    if (!report_)
        setup.paperMm = doc_.pageSizeMm;
    QPageLayout layout = pageLayoutOf(doc_.pageSizeMm);
    // With the minimum at zero, setMargins() does not refuse narrow margins from the report.
    layout.setMinimumMargins(QMarginsF(0, 0, 0, 0));
    layout.setMargins(setup.marginsMm);
    printer_.setPageLayout(layout);
    QPageSetupDialog dialog(&printer_, this);
    if (dialog.exec() != QDialog::Accepted || !report_)
        return;
    const QPageLayout chosen = printer_.pageLayout();
    // Paper size and orientation stay separate: paperMm is the portrait size, and
    // PageSetup::sizeMm() swaps the sides for landscape.
    setup.paperMm = chosen.pageSize().size(QPageSize::Millimeter);
    setup.landscape = chosen.orientation() == QPageLayout::Landscape;
    setup.marginsMm = chosen.margins(QPageLayout::Millimeter);
    relayout(setup);
}

void TReportPreview::print()
{
    if (!hasPrinter_()) {
        prompter_.warn(QStringLiteral(u"プリンタが見つかりません。\nプリンタの設定を確認してください。"));
        return;
    }
    printer_.setPageLayout(pageLayoutOf(doc_.pageSizeMm));
    // printer_ is kept between prints; 0 to 0 clears the page range of the last one.
    printer_.setFromTo(0, 0);
    QPrintDialog dialog(&printer_, this);
    dialog.setMinMax(1, std::max(1, doc_.pageCount()));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QString error;
    // A packed report is painted page by page, each page unpacked just before it is drawn, so the
    // whole report is never held at once.
    const bool printed = packed_ ? printPages(doc_.pageCount(), doc_.title, printer_,
                                              [this](QPainter &p, int page) {
                                                  ensureUnpacked(page);
                                                  paintPage(p, doc_, page);
                                              },
                                              &error)
                                 : printDocument(doc_, printer_, &error);
    // Printing may leave another page unpacked, so the items of the shown page are put back into
    // doc_.
    ensureUnpacked(page_);
    if (!printed)
        prompter_.warn(QStringLiteral(u"印刷できませんでした。\n%1").arg(error));
}

void TReportPreview::saveAsPdf()
{
    const QString suggested = (doc_.title.isEmpty() ? QStringLiteral("report") : doc_.title) + QStringLiteral(".pdf");
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral(u"PDFファイルに保存"), suggested,
                                                      QStringLiteral(u"PDFファイル (*.pdf)"));
    if (!path.isEmpty())
        savePdf(path);
}

// Takes one of three ways. An unpacked document is written as it is; a packed one is streamed if
// PdfWriter can write the report; otherwise the report is laid out again in full with setup_, the
// set-up of the pages on screen. A packed layout comes only from a report, so report_ is set in
// the last two.
bool TReportPreview::savePdf(const QString &path)
{
    QString error;
    bool written = false;
    if (!packed_) {
        written = writePdf(doc_, path, &error);
    } else if (PdfWriter::canWrite(*report_)) {
        // Page by page from the packed pages; the writer fills in the page count.
        PdfWriter writer;
        if (writer.open(path, doc_.title, doc_.pageSizeMm, &error)) {
            for (int p = 0; p < packed_->count(); ++p)
                writer.addPage(packed_->page(p));
            written = writer.finish(&error);
        }
    } else {
        written = writePdf(report_->layout(setup_), path, &error);
    }
    if (written)
        return true;
    prompter_.warn(QStringLiteral(u"PDFファイルに保存できませんでした。\n%1\n%2").arg(path, error));
    return false;
}

bool TReportPreview::findNext(const QString &text)
{
    if (text.isEmpty())
        return false;
    // Goes on behind the last hit, or from the first item of the shown page when there is none.
    auto hit = search(text, hit_ ? *hit_ : Document::Hit{page_, -1});
    if (!hit && hit_)
        hit = search(text, {0, -1});  // wrap round to the first page
    if (!hit) {
        prompter_.inform(QStringLiteral(u"「%1」は見つかりません。").arg(text));
        return false;
    }
    hit_ = hit;
    if (page_ != hit->page) {
        // Set directly, because setCurrentPage() would drop the hit just stored and showPage()
        // could not mark it.
        page_ = hit->page;
        updateControls();
    }
    showPage();
    return true;
}

// Exports the data and not the pages: the master rows are copied into a model with the field names
// as headers, then handed to the exporter. The source, model and exporter refer to one another in
// that order, so they are declared so that each outlives its user.
bool TReportPreview::exportSheet()
{
    const std::shared_ptr<const DataSource> rows = report_ ? report_->masterRows() : nullptr;
    QStandardItemModel source;
    if (rows) {
        const QStringList fields = rows->fields();
        source.setColumnCount(static_cast<int>(fields.size()));
        source.setHorizontalHeaderLabels(fields);
        for (int r = 0; r < rows->rowCount(); ++r) {
            QList<QStandardItem *> items;
            for (int c = 0; c < fields.size(); ++c) {
                auto *item = new QStandardItem;
                // Stores the value itself and not its text, so numbers and dates keep their type
                // in the model.
                item->setData(rows->value(r, c), Qt::DisplayRole);
                items << item;
            }
            source.appendRow(items);
        }
    }
    GridModel model;
    model.setSourceModel(&source);
    GridExport exporter(model, prompter_);
    exporter.setWorkingFolder(exportFolder_);
    exporter.settings.sheetName = doc_.title;
    if (openSheet_)
        exporter.setOpener(openSheet_);
    ExportProgressWindow progress(this);
    const bool ok = exporter.copyExcel(progress);
    // Stored whether or not the export succeeded.
    sheetPath_ = exporter.sheetPath();
    return ok;
}

void showPreview(const Report &report, Prompter &prompter, QWidget *parent, const QString &exportFolder)
{
    TReportPreview preview(report, prompter, parent);
    preview.setExportFolder(exportFolder);
    // Layout problems are reported before the window opens. exec() then blocks until it closes, so
    // the caller's report stays alive for as long as the preview uses it.
    if (!preview.document().problems.isEmpty())
        prompter.warn(preview.document().problems.join(u'\n'));
    preview.exec();
}

}  // namespace soramiru::report
