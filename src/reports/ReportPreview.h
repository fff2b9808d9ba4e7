#pragma once
// The preview window: the only way a report reaches a printer. Shows the laid-out
// pages with zoom and page navigation; prints (printer dialog, page set-up),
// saves as PDF, and finds text.

#include "reports/Document.h"
#include "reports/Report.h"

#include <QDialog>
#include <QPrinter>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSpinBox;

namespace soramiru {
class Prompter;
}

namespace soramiru::report {

class Report;

class TReportPreview : public QDialog {
    Q_OBJECT
public:
    // Lays the report out; page set-up lays it out again on the chosen paper.
    // The report must outlive the window.
    TReportPreview(const Report &report, Prompter &prompter, QWidget *parent = nullptr);
    // A document laid out elsewhere.
    TReportPreview(Document doc, Prompter &prompter, QWidget *parent = nullptr);
    ~TReportPreview() override;

    const Document &document() const { return doc_; }
    int currentPage() const { return page_; }  // 0-based
    void setCurrentPage(int page);
    // 1.0 shows the paper at its real size on a 96 dpi screen.
    double zoom() const { return zoom_; }
    void setZoom(double zoom);
    void fitWidth();
    void fitPage();

    void print();
    void pageSetup();
    // Asks for a file name, then saves.
    void saveAsPdf();
    bool savePdf(const QString &path);
    // Goes to the next text containing `text`; tells the user when there is none.
    bool findNext(const QString &text);

    // "エクセル出力": the report's data rows through the grid export, into a
    // sheet file beside the work file of the export folder, then opened.
    // False when there were no rows, or after a failure or a cancel (told).
    bool exportSheet();
    // Where the export's work file goes (the run's export folder).
    void setExportFolder(const QString &folder) { exportFolder_ = folder; }
    // Opens the finished sheet; the desktop's program unless replaced.
    void setSheetOpener(std::function<bool(const QString &file)> opener) { openSheet_ = std::move(opener); }
    // The sheet file of the last export, empty before one.
    QString sheetPath() const { return sheetPath_; }

    // Reports of at least this many data rows keep their pages packed (see
    // PackedPages): a 100,000-book ledger then holds a few kilobytes a page.
    static int packedFromRows();
    static void setPackedFromRows(int rows);
    bool keepsPagesPacked() const { return packed_ != nullptr; }

    // Whether a printer is installed; tests replace it.
    void setPrinterCheck(std::function<bool()> check) { hasPrinter_ = std::move(check); }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void build();
    void relayout(const PageSetup &page);
    void layOut(const PageSetup &page);
    // Packed pages: unpacks the page into doc_, packing the one shown before.
    void ensureUnpacked(int page);
    std::optional<Document::Hit> search(const QString &text, Document::Hit after) const;
    void showPage();
    void updateControls();

    const Report *report_ = nullptr;
    Prompter &prompter_;
    Document doc_;
    std::unique_ptr<PackedPages> packed_;
    int unpacked_ = -1;
    PageSetup setup_;
    QPrinter printer_{QPrinter::HighResolution};
    std::function<bool()> hasPrinter_;
    QString exportFolder_;
    std::function<bool(const QString &)> openSheet_;
    QString sheetPath_;
    int page_ = 0;
    double zoom_ = 1.0;
    std::optional<Document::Hit> hit_;

    QScrollArea *scroll_ = nullptr;
    QLabel *view_ = nullptr;
    QSpinBox *pageBox_ = nullptr;
    QLabel *pageCountLabel_ = nullptr;
    QComboBox *zoomBox_ = nullptr;
    QLineEdit *findEdit_ = nullptr;
};

// Lays the report out and shows it in the preview (modal). Problems met while
// laying out (a missing picture ...) are told first.
void showPreview(const Report &report, Prompter &prompter, QWidget *parent = nullptr,
                 const QString &exportFolder = {});

}  // namespace soramiru::report
