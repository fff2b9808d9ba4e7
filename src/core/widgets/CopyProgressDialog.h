#pragma once

#include "core/platform/Folders.h"

#include <QProgressDialog>

class QWidget;

namespace soramiru {

// Shows a folder copy's progress in front of the window that asked for it and
// asks there before a file is overwritten.
class CopyProgressDialog final : public CopyObserver {
public:
    explicit CopyProgressDialog(QWidget *parent);

    void step(qint64 done, qint64 total, const QString &status = {}) override;
    OverwriteAnswer askOverwrite(const QString &file) override;
    bool cancelled() const override;

    QProgressDialog &dialog() { return dialog_; }

private:
    QProgressDialog dialog_;
};

}  // namespace soramiru
