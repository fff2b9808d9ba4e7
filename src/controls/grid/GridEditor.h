#pragma once
// A grid editor over one table: a navigator (first, prior, next, last,
// insert, delete, edit, post, cancel, refresh), cells edited as text, Enter
// moving through the cells row by row, and a row written when it is left; a
// refused row stays in editing with the engine's message.

#include "core/db/Database.h"
#include "controls/grid/EditableTableModel.h"
#include "core/ui/Prompter.h"

#include <QHash>
#include <QPersistentModelIndex>
#include <QWidget>

class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QTableView;

namespace soramiru {

class GridEditor : public QWidget {
    Q_OBJECT
public:
    GridEditor(Database &db, const QString &table, Prompter &prompter, QWidget *parent = nullptr);

    EditableTableModel *model() const { return model_; }
    QTableView *grid() const { return grid_; }
    QPushButton *navigatorButton(const QString &name) const;
    QHBoxLayout *toolbar() const { return toolbar_; }

    // Shows only these fields, in this order, with these titles.
    void setColumns(const QStringList &fields, const QStringList &titles);
    // Whether typing into the field's cells uses the input method (on for
    // names, off for numbers and codes); fields not named keep the default.
    void setInputMethod(const QString &field, bool on);
    // Sorts by the field and reloads (a pending row is written first).
    bool sortBy(const QString &field);
    void setNavigatorEnabled(bool on);
    // Writes the row in editing; false (with the message shown) when refused.
    bool postPending();
    void reload();
    void enterPressed();

private:
    void buildNavigator();
    void moveTo(int row, int column);
    void rowChanged(const QModelIndex &current, const QModelIndex &previous);
    void afterNavigation();
    // Visible columns in Enter order, as model columns.
    QList<int> columnOrder() const;
    void prepareEditor(QLineEdit *edit, const QModelIndex &index) const;
    // A typed text that is no value of its field: the message, and the cell stays in editing.
    void conversionRefused(const QModelIndex &index, const QString &typed, const QString &message);

    Prompter &prompter_;
    EditableTableModel *model_;
    QTableView *grid_;
    QHBoxLayout *toolbar_;
    QList<QPushButton *> navigator_;
    QStringList columns_;
    QHash<QString, bool> inputMethods_;  // by field name in lower case
    QPersistentModelIndex refusedAt_;
    bool refused_ = false;
    bool warning_ = false;
    bool busy_ = false;
};

}  // namespace soramiru
