#pragma once
// The small window "データ出力中" in front of the window whose list is being
// exported: a status line, a bar and "キャンセル".

#include "controls/grid/GridExport.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace soramiru {

class ExportProgressWindow final : public QDialog, public Progress {
    Q_OBJECT
public:
    explicit ExportProgressWindow(QWidget *caller);

    void begin() override;
    void step(qint64 done, qint64 total, const QString &status = {}) override;
    bool cancelled() const override { return cancelled_; }
    void end() override;

    QLabel *statusLabel() const { return status_; }
    QProgressBar *bar() const { return bar_; }
    QPushButton *cancelButton() const { return cancel_; }

protected:
    void reject() override;
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *status_;
    QProgressBar *bar_;
    QPushButton *cancel_;
    bool cancelled_ = false;
};

}  // namespace soramiru
