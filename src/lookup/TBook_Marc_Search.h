#pragma once
// "書名検索(日書連)": the MARC title search window. Thin: MarcTitleSearch decides.
// Created once at start; inputs and hits stay between openings.

#include "core/ui/Prompter.h"
#include "lookup/MarcTitleSearch.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace soramiru {

class TBook_Marc_Search : public QDialog {
    Q_OBJECT
public:
    // Errors of the buttons are told through prompter; the window stays.
    TBook_Marc_Search(MarcTitleSearch &logic, Prompter &prompter, QWidget *parent = nullptr);

    // Shows the window modally, maximised, on the given book.
    int execFor(BookRecord &record);

    QLineEdit *titleEdit() const { return title_; }
    QLineEdit *authorEdit() const { return author_; }
    QLineEdit *publisherEdit() const { return publisher_; }
    QTableWidget *grid() const { return grid_; }
    QPushButton *searchButton() const { return search_; }
    QPushButton *fetchButton() const { return fetch_; }

    void Button1Click();  // 検索実行
    void Button2Click();  // データ取得

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showHits();

    MarcTitleSearch &logic_;
    Prompter &prompter_;
    BookRecord *record_ = nullptr;
    QLineEdit *title_;
    QLineEdit *author_;
    QLineEdit *publisher_;
    QPushButton *search_;
    QPushButton *fetch_;
    QTableWidget *grid_;
};

}  // namespace soramiru
