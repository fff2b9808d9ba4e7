#pragma once
// The progress strip of the import windows: a bar and "中止". While an import
// runs the window keeps answering, so the operator can stop it by key or click.

#include "core/Progress.h"

#include <QWidget>

class QProgressBar;
class QPushButton;

namespace soramiru::imports {

class ImportProgress final : public QWidget, public Progress {
    Q_OBJECT
public:
    explicit ImportProgress(QWidget *parent);

    // One import (its file's reading and its books) is one run of the strip.
    void start();
    void finish();
    void step(qint64 done, qint64 total, const QString &status = {}) override;
    bool cancelled() const override { return cancelled_; }

    bool running() const { return running_; }
    void cancel() { cancelled_ = true; }
    QProgressBar *bar() const { return bar_; }
    QPushButton *cancelButton() const { return cancel_; }

private:
    QProgressBar *bar_;
    QPushButton *cancel_;
    bool cancelled_ = false;
    bool running_ = false;
};

}  // namespace soramiru::imports
