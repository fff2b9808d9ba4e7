/*
 * Brings the settings database and the data database to the layouts described in the schema
 * namespace, asking and telling the user through the Prompter. The settings step works on its own
 * database; the two data steps share one, and the later one picks up what the earlier one left, so
 * their order matters. Old tables are rebuilt by copying them through a work table, and ISBN
 * values are converted afterwards, row by row, because only the rebuilt column is wide enough. The
 * data steps catch database errors themselves, while those of the settings step reach the caller.
 */
#include "core/schema/MakeTable.h"

#include "core/books/BookStore.h"

#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/TableKeys.h"
#include "core/db/TableOps.h"
#include "core/db/Transaction.h"
#include "core/loans/ReadingRecord.h"
#include "core/schema/Schema.h"
#include "core/schema/TableCopy.h"
#include "core/startup/PasswordHash.h"
#include "core/startup/PgPassFile.h"
#include "core/startup/SignIn.h"

#include <QDir>

#include <functional>

namespace soramiru {
namespace {

// Shared name of the work table. The first data step renames the old table to it and copies out of
// it; the later conversions create the new layout under it and let it replace the old table.
// Either way it is dropped beforehand, since a leftover would stand in the way of the rename or
// the create.
const QString kWork = QStringLiteral("WTBL");

// Names the row by its BOOK_ID, for kashibo too, where several rows can carry the same one.
QString rowFailedMessage(const QVariant &bookId)
{
    return QStringLiteral("【") + bookId.toString()
           + QStringLiteral("】  この図書は正常に変換できませんでしたので、登録コードをメモして、あとで確認してください。");
}

// The name must belong to def, which the assertion checks in debug builds only; a field new to the
// program therefore goes into the layout before it is asked for here.
FieldDef fieldOf(const TableDef &def, const QString &name)
{
    const FieldDef *f = def.field(name);
    Q_ASSERT(f);
    return *f;
}

// Matches without regard to case, so Book_ID and BOOK_ID mean the same index. The end of the loop
// is declared unreachable, so callers may pass only names that stand in the layout.
const IndexDef &indexOf(const TableDef &def, const QString &name)
{
    for (const auto &index : def.indexes)
        if (index.name.compare(name, Qt::CaseInsensitive) == 0)
            return index;
    Q_UNREACHABLE();
}

// The list carries names only; type and size come from the current layout. A field that is already
// there is left alone even when its size differs, since widening is the work of the table
// rebuilds.
void addFieldsIfMissing(Database &db, const TableDef &def, std::initializer_list<const char16_t *> names)
{
    for (const char16_t *n : names) {
        const QString name = QString::fromUtf16(n);
        if (!tables::hasField(db, def.name, name))
            tables::addField(db, def.name, fieldOf(def, name));
    }
}

// The columns the index covers must exist by now, which is why missing fields are added before the
// indexes on them.
void addIndexIfMissing(Database &db, const TableDef &def, const QString &index)
{
    if (!tables::hasIndex(db, def.name, index))
        tables::addIndex(db, def.name, indexOf(def, index));
}

// Applies the old-size ISBN rules to one column; answers the keys of rows that failed.
QVariantList convertIsbnColumn(Database &db, const QString &table, const QString &keyField, const QString &isbnField,
                               const std::function<std::optional<QString>(const QString &)> &rule)
{
    // Takes only the rows whose update the database refused. A row for which rule answers nullopt
    // keeps its value and is not reported.
    QVariantList failed;
    const QString t = db.dialect().tableName(table);
    // kashibo has no key: the engine's row identity tells its rows apart.
    const QString rowId = db.kind() == EngineKind::SQLite ? QStringLiteral("rowid") : QStringLiteral("ctid");
    Query rows(db, QStringLiteral("SELECT %1 AS rid, %2 AS k, %3 AS v FROM %4").arg(rowId, keyField, isbnField, t));
    rows.exec();
    struct Change { QVariant rid, key; QString value; };
    // All changes are gathered before the first update, so the table is not rewritten under the
    // running SELECT. PostgreSQL gives a row a new ctid when it is updated, so each one is read
    // beforehand and used once.
    std::vector<Change> changes;
    while (rows.next()) {
        if (const auto converted = rule(rows.text(QStringLiteral("v"))))
            changes.push_back({rows.value(QStringLiteral("rid")), rows.value(QStringLiteral("k")), *converted});
    }
    // Finds the row by its identity rather than by keyField, because rows of kashibo that share a
    // BOOK_ID must each get their own value. The key is read only to name a failed row.
    Query update(db, QStringLiteral("UPDATE %1 SET %2 = :PM1 WHERE %3 = :PM2").arg(t, isbnField, rowId));
    for (const auto &c : changes) {
        // Each row has its own transaction inside the caller's, so that a refused row is noted and
        // the loop goes on to the next.
        Transaction row(db);
        try {
            update.bind(QStringLiteral("PM1"), c.value).bind(QStringLiteral("PM2"), c.rid).exec();
            row.commit();
        } catch (const DbError &) {
            failed << c.key;
        }
    }
    return failed;
}

}  // namespace

// The date is passed in so that a caller can fix it; it is used only for the defaults of an
// unnamed settings row.
MakeTable::MakeTable(Prompter &prompter, QDate today) : prompter_(prompter), today_(today) {}

const QString &MakeTable::conversionQuestion()
{
    static const QString text =
        QStringLiteral("データの変換作業を行いますので、この処理を実行する前にこのソフトを一旦終了してデータのバックアップコピーを取ってから実行してください。\n"
                       "この処理を実行しますか？");
    return text;
}

const QString &MakeTable::passwordNotMovedMessage()
{
    static const QString text = QStringLiteral("設定に残っているサーバーのパスワードをパスワードファイルに移せませんでした。"
                                               "パスワードは設定に残したままです。\n%1");
    return text;
}

const QString &MakeTable::conversionDone()
{
    static const QString text = QStringLiteral("正常にデータ変換が出来ました。");
    return text;
}

// January to March belong to the year before: 31 March 2024 gives 2023, 1 April 2024 gives 2024.
int MakeTable::schoolYear(QDate date)
{
    return date.month() <= 3 ? date.year() - 1 : date.year();
}

// The width of the old column picks the rule, and the value must then have exactly the expected
// length, so an empty one stays as it is. Only the length is checked, not whether the characters
// are digits. With width 8, 12345678 becomes 978412345678; with width 9, 412345678 becomes the
// same.
std::optional<QString> MakeTable::convertOldIsbn(const QString &value, int oldSize)
{
    switch (oldSize) {
    case 8: {
        const QString v = QStringLiteral("9784") + value;
        return v.size() == 12 ? std::optional(v) : std::nullopt;
    }
    case 9:
        if (value.size() == 9)
            return QStringLiteral("978") + value;
        return std::nullopt;
    // The last character is cut off: 4123456789 becomes 9784123456789, of which the first twelve
    // characters, 978412345678, are kept.
    case 10:
        if (value.size() == 10)
            return QString(QStringLiteral("978") + value).left(12);
        return std::nullopt;
    // Reached, for example, with the current width of 15, when a narrow syomei column alone made
    // the conversion due. The values then stay as they are.
    default:
        return std::nullopt;
    }
}

void MakeTable::settingsStep(Database &settings)
{
    // head must exist before it is read below. In a new database it comes out with every current
    // field but no row.
    for (const auto &def : schema::settingsTables())
        tables::createIfMissing(settings, def);

    // Everything up to the commit stands or falls together, so a failure cannot leave the rebuilt
    // head under its temporary name.
    Transaction t(settings);
    bool hasRow = false;
    // A row with an empty meisyou counts as not yet set up, so it gets the defaults again at each
    // start until it is named. The flag is taken before any change and decides about the sign-in
    // code at the end as well.
    bool named = false;
    {
        // The block ends this query before head is altered or dropped; SQLite refuses to drop a
        // table that a statement is still reading.
        Query current(settings, QStringLiteral("SELECT meisyou FROM head"));
        current.exec();
        hasRow = current.next();
        named = hasRow && !current.text(QStringLiteral("meisyou")).isEmpty();
    }
    if (!named) {
        // The keys serve both as field names and as placeholder names, so one map feeds the insert
        // as well as the UPDATE, where PM1 turns into "PM1 = :PM1".
        QVariantMap defaults{
            {QStringLiteral("PM1"), 5},
            {QStringLiteral("nendo"), schoolYear(today_)},
            {QStringLiteral("date1"), today_},
            {QStringLiteral("date2"), today_},
            {QStringLiteral("kashisuu"), 5},
            {QStringLiteral("UserName"), QStringLiteral("Admin")},
            {QStringLiteral("portNo"), 12005},
            {QStringLiteral("DataBaseName"), QStringLiteral("Book")},
        };
        if (!hasRow) {
            tables::insertRecord(settings, QStringLiteral("head"), defaults);
        } else {
            QStringList sets;
            for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
                sets << QStringLiteral("%1 = :%1").arg(it.key());
            // There is no WHERE because head has no key and is treated as a table of one row.
            settings.execScript(QStringLiteral("UPDATE head SET ") + sets.join(u", "), defaults);
        }
    }

    const TableDef &head = schema::head();
    addFieldsIfMissing(settings, head, {u"PM6", u"PM7", u"PM8", u"PM9", u"PM10"});
    addFieldsIfMissing(settings, head, {u"PathName3", u"PathName4"});
    // A meisyou of width 30 marks an old head; the current width is 100. The new layout is filled
    // under a temporary name and takes the old name once copyDrop has cleared it.
    if (tables::fieldSize(settings, QStringLiteral("head"), QStringLiteral("meisyou")) == 30) {
        const QString temp = QStringLiteral("Head$$");
        tables::drop(settings, temp);
        tables::create(settings, head.renamed(temp));
        const auto result = tablecopy::copyDrop(settings, QStringLiteral("head"), temp);
        tables::rename(settings, temp, QStringLiteral("head"));
        reportKeptSource(result.keptAs, static_cast<int>(result.dropped.size()));
    }
    // Catches what the lists above do not name, such as PassHash, which the next UPDATE writes to.
    for (const auto &f : head.fields)
        if (!tables::hasField(settings, head.name, f.name))
            tables::addField(settings, head.name, f);
    // The default sign-in code is kept as its hash from the start, never in clear.
    if (!named)
        settings.execScript(QStringLiteral("UPDATE head SET PassHash = :PM1, PM5 = NULL"),
                            {{QStringLiteral("PM1"), passwordhash::make(SignIn::defaultCode())}});
    t.commit();
    // Comes after the commit because a written file cannot be rolled back together with the
    // database.
    moveServerPasswordOut(settings);
}

// Files the password under the host, port, database and user of the same row. Once UserPW is
// cleared, later starts end at the check for an empty password.
void MakeTable::moveServerPasswordOut(Database &settings)
{
    Query row(settings, QStringLiteral("SELECT HostName, portNo, DataBaseName, UserName, UserPW FROM head"));
    row.exec();
    if (!row.next())
        return;
    const QString password = row.text(QStringLiteral("UserPW"));
    if (password.isEmpty())
        return;
    // Cleared only once the password file holds it: a failed write must not lose the password.
    if (!pgpass::store(row.text(QStringLiteral("HostName")), static_cast<int>(row.integer(QStringLiteral("portNo"))),
                       row.text(QStringLiteral("DataBaseName")), row.text(QStringLiteral("UserName")), password)) {
        prompter_.warn(passwordNotMovedMessage().arg(QDir::toNativeSeparators(pgpass::path())));
        return;
    }
    settings.exec(QStringLiteral("UPDATE head SET UserPW = NULL"));
}

// Recognises an old layout by the declared widths of its columns, not by the data in them. When
// BOOK exists, oldIsbnSize is filled in even if the answer is false; when it does not, the
// variable keeps the caller's value.
bool MakeTable::conversionDue(Database &data, int *oldIsbnSize)
{
    const QString book = QStringLiteral("BOOK");
    if (!tables::exists(data, book))
        return false;
    const int isbnSize = tables::fieldSize(data, book, QStringLiteral("ISBN"));
    if (oldIsbnSize)
        *oldIsbnSize = isbnSize;
    // An ISBN width of 10 does not make the conversion due by itself, but it does reach
    // convertOldIsbn when one of the syomei columns still has width 30.
    return isbnSize == 8 || isbnSize == 9 || tables::fieldSize(data, book, QStringLiteral("syomei2")) == 30
           || tables::fieldSize(data, book, QStringLiteral("syomei1")) == 30;
}

// Also called in the middle of a conversion, where the table just renamed away is missing and is
// made afresh in the current layout.
void MakeTable::createDataTables(Database &data)
{
    Transaction t(data);
    for (const auto &def : schema::dataTables())
        tables::createIfMissing(data, def);
    const bool newRecord = ReadingRecord::createIfMissing(data);
    // Committed before the loans are taken in, so that a failure there cannot cost the new tables.
    t.commit();
    // The version that brings the reading record takes in this year's loans;
    // a register without its row key gets them when the key is added.
    if (newRecord && tables::hasField(data, QStringLiteral("kashibo"), QStringLiteral("LOAN_ID")))
        takeInRegister(data);
}

void MakeTable::takeInRegister(Database &data)
{
    // Both callers have committed their own work by now, so an error here undoes only the taking
    // in of the loans, not the new tables or the new row key.
    try {
        Transaction t(data);
        ReadingRecord(data).takeInRegister();
        t.commit();
    } catch (const DbError &) {
        // A register the record cannot read stays as it is; the start goes on.
    }
}

void MakeTable::createAndConvertDataTables(Database &data)
{
    // A try of its own: if the tables cannot be made there is nothing to convert, and the step
    // ends without a message. After it, both tables of the loop below exist.
    try {
        createDataTables(data);
    } catch (const DbError &) {
        return;
    }
    try {
        int oldSize = 0;
        if (!conversionDue(data, &oldSize))
            return;
        // No and Cancel count alike. The layout then stays old, so the next step finds the
        // conversion still due and asks again.
        if (prompter_.ask(conversionQuestion(), AskButtons::YesNoCancel, Tone::Warning) != Answer::Yes)
            return;
        // The width is captured now, because the rebuilt BOOK no longer shows it.
        const auto rule = [oldSize](const QString &v) { return convertOldIsbn(v, oldSize); };
        // One transaction: a failure part-way leaves the old tables as they were.
        Transaction t(data);
        QStringList kept;
        int dropped = 0;
        for (const QString &table : {QStringLiteral("BOOK"), QStringLiteral("kashibo")}) {
            // The old table moves aside under the work name, createDataTables makes an empty one
            // under the freed name, and copyDrop fills that from the old rows.
            tables::drop(data, kWork);
            tables::rename(data, table, kWork);
            createDataTables(data);
            const auto result = tablecopy::copyDrop(data, kWork, table);
            if (!result.keptAs.isEmpty()) {
                kept << result.keptAs;
                dropped += static_cast<int>(result.dropped.size());
            }
            const bool isBook = table == u"BOOK";
            // Runs on the new table because the old column could not hold the result: twelve
            // digits do not fit a width of 8 or 9, while the current one has 15.
            const auto failed = convertIsbnColumn(data, table, QStringLiteral("BOOK_ID"),
                                                  isBook ? QStringLiteral("ISBN") : QStringLiteral("ISBN_ID"), rule);
            for (const auto &id : failed)
                prompter_.warn(rowFailedMessage(id));
        }
        t.commit();
        for (const auto &name : kept)
            reportKeptSource(name, dropped);
        prompter_.inform(conversionDone());
    } catch (const DbError &) {
        // A failing step never stops the start; the transaction has undone it.
    }
}

void MakeTable::upgradeDataTables(Database &data)
{
    try {
        // The step before makes BOOK when it is missing, so its absence means that step failed and
        // there is nothing to upgrade.
        if (!tables::exists(data, QStringLiteral("BOOK")))
            return;
        const TableDef &kashibo = schema::kashibo();
        const TableDef &book = schema::book();
        addIndexIfMissing(data, kashibo, QStringLiteral("Book_ID"));
        addIndexIfMissing(data, kashibo, QStringLiteral("Name_ID"));
        if (!tables::hasField(data, kashibo.name, QStringLiteral("ISBN_ID"))) {
            tables::addField(data, kashibo.name, fieldOf(kashibo, QStringLiteral("ISBN_ID")));
            addIndexIfMissing(data, kashibo, QStringLiteral("ISBN_ID"));
        }

        // The inner try keeps trouble with the fields of BOOK from ending the whole step: the user
        // is warned and the conversion below still gets its turn.
        try {
            addFieldsIfMissing(data, book, {u"key1", u"key2", u"ISBN"});
            for (const QString &index : {QStringLiteral("key1"), QStringLiteral("key2"), QStringLiteral("ISBN")})
                addIndexIfMissing(data, book, index);
            addFieldsIfMissing(data, book, {u"yobi1_ID", u"yobi2_ID", u"yobi3_ID", u"yobi4_ID", u"yobi5_ID"});
            addFieldsIfMissing(data, book, {u"haiki_date", u"sakujoF", u"URL"});
        } catch (const DbError &) {
            prompter_.warn(QStringLiteral("問題が発生しました。"));
        }

        // After a refusal nothing below runs, neither the row key nor the missing fields nor the
        // Reg rows.
        if (!secondConversion(data))
            return;
        convertKashiboIsbnOfSize9(data);
        addLoanKey(data);

        addFieldsIfMissing(data, schema::name(), {u"Seito_NO2", u"PostNo", u"Adress", u"Tel", u"syozoku_ID"});
        addFieldsIfMissing(data, schema::yoyaku(), {u"ISBN_ID", u"yoyakuDTime", u"Memo"});
        ensureRegRows(data);
        addMissingFields(data);
        makeKeysNotNull(data);
        // Once a start rather than at every opening of the book window: no
        // book keeps an empty discard or no-lending flag.
        BookStore(data).tidy();
    } catch (const DbError &) {
        // Any other failure ends the step; the start goes on.
    }
}

// True also stands for a layout that is not due, one whose widths cannot be read, and a conversion
// that failed with a warning; only a refusal holds back the rest.
bool MakeTable::secondConversion(Database &data)
{
    int oldSize = 0;
    try {
        if (!conversionDue(data, &oldSize))
            return true;
    } catch (const DbError &) {
        return true;
    }
    if (prompter_.ask(conversionQuestion(), AskButtons::YesNoCancel, Tone::Warning) != Answer::Yes)
        return false;
    try {
        Transaction t(data);
        tables::drop(data, kWork);
        // This layout has no sakujoF; addMissingFields puts the field back later in the same step.
        tables::create(data, schema::bookWithoutSakujo(kWork));
        const auto result = tablecopy::copyReplace(data, QStringLiteral("BOOK"), kWork);
        const auto failed = convertIsbnColumn(data, QStringLiteral("BOOK"), QStringLiteral("BOOK_ID"), QStringLiteral("ISBN"),
                                              [oldSize](const QString &v) { return convertOldIsbn(v, oldSize); });
        t.commit();
        reportKeptSource(result.keptAs, static_cast<int>(result.dropped.size()));
        for (const auto &id : failed)
            prompter_.warn(rowFailedMessage(id));
        // With failed rows the message of success is withheld, as each of them has just been named
        // in a warning.
        if (failed.isEmpty())
            prompter_.inform(conversionDone());
    } catch (const DbError &) {
        prompter_.warn(QStringLiteral("問題が発生しました。"));
    }
    return true;
}

void MakeTable::convertKashiboIsbnOfSize9(Database &data)
{
    try {
        // The current width is 15, so a register that has been rebuilt once ends here at later
        // starts.
        if (tables::fieldSize(data, QStringLiteral("kashibo"), QStringLiteral("ISBN_ID")) != 9)
            return;
        Transaction t(data);
        tables::drop(data, kWork);
        tables::create(data, schema::kashibo().renamed(kWork));
        const auto result = tablecopy::copyReplace(data, QStringLiteral("kashibo"), kWork);
        const auto failed = convertIsbnColumn(data, QStringLiteral("kashibo"), QStringLiteral("BOOK_ID"),
                                              QStringLiteral("ISBN_ID"), [](const QString &v) -> std::optional<QString> {
                                                  const QString c = QStringLiteral("9784") + v;
                                                  return c.size() == 12 ? std::optional(c) : std::nullopt;
                                              });
        t.commit();
        reportKeptSource(result.keptAs, static_cast<int>(result.dropped.size()));
        for (const auto &id : failed)
            prompter_.warn(rowFailedMessage(id));
    } catch (const DbError &) {
        prompter_.warn(QStringLiteral("問題が発生しました。"));
    }
}

void MakeTable::addLoanKey(Database &data)
{
    if (tables::hasField(data, QStringLiteral("kashibo"), QStringLiteral("LOAN_ID")))
        return;
    try {
        Transaction t(data);
        if (data.kind() == EngineKind::SQLite) {
            // SQLite numbers rows by a key only when the table is made with
            // it: the register is copied into the current layout.
            tables::drop(data, kWork);
            tables::create(data, schema::kashibo().renamed(kWork));
            const auto result = tablecopy::copyReplace(data, QStringLiteral("kashibo"), kWork);
            reportKeptSource(result.keptAs, static_cast<int>(result.dropped.size()));
        } else {
            // The identity column numbers the rows there are as it is added.
            tables::addField(data, QStringLiteral("kashibo"), fieldOf(schema::kashibo(), QStringLiteral("LOAN_ID")));
            // An identity column is not a key by itself. It can become one now because every row
            // has received its number.
            data.exec(QStringLiteral("ALTER TABLE kashibo ADD PRIMARY KEY (LOAN_ID)"));
        }
        t.commit();
        takeInRegister(data);
    } catch (const DbError &) {
        prompter_.warn(QStringLiteral("問題が発生しました。"));
    }
}

void MakeTable::ensureRegRows(Database &data)
{
    Transaction t(data);
    Query find(data, QStringLiteral("SELECT COUNT(*) FROM Reg WHERE ID = :PM1"));
    Query add(data, QStringLiteral("INSERT INTO Reg (ID) VALUES (:PM1)"));
    // Remembered because the counter needs moving only after an insert. With rows 1 to 10 in place
    // the next number becomes 11; without the move PostgreSQL could hand out one that is already
    // taken.
    bool added = false;
    for (int id = 1; id <= 10; ++id) {
        if (find.bind(QStringLiteral("PM1"), id).scalar().toInt() > 0)
            continue;
        add.bind(QStringLiteral("PM1"), id).exec();
        added = true;
    }
    // Rows written with their number leave PostgreSQL's counter behind.
    if (added && data.kind() == EngineKind::PostgreSQL)
        data.exec(QStringLiteral("SELECT setval(pg_get_serial_sequence('reg', 'id'), (SELECT MAX(id) FROM reg))"));
    t.commit();
}

void MakeTable::addMissingFields(Database &data)
{
    // Whatever a layout of any age lacks of the current one.
    for (const auto &def : schema::dataTables()) {
        // Fields come before indexes, since an index may cover a field that was missing until now.
        for (const auto &f : def.fields)
            if (!tables::hasField(data, def.name, f.name))
                tables::addField(data, def.name, f);
        for (const auto &index : def.indexes)
            addIndexIfMissing(data, def, index.name);
    }
}

void MakeTable::makeKeysNotNull(Database &data)
{
    // Tables made before their key columns said NOT NULL (an old SQLite layout
    // let a key other than the row number hold NULL; a PostgreSQL key never
    // could). A keyless row empty in every column is what a blank file line
    // left and goes; one that carries anything moves to a table of its own,
    // where the librarian sees it; the rest move into the current layout.
    for (const auto &def : schema::dataTables()) {
        if (def.primaryKey.isEmpty() || !tables::exists(data, def.name))
            continue;
        QStringList missingKey;
        QStringList keyNames;
        bool open = false;
        // One column that accepts NULL is enough to rebuild a table with a compound key. A table
        // for which no key columns are found is passed over.
        for (const tables::KeyColumn &k : tables::primaryKey(data, def.name)) {
            missingKey << k.name + QStringLiteral(" IS NULL");
            keyNames << k.name;
            open = open || k.acceptsNull;
        }
        if (!open)
            continue;
        // Each table has its own try and transaction, so a failure leaves that table as it was and
        // the loop goes on.
        try {
            Transaction t(data);
            const QString table = data.dialect().tableName(def.name);
            // For yoyaku this gives (Book_ID IS NULL OR yoyaku_No IS NULL), so half a key counts
            // as none. The brackets are needed because AND binds tighter than OR in the DELETE
            // below.
            const QString keyless = u'(' + missingKey.join(QStringLiteral(" OR ")) + u')';
            // The old table's own fields, kept whole: no key, so nothing refuses the rows.
            TableDef keptDef{QString(), {}, {}, {}};
            QStringList columns;
            QStringList empty;
            for (const FieldInfo &f : data.fields(def.name)) {
                keptDef.fields.push_back({f.name, f.type, f.size});
                columns << f.name;
                // NULL and empty text both count as empty. A stored 0 does not, since its cast
                // gives the text 0, so such a row is kept.
                empty << QStringLiteral("COALESCE(CAST(%1 AS TEXT), '') = ''").arg(f.name);
            }
            data.exec(QStringLiteral("DELETE FROM %1 WHERE %2 AND %3").arg(table, keyless, empty.join(QStringLiteral(" AND "))));
            // Counted after the blank rows are gone, so the number told to the user covers only
            // rows that carry something.
            const int moved =
                Query(data, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, keyless)).scalar().toInt();
            if (moved > 0) {
                keptDef.name = tablecopy::keptName(data, def.name);
                tables::create(data, keptDef);
                // The columns are named on both sides, so each value lands in its own field
                // whatever the order in the tables.
                data.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 WHERE %4")
                              .arg(data.dialect().tableName(keptDef.name), columns.join(u", "), table, keyless));
                // Must happen before the copy, because the NOT NULL key of the new layout would
                // refuse these rows.
                data.exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, keyless));
            }
            tables::drop(data, kWork);
            tables::create(data, def.renamed(kWork));
            const auto result = tablecopy::copyReplace(data, def.name, kWork);
            t.commit();
            if (moved > 0)
                prompter_.warn(keylessRowsKeptMessage().arg(def.name, keyNames.join(u'、')).arg(moved).arg(keptDef.name));
            reportKeptSource(result.keptAs, static_cast<int>(result.dropped.size()));
        } catch (const DbError &) {
            prompter_.warn(QStringLiteral("問題が発生しました。"));
        }
    }
}

const QString &MakeTable::keylessRowsKeptMessage()
{
    static const QString text = QStringLiteral("表 %1 のキー（%2）が空の %3 件のデータを、表 %4 に移しました。");
    return text;
}

// An empty keptAs means that no table was left behind, so callers can pass on a copy's result
// without checking it first.
void MakeTable::reportKeptSource(const QString &keptAs, int dropped)
{
    if (keptAs.isEmpty())
        return;
    prompter_.warn(QStringLiteral("変換できなかった %1 件のデータを表 %2 に残しました。").arg(dropped).arg(keptAs));
}

}  // namespace soramiru
