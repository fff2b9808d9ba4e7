#pragma once
// What the patron registry does besides editing cells: the fixed-number
// rule, the patron CSV file, removing blank rows, and the tidy-up on close.

#include "core/db/Database.h"
#include "core/tables/ImportResult.h"
#include "core/tables/TableImport.h"
#include "core/ui/Prompter.h"

#include <QString>

#include <optional>

namespace soramiru::patrons {

// A fixed number as stored: its integer value written with six digits;
// nullopt when the text is no whole number.
std::optional<QString> fixedNumber(const QString &typed);
// The conversion error of a fixed number that is no whole number.
QString fixedNumberError(const QString &typed);

// Why a registered patron's fixed number may not change from `from` to `to`:
// their loans and reservations name them by it (a change would leave them
// with nobody). Empty when nothing refers to `from`, or nothing changes.
QString fixedNumberChangeRefusal(Database &data, const QString &from, const QString &to);

QString defaultCsvName();
// The four columns of every patron by fixed number, under the header
// 固定番号,生徒番号,性別,氏名; asks before replacing a file. True when written.
bool exportCsv(Database &data, const QString &file, Prompter &prompter);
// Updates the patrons the file names by fixed number and appends the others;
// then every fixed number is written with six digits.
qint64 importCsv(Database &data, const QString &file, Prompter &prompter);
// The same reading with its review: a refused line is left out and listed
// instead of stopping the file; a dry run writes nothing.
tableio::ImportResult reviewCsv(Database &data, const QString &file, bool dryRun);
// The line check of a patron file: the fixed number as stored, or refused.
tableio::NumberedLineCheck fixedNumberCheck();
// The columns of a patron file: by the names of its header (the captions
// 固定番号/利用者番号, 運用番号/生徒番号, 性別, 氏名/名前, or the field names),
// or, when the header names none of them, the first four by position. Only
// those four are ever read: the count on loan is the desk's, the rest is not
// edited here. A header naming columns but not the fixed number is refused.
tableio::ColumnPlan patronColumns(const QStringList &header);
// The reading options of a patron file: its columns and its line check.
tableio::ReadOptions csvOptions();
// Every fixed number written with six digits (one that would clash keeps its own).
void rewriteFixedNumbers(Database &data, Prompter &prompter);

QString blankRowsQuestion();
// After asking, deletes the patrons without an operational number.
bool deleteBlankRows(Database &data, Prompter &prompter);

// A missing count of books on loan becomes 0.
void normaliseOnClose(Database &data);

}  // namespace soramiru::patrons
