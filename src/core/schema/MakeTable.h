#pragma once
// Creating the tables, converting layouts written by older versions, and
// adding what later versions added. Run by the start-up in three steps.

#include "core/db/Database.h"
#include "core/ui/Prompter.h"

#include <QDate>
#include <QString>

#include <optional>

namespace soramiru {

class MakeTable {
public:
    explicit MakeTable(Prompter &prompter, QDate today = QDate::currentDate());

    // Step 1, on the settings database: creates the missing settings tables,
    // fills the defaults of an unnamed settings row, adds fields of later
    // versions, and moves a server password kept in clear to the password file.
    void settingsStep(Database &settings);
    // Step 2, on the data database: creates the missing tables and converts an
    // old BOOK/kashibo layout after asking. Never throws.
    void createAndConvertDataTables(Database &data);
    // Step 3: adds every missing field and index, converts what step 2 left,
    // and makes the Reg rows 1 to 10. Never throws.
    void upgradeDataTables(Database &data);

    // The school year (held as the year of its April) that a date falls in.
    static int schoolYear(QDate date);
    // The ISBN of an old layout as twelve digits, or nullopt when the value stays.
    static std::optional<QString> convertOldIsbn(const QString &value, int oldSize);

    static const QString &conversionQuestion();
    static const QString &conversionDone();
    // Said when an old settings row's server password could not go to the
    // password file; %1 is the file.
    static const QString &passwordNotMovedMessage();
    // Said at the upgrade for rows of an old table whose key was empty:
    // %1 the table, %2 its key fields, %3 how many, %4 the table that holds them now.
    static const QString &keylessRowsKeptMessage();

private:
    // Older versions kept the server password in head.UserPW; it belongs in
    // libpq's password file, readable by its owner alone.
    void moveServerPasswordOut(Database &settings);
    bool conversionDue(Database &data, int *oldIsbnSize);
    void createDataTables(Database &data);
    // Returns false when the user declined (the rest of the upgrade waits for the next start).
    bool secondConversion(Database &data);
    void convertKashiboIsbnOfSize9(Database &data);
    void makeKeysNotNull(Database &data);
    void addMissingFields(Database &data);
    void ensureRegRows(Database &data);
    // The register's row key, for registers made before it existed.
    void addLoanKey(Database &data);
    // Every loan of the register into the reading record (idempotent).
    void takeInRegister(Database &data);
    void reportKeptSource(const QString &keptAs, int dropped);

    Prompter &prompter_;
    QDate today_;
};

}  // namespace soramiru
