#pragma once
// The book batch windows and their registration under their class names, for
// the book window's "補助作業" page to open through WindowRegistry.

#include <QLabel>
#include <QString>
#include <QTimer>

class QBoxLayout;
class QDialog;
class QLineEdit;
class QPushButton;

namespace soramiru {

// The discard panel of TFBook_WK6 opens under its class name and under
// kDiscardWindow; the no-lending panel under kNoLendingWindow.
inline const QString kDiscardWindow = QStringLiteral("TFBook_WK6:haiki");
inline const QString kNoLendingWindow = QStringLiteral("TFBook_WK6:kintai");

// Registers "TFBook_WK6" (and its two panel names), "TFBook_WK7",
// "TFBook_wk4" and "TFBOOK_DEL". Once per run; later calls do nothing.
void registerBatchWindows();

namespace batch {

class FlashLabel;

// The number input of the scan-and-set windows: what a barcode reader types.
QLineEdit *scanEdit(const QString &caption, QWidget *parent);

// Ends a scan window's layout: the answer label, then "閉じる" at the right
// (never pressed by Enter, which belongs to the scan), the window's size fixed.
struct ScanFooter {
    FlashLabel *status = nullptr;
    QPushButton *close = nullptr;
};
ScanFooter addScanFooter(QDialog *dialog, QBoxLayout *layout);

// The answer to a scan, shown large for a second and then cleared; a newer
// answer replaces it at once, so a fast reader is never kept waiting.
class FlashLabel : public QLabel {
    Q_OBJECT
public:
    explicit FlashLabel(QWidget *parent = nullptr);
    void flash(const QString &text, int ms = 1000);

private:
    QTimer timer_;
};

}  // namespace batch
}  // namespace soramiru
