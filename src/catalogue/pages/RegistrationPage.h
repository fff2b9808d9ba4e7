#pragma once
// The "図書登録" page of the book window: the mode buttons with their strips,
// the lookup choice, and the input panel of one book. It owns BookForm, the
// book on screen without widgets, which the bar and the list page share
// through the window.

#include "catalogue/BookForm.h"

#include <QHash>
#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QPlainTextEdit;
class QPushButton;

namespace soramiru {
class TLibEdit;
}

namespace soramiru::catalogue {

class BookPageHost;

class RegistrationPage : public QWidget {
    Q_OBJECT
public:
    RegistrationPage(BookPageHost &host, QWidget *parent = nullptr);
    ~RegistrationPage() override;

    BookForm &form() { return form_; }
    // Shows the book on screen and the state of its mode.
    void showRecord();
    // After activation: the lookup choice read from the settings.
    void showLookupChoice();
    // Correction, new and copy registration begin at the book number.
    void focusNumber();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TLibEdit *edit(const QString &field) const { return edits_.value(field.toLower()); }
    TLibEdit *addEdit(const QString &field, const QString &caption);
    QWidget *withHint(QWidget *input, const QString &hint);
    void fillCodeList(QComboBox *box, const QString &table, const QString &codeField, const QString &nameField);
    void fieldEdited(const QString &field, const QVariant &value);
    void showModeState();

    BookPageHost &host_;
    BookForm form_;
    bool loading_ = false;
    bool checkingNumber_ = false;
    QList<QPushButton *> modeButtons_;
    QList<QFrame *> strips_;
    QPushButton *saveButton_ = nullptr, *cancelButton_ = nullptr, *deleteButton_ = nullptr;
    QPushButton *titleSearchButton_ = nullptr, *urlButton_ = nullptr;
    QButtonGroup *choice_ = nullptr;
    QWidget *panel_ = nullptr;
    QHash<QString, TLibEdit *> edits_;
    QHash<QString, QComboBox *> codeLists_;
    QCheckBox *kintai_ = nullptr, *haiki_ = nullptr;
    QPlainTextEdit *memo_ = nullptr;
    QFrame *swatch_ = nullptr;
};

}  // namespace soramiru::catalogue
