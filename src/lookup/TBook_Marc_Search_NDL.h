#pragma once
// "書名検索（国立国会図書館）": the NDL title search window. Thin: NdlTitleSearch decides.
// Created once at start; the pick list shows the last search until the next.

#include "core/ui/Prompter.h"
#include "lookup/NdlTitleSearch.h"

#include <QDialog>
#include <QUrl>

#include <functional>

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace soramiru {

class TBook_Marc_Search_NDL : public QDialog {
    Q_OBJECT
public:
    // Errors of the buttons are told through prompter; the window stays.
    TBook_Marc_Search_NDL(NdlTitleSearch &logic, Prompter &prompter, QWidget *parent = nullptr);

    int execFor(BookRecord &record);
    // How "書誌の詳細" opens a page; the desktop's default browser unless replaced.
    void setUrlOpener(std::function<void(const QUrl &)> opener) { openUrl_ = std::move(opener); }

    QLineEdit *titleEdit() const { return title_; }
    QLineEdit *creatorEdit() const { return creator_; }
    QLineEdit *publisherEdit() const { return publisher_; }
    QTableWidget *grid() const { return grid_; }
    QPushButton *searchButton() const { return search_; }

    void Button1Click();  // 検索実行
    void Button2Click();  // データ取得
    void Button3Click();  // 書誌の詳細

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void showRows();

    NdlTitleSearch &logic_;
    Prompter &prompter_;
    BookRecord *record_ = nullptr;
    std::function<void(const QUrl &)> openUrl_;
    QLineEdit *title_;
    QLineEdit *creator_;
    QLineEdit *publisher_;
    QPushButton *search_;
    QTableWidget *grid_;
};

}  // namespace soramiru
