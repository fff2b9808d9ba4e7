#pragma once
// The condition dialog of the title / author / publisher search.

#include "search/BookSearch.h"

#include <QDialog>

#include <optional>

class QLineEdit;
class QPushButton;

namespace soramiru::search {

class TkensakuJyoken : public QDialog {
    Q_OBJECT
public:
    explicit TkensakuJyoken(QWidget *parent = nullptr);
    Conditions conditions() const;
    // Shows the dialog modally; nothing when it was cancelled.
    static std::optional<Conditions> ask(QWidget *parent);

    QLineEdit *title = nullptr;
    QLineEdit *author = nullptr;
    QLineEdit *publisher = nullptr;
    QPushButton *run = nullptr;
    QPushButton *cancel = nullptr;
};

}  // namespace soramiru::search
