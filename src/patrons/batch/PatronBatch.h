#pragma once
// The batch tools of the patron registry: labels and cards, the class list of
// barcodes, and deletion by a range of operational numbers. Each opens a modal
// window and returns when it closes.

class QWidget;

namespace soramiru {

class TDM;
class Prompter;

// TFName_wk3 "バーコード印刷": label sheets and patron cards.
void openPatronLabels(QWidget *parent, TDM &dm, Prompter &prompter);
// TFNAME_WK4 "範囲の指定": the class list of barcodes.
void openClassList(QWidget *parent, TDM &dm, Prompter &prompter);
// TFName_wk2 "利用者の削除": deletion by range.
void openPatronDeletion(QWidget *parent, TDM &dm, Prompter &prompter);

}  // namespace soramiru
