#pragma once
// The book being registered, as the lookups see it. The registration window
// and the quick registration window provide it over their current BOOK row;
// the lookups only read fields, write fields and put the row into editing.
// Nothing here posts the row: the window saves it with the rest of the record.

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace soramiru {

class BookRecord {
public:
    virtual ~BookRecord() = default;

    // Field names are those of BOOK, matched without regard to case.
    virtual QVariant value(const QString &field) const = 0;
    // Text arrives already in the CP932 repertoire; the implementation cuts it
    // to the field's size as the data layer does, and converts digit texts
    // for number fields (kakaku).
    virtual void setValue(const QString &field, const QVariant &value) = 0;
    // Puts the row into editing (insert or edit state) if it is not already.
    virtual void edit() = 0;

    // Empty and missing are the same.
    virtual bool isEmpty(const QString &field) const
    {
        const QVariant v = value(field);
        return v.isNull() || v.toString().isEmpty();
    }
    QString text(const QString &field) const { return value(field).toString(); }
};

// A record held in memory, for tests and for callers without a table.
// Text fields are cut to their BOOK size in CP932 bytes, as a stored row would be.
class MemoryBookRecord final : public BookRecord {
public:
    QVariant value(const QString &field) const override;
    void setValue(const QString &field, const QVariant &value) override;
    void edit() override { editing_ = true; }

    bool editing() const { return editing_; }
    // Every field that was ever set, by its name in BOOK's spelling.
    const QVariantMap &values() const { return values_; }

private:
    QVariantMap values_;
    bool editing_ = false;
};

}  // namespace soramiru
