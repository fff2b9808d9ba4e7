#pragma once
// An editable grid model over one table of a Database: rows are written when
// the user leaves them (or asks to post), text is cut to the field's CP932
// size, and a refused row stays in editing with the engine's message.

#include "core/db/Database.h"

#include <QSqlRecord>
#include <QSqlTableModel>

#include <functional>

namespace soramiru {

class EditableTableModel : public QSqlTableModel {
    Q_OBJECT
public:
    EditableTableModel(Database &db, const QString &table, QObject *parent = nullptr);

    // Reloads the rows in key order.
    bool reload();
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    // Writes the pending row; the engine's message when it was refused.
    QString post();
    bool hasPendingRow() const { return isDirty(); }
    // The row's primary key as the engine holds it, before any edit of the
    // row (a rule can tell a changed key from a new row's).
    QSqlRecord storedKey(int row) const { return primaryValues(row); }
    int appendRow();
    // A rule run on each row about to be written; it may change the row and
    // answers a message to refuse it.
    void setBeforePost(std::function<QString(EditableTableModel &, int row)> rule) { beforePost_ = std::move(rule); }

    // The field's value for a text typed into a cell; null when it does not fit the type.
    static QVariant valueFor(const FieldInfo &field, const QString &typed, bool *ok);

Q_SIGNALS:
    // A typed text that is no value of its field was refused (setData answered false).
    void conversionRefused(const QModelIndex &index, const QString &typed, const QString &message);

private:
    Database &db_;
    QString table_;
    std::function<QString(EditableTableModel &, int)> beforePost_;
};

}  // namespace soramiru
