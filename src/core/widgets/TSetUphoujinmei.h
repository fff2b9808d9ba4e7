#pragma once
// The organisation-name window: no close box; it closes only once a name is given.

#include <QDialog>

class QLineEdit;

namespace soramiru {

class TSetUphoujinmei : public QDialog {
    Q_OBJECT
public:
    explicit TSetUphoujinmei(QWidget *parent = nullptr);
    QLineEdit *nameEdit() const { return edit_; }
    // The text as typed.
    QString typedName() const;

    void done(int result) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void tryAccept();
    QLineEdit *edit_;
    bool accepted_ = false;
};

}  // namespace soramiru
