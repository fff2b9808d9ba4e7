/*
 * Declares the dialog's widgets and the reservation rows behind its list.
 */
#pragma once
// 貸出予約: reserving one copy for a patron, opened from the book search.

#include "circulation/Reservations.h"
#include "core/ui/Prompter.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace soramiru {

class TFyoyaku : public QDialog {
    Q_OBJECT
public:
    TFyoyaku(Database &data, Prompter &prompter, qint64 bookId, QWidget *parent = nullptr);

    QLineEdit *codeEdit() const { return code_; }
    QLineEdit *nameDisplay() const { return name_; }
    QTableWidget *list() const { return list_; }
    QPushButton *cancelReservationButton() const { return cancel_; }

private:
    void enterCode();
    void fill();

    // Held by reference and not owned; the database and the prompter must outlive the dialog.
    Database &data_;
    Prompter &prompter_;
    circulation::Reservations reservations_;
    qint64 bookId_;
    QString isbn_;
    // Same order as the rows of list_.
    std::vector<circulation::Reservation> rows_;
    // These pointers have no initial value; the constructor must set each one before anything
    // reads it.
    QLineEdit *code_, *name_, *seito_;
    QTableWidget *list_;
    QPushButton *cancel_;
};

}  // namespace soramiru
