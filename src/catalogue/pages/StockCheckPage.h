#pragma once
// The "蔵書点検" page of the book window: reset, the handheld scanner's
// file, the scan at the shelf with its tone, the lists and their output.
// The work is StockCheck's.

#include "catalogue/stock/StockCheck.h"

#include <QWidget>

#include <functional>

class QButtonGroup;
class QLabel;
class QProgressBar;
class QPushButton;

namespace soramiru {
class TLibEdit;
class TLibXGrid;
}  // namespace soramiru

namespace soramiru::catalogue {

class BookPageHost;

class StockCheckPage : public QWidget {
    Q_OBJECT
public:
    StockCheckPage(BookPageHost &host, QWidget *parent = nullptr);

    StockCheck &check() { return stock_; }
    // Selects a list as a click does (-1 clears).
    void chooseItem(int item);
    // The tone of a scan at the shelf: one for a confirmed book, two otherwise.
    void setScanSound(std::function<void(bool accepted)> sound) { scanSound_ = std::move(sound); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showList();
    void loadFile();
    void scan();

    BookPageHost &host_;
    StockCheck stock_;
    std::function<void(bool)> scanSound_;
    QButtonGroup *items_ = nullptr;
    TLibEdit *scanEdit_ = nullptr;
    QLabel *answer_ = nullptr, *count_ = nullptr;
    QPushButton *resetButton_ = nullptr;
    QProgressBar *progress_ = nullptr;
    TLibXGrid *grid_ = nullptr;
};

}  // namespace soramiru::catalogue
