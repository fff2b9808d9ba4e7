#pragma once
// Table layouts as data: the one description from which both engines create
// tables, and against which old layouts are compared.

#include <QString>
#include <QStringList>

#include <vector>

namespace soramiru {

enum class FieldType { Integer, SmallInt, Float, Money, Boolean, Date, Timestamp, Memo, AutoInc, Text };

struct FieldDef {
    QString name;
    FieldType type = FieldType::Text;
    int size = 0;  // bytes of CP932, for Text only
};

struct IndexDef {
    QString name;         // logical name, unique within its table
    QStringList fields;
    bool unique = false;
};

struct TableDef {
    QString name;
    std::vector<FieldDef> fields;
    QStringList primaryKey;
    std::vector<IndexDef> indexes;

    const FieldDef *field(const QString &fieldName) const
    {
        for (const auto &f : fields)
            if (f.name.compare(fieldName, Qt::CaseInsensitive) == 0)
                return &f;
        return nullptr;
    }
    TableDef renamed(const QString &newName) const
    {
        TableDef copy = *this;
        copy.name = newName;
        return copy;
    }
};

inline FieldDef textField(const QString &name, int size) { return {name, FieldType::Text, size}; }
inline FieldDef field(const QString &name, FieldType type) { return {name, type, 0}; }

}  // namespace soramiru
