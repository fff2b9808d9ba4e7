#pragma once
// The new school year without widgets: deleting the leaving pupils by their
// operational numbers, entering, importing and applying the new numbers.

#include "core/db/Database.h"
#include "core/loans/ReadingRecord.h"
#include "core/ui/Prompter.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace soramiru::circulation {

struct LeaverDeletion {
    qint64 loans = 0;
    qint64 patrons = 0;
    qint64 reservations = 0;
    qint64 readingLines = 0;  // the removed pupils' reading record
};

// Why a range of operational numbers cannot be used, or nullopt.
std::optional<QString> leaverRangeError(const QString &from, const QString &to);

// The returned loans, the patrons who hold no book and the reservations of
// the range, in one transaction; the removed pupils' reading record goes
// with them unless the school keeps it. Throws AppError for a bad range
// (nothing done) and DbError when a statement fails (everything rolled back).
LeaverDeletion deleteLeavers(Database &db, const QString &from, const QString &to, const ReadingPolicy &reading = {});
QString leaverDeletionReport(const LeaverDeletion &done);

// The new number typed for a patron (empty clears it); a message when it
// does not fit (nothing written), else an empty text.
QString setNewNumber(Database &db, const QString &nameId, const QString &newNumber);

// Every patron with a new number takes it and the new number is emptied; one
// transaction. Answers how many patrons changed.
qint64 applyNewNumbers(Database &db);

// Splits a line of the new-number file: commas and unquoted spaces separate
// values, double quotes only group (spaces inside stay), commas left inside
// a value are dropped.
QStringList splitNewNumberLine(const QString &line);

struct NewNumberImport {
    qint64 set = 0;          // patrons given a new number
    qint64 unknown = 0;      // lines whose number matches no patron
    QString error;           // the file was refused; nothing changed
};

// Reads the file (CP932 or UTF-8) and sets the new numbers in one
// transaction; a line that cannot be used refuses the whole file.
NewNumberImport importNewNumbers(Database &db, const QString &file);
QString newNumberImportReport(const NewNumberImport &result);

// Writes the current and new numbers in operational-number order (header
// line of the field names), asking before replacing a file; false when
// declined or failed (the failure already told).
bool exportNewNumbers(Database &db, const QString &file, Prompter &prompter);

}  // namespace soramiru::circulation
