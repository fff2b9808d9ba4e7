#pragma once
// The quick registration window (図書の簡易登録) the desk opens for a scanned
// book number that is not in the catalogue.

#include "catalogue/QuickBookForm.h"
#include "core/widgets/RunContext.h"

#include <QDialog>
#include <QHash>

class QButtonGroup;
class QComboBox;
class QLineEdit;

namespace soramiru {
class TLibEdit;
}
class QPushButton;

namespace soramiru {

class TFBook2 : public QDialog {
    Q_OBJECT
public:
    TFBook2(RunContext &run, qint64 bookId, QWidget *parent = nullptr);
    ~TFBook2() override;

    catalogue::QuickBookForm &form() { return form_; }
    TLibEdit *edit(const QString &field) const { return edits_.value(field.toLower()); }
    QPushButton *okButton() const { return ok_; }
    QPushButton *cancelButton() const { return cancel_; }
    QButtonGroup *sources() const { return sources_; }

    // OK writes the row; a taken number keeps the window open.
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    TLibEdit *addEdit(const QString &field, const QString &caption);
    void refresh();

    RunContext &run_;
    catalogue::QuickBookForm form_;
    QHash<QString, TLibEdit *> edits_;
    QPushButton *ok_ = nullptr, *cancel_ = nullptr;
    QButtonGroup *sources_ = nullptr;
    bool activated_ = false;
    bool loading_ = false;
};

// Opens the window modally for one number; true when the book was registered.
bool quickRegisterBook(QWidget *parent, RunContext &run, qint64 bookId);

}  // namespace soramiru
