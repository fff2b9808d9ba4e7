#pragma once
// The organisation-name window: no close box; it closes only once a name is
// given. Its input is bound to the name as head.meisyou will hold it.

#include <QDialog>

namespace soramiru {

class TLibEdit;

class TSetUphoujinmei : public QDialog {
    Q_OBJECT
public:
    explicit TSetUphoujinmei(QWidget *parent = nullptr);
    TLibEdit *nameEdit() const { return edit_; }
    // The name as typed, as the field takes it: trailing blanks dropped, cut
    // to the field's size.
    QString typedName() const { return name_; }

    void done(int result) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void tryAccept();
    TLibEdit *edit_;
    QString name_;
    bool accepted_ = false;
};

}  // namespace soramiru
