#pragma once
// The desk's small dialogs: the confirmation window (Tkakunin), the borrower
// chooser (TFhenkyaku2) and the reservation list (TFgyoumu1_W2).

#include "circulation/Desk.h"
#include "circulation/Reservations.h"
#include "core/ui/Prompter.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QComboBox;

namespace soramiru::report {
class ReportPresenter;
}

namespace soramiru::circulation {

// 貸出確認: a large message on a colour; "y" or the button closes it.
// The memo cells of a reservation list take Japanese text: their editor
// opens the input method (hiragana), unlike the code fields around them.
void memoColumnInHiragana(QTableWidget *table, int column);

class Tkakunin : public QDialog {
    Q_OBJECT
public:
    Tkakunin(const QString &text, const QColor &background, QWidget *parent = nullptr);
    QLabel *message() const { return message_; }
    QLineEdit *keyInput() const { return key_; }

private:
    QLabel *message_;
    QLineEdit *key_;
};

// 貸出者リスト: who has a copy of the title scanned by its ISBN.
class TFhenkyaku2 : public QDialog {
    Q_OBJECT
public:
    TFhenkyaku2(const std::vector<Borrower> &borrowers, QWidget *parent = nullptr);
    QTableWidget *list() const { return list_; }
    // The book number of the chosen row.
    std::optional<qint64> chosen() const;

private:
    std::vector<Borrower> borrowers_;
    QTableWidget *list_;
};

// 貸出予約一覧 of a copy and its title: lending mode asks whether to lend
// regardless of the queue; information mode only shows it. Memos are edited here.
class TFgyoumu1_W2 : public QDialog {
    Q_OBJECT
public:
    TFgyoumu1_W2(Database &data, Prompter &prompter, qint64 bookId, const QString &isbn, bool lendingMode,
                 report::ReportPresenter *reports = nullptr, QWidget *parent = nullptr);
    QTableWidget *list() const { return list_; }
    QPushButton *lendButton() const { return lend_; }
    QPushButton *closeButton() const { return close_; }

private:
    void fill();
    Database &data_;
    Prompter &prompter_;
    qint64 bookId_;
    QString isbn_;
    QString title_;
    std::vector<Reservation> rows_;
    QTableWidget *list_;
    QPushButton *lend_;
    QPushButton *close_;
};

// Fills a read-only table with rows of texts.
void fillTable(QTableWidget *table, const std::vector<QStringList> &rows);

}  // namespace soramiru::circulation
