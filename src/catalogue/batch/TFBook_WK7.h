#pragma once
// Setting the storage location of books by scanning their labels: the chosen
// location stays for every scan until another is chosen.

#include "catalogue/batch/BookBatch.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace soramiru {

struct RunContext;

namespace batch {
class FlashLabel;
}

class TFBook_WK7 : public QDialog {
    Q_OBJECT
public:
    // location: the code chosen when the window was last open in this run.
    TFBook_WK7(RunContext &run, const QString &location = {}, QWidget *parent = nullptr);
    ~TFBook_WK7() override;

    // Enter in the number input.
    void scan();
    QString location() const;

    QComboBox *placeList() const { return places_; }
    QLineEdit *locationEdit() const { return location_; }
    QLineEdit *numberEdit() const { return number_; }
    QLabel *statusLabel() const;
    QPushButton *closeButton() const { return close_; }

private:
    void showPlaceOf(const QString &code);

    RunContext &run_;
    batch::BookScanner scanner_;
    QComboBox *places_ = nullptr;
    QLineEdit *location_ = nullptr;
    QLineEdit *number_ = nullptr;
    batch::FlashLabel *status_ = nullptr;
    QPushButton *close_ = nullptr;
};

}  // namespace soramiru
