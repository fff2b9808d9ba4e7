#pragma once
// The sign-in dialog: a four-digit code typed masked.

#include <QDialog>

class QLineEdit;

namespace soramiru {

class TPW : public QDialog {
    Q_OBJECT
public:
    explicit TPW(QWidget *parent = nullptr);
    QLineEdit *codeEdit() const { return edit_; }
    QString code() const;

private:
    QLineEdit *edit_;
};

}  // namespace soramiru
