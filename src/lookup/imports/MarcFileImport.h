#pragma once
// Adding books to the catalogue from the tab-separated MARC text delivered
// with purchased books (one book per line, no header).
//
// A fault that stops the import (a date that does not exist, a price, ISBN or
// class that is not one, a line too long or with a character Shift-JIS lacks)
// undoes the whole file: under automatic numbering a half-imported file could
// not be read again without numbering its first books twice. Lines passed over
// (no number, a number already in use) are listed when the import ends.

#include "core/Progress.h"
#include "core/db/Database.h"
#include "core/ui/Prompter.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace soramiru::imports {

enum class MarcKind { Nissyoren, Opl };
enum class MarcNumbering { FromStart, FromFile };

// A row of a code table as the default lists show it.
struct CodeChoice {
    qint64 id = 0;
    QString name;
    QString caption() const { return QStringLiteral("%1 %2").arg(id).arg(name); }
};
// The rows of HKN, ZAIGEN or UKEIRE in code order.
std::vector<CodeChoice> codeChoices(Database &db, const QString &table);

struct MarcImportOptions {
    MarcKind kind = MarcKind::Nissyoren;
    MarcNumbering numbering = MarcNumbering::FromFile;
    QString startNumber;  // as typed; empty counts as 0
    // The code chosen under デフォルトの指定 (null: none).
    QVariant defaultHkn, defaultZaigen, defaultUkeire;
    QDate today = QDate::currentDate();
};

struct MarcImportResult {
    int added = 0;
    QList<int> withoutNumber;  // lines whose number was not above 0
    QList<int> numberInUse;    // lines whose number the catalogue already held
    QList<int> notStored;      // lines the engine refused
    bool stopped = false;      // a fault or a cancel undid the file
    bool cancelled = false;
};

inline constexpr int kMarcMaxLineBytes = 3000;
inline constexpr int kMarcFields = 70;

class MarcFileImport {
public:
    MarcFileImport(Database &db, Prompter &prompter) : db_(db), prompter_(prompter) {}

    // The start number offered on activation: one above the highest book number.
    qint64 suggestedStart();

    // Imports the file and tells the outcome through the prompter.
    MarcImportResult run(const QString &file, const MarcImportOptions &options, Progress *progress = nullptr);

private:
    Database &db_;
    Prompter &prompter_;
};

}  // namespace soramiru::imports
