#pragma once
// "新年度更新処理(2)": the new operational numbers typed into a grid or read
// from a CSV file, then applied to every patron at once.

#include "core/startup/TDM.h"
#include "core/ui/Prompter.h"

#include <QAbstractTableModel>
#include <QDialog>

class QPushButton;
class QTableView;

namespace soramiru {

// The patrons in operational-number order; only 新運用番号 is editable and a
// typed value is written at once.
class NewNumberModel : public QAbstractTableModel {
    Q_OBJECT
public:
    NewNumberModel(Database &db, Prompter &prompter, QObject *parent = nullptr);
    void reload();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Row {
        QString id, number, name, next;
    };
    Database &db_;
    Prompter &prompter_;
    std::vector<Row> rows_;
};

class Tkoushin2 : public QDialog {
    Q_OBJECT
public:
    Tkoushin2(TDM &dm, Prompter &prompter, QWidget *parent = nullptr);

    QTableView *grid() const { return grid_; }
    NewNumberModel *model() const { return model_; }
    QPushButton *runButton() const { return run_; }
    // The buttons' work without their file dialogs.
    void csvOut(const QString &file);
    void csvIn(const QString &file);
    // "実　行".
    void Button1Click();

private:
    QString askFile(bool save);

    TDM &dm_;
    Prompter &prompter_;
    NewNumberModel *model_;
    QTableView *grid_;
    QPushButton *run_;
};

namespace circulation {
// Adds Seito_NO2 to a name table of an older layout.
void ensureNewNumberField(Database &db);
}  // namespace circulation

}  // namespace soramiru
