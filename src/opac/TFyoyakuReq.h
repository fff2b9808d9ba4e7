#pragma once
// 予約リクエスト: the requests sent from the pupils' page, to accept as a
// reservation or to decline. The behaviour is RequestDesk's.

#include "opac/RequestDesk.h"

#include <QDialog>

class QPushButton;
class QTableWidget;
class QLabel;

namespace soramiru {

class TFyoyakuReq : public QDialog {
    Q_OBJECT
public:
    TFyoyakuReq(Database &data, Prompter &prompter, QWidget *parent = nullptr);

    opac::RequestDesk &desk() { return desk_; }

private:
    void fill();

    Prompter &prompter_;
    opac::RequestDesk desk_;
    QTableWidget *list_;
    QLabel *count_;
    QPushButton *accept_, *decline_;
};

namespace opac {
// "TFyoyakuReq" in the main menu.
void registerRequestWindow();
}  // namespace opac

}  // namespace soramiru
