#pragma once
// The "一覧表" page of the book window: the catalogue under the list filter,
// read in pages; the row chosen is the book on screen, and the book on
// screen is the row shown. BookListModel reads the rows; the filter and the
// current book are the form's.

#include <QWidget>

#include <optional>

class QButtonGroup;
class QComboBox;
class QFrame;
class QLabel;

namespace soramiru {
class BookListModel;
class FrozenColumns;
class TLibEdit;
class TLibXGrid;
}  // namespace soramiru

namespace soramiru::catalogue {

class BookPageHost;

// The spine-label colour of a code typed as text (the panel colour for none).
void paintSwatch(QFrame *swatch, const QString &text, int highest);

class BookListPage : public QWidget {
    Q_OBJECT
public:
    BookListPage(BookPageHost &host, QWidget *parent = nullptr);

    // Rebuilds the filter from the inputs and applies it.
    void applyFilter();
    // Toggles kintaiF or haikiF of a listed book (a double-click on its column).
    void toggleFlag(int row, const QString &field);
    // Puts the current row on the book on screen (while the page is shown).
    void syncToCurrent();
    // Books were added or removed past the book store (a table read, a
    // merge): the list and its counts are read again.
    void catalogueChanged();
    // The four code lists back at "(すべて)" (activation).
    void resetCodeLists();

Q_SIGNALS:
    // The number of books under the filter, for the bar.
    void countShown(qint64 count);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void chooseRow(int row);

    BookPageHost &host_;
    bool syncing_ = false;
    TLibXGrid *grid_ = nullptr;
    BookListModel *model_ = nullptr;
    QComboBox *choice_ = nullptr;
    QComboBox *codes_[4] = {};
    TLibEdit *prefix_ = nullptr, *colour_ = nullptr;
    QFrame *swatch_ = nullptr;
    QLabel *count_ = nullptr;
    QButtonGroup *editable_ = nullptr;
    TLibEdit *frozenEdit_ = nullptr;
    FrozenColumns *frozen_ = nullptr;
};

}  // namespace soramiru::catalogue
