#pragma once
// The "一括図書削除" page of the book window: a list chosen, its rows marked
// on this workstation, the marked books deleted. The work is BulkDeletion's.

#include "catalogue/stock/BulkDeletion.h"

#include <QWidget>

class QButtonGroup;
class QLabel;
class QPushButton;

namespace soramiru {
class TLibXGrid;
}

namespace soramiru::catalogue {

class BookPageHost;

class BulkDeletionPage : public QWidget {
    Q_OBJECT
public:
    BulkDeletionPage(BookPageHost &host, QWidget *parent = nullptr);

    BulkDeletion &deletion() { return deletion_; }
    // Selects a list as a click does (-1 clears).
    void chooseItem(int item);
    // Toggles the deletion mark of a listed row.
    void toggleMark(int row);

private:
    void showList();

    BookPageHost &host_;
    BulkDeletion deletion_;
    QButtonGroup *items_ = nullptr;
    QLabel *count_ = nullptr;
    QPushButton *run_ = nullptr;
    TLibXGrid *grid_ = nullptr;
};

}  // namespace soramiru::catalogue
