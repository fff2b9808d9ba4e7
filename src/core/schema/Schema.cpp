/*
 * Describes the tables of both databases as data: fields with type and size, key and indexes.
 * Small helpers build the repeated parts, one function puts each larger layout together, and
 * accessors keep the result in a static that is built at the first call. The two lists gather
 * copies of these layouts, and the creating and upgrading code walks through them, so a field or
 * index added here reaches existing data tables at the next completed upgrade. A changed width
 * does not, since only the conversions rebuild a table.
 */
#include "core/schema/Schema.h"

#include <QHash>

#include "core/schema/AppConfig.h"

namespace soramiru::schema {
namespace {

using T = FieldType;

// Both ends are included: syomei from 1 to 3 gives syomei1, syomei2 and syomei3, and with the
// suffix _ID yobi gives yobi1_ID and so on. With from greater than to the list is empty. The size
// of 0 is the default for types that need none.
std::vector<FieldDef> numbered(const QString &prefix, int from, int to, FieldType type, int size = 0,
                               const QString &suffix = {})
{
    std::vector<FieldDef> out;
    for (int i = from; i <= to; ++i)
        out.push_back({prefix + QString::number(i) + suffix, type, size});
    return out;
}

// Appends the parts in the order they are passed, which becomes the order of the fields in the
// table. The fields are copied, so temporary lists can be passed in.
template <typename... Parts>
std::vector<FieldDef> join(Parts &&...parts)
{
    std::vector<FieldDef> out;
    (out.insert(out.end(), parts.begin(), parts.end()), ...);
    return out;
}

// A code and its text, both named after the table: NDC gets the fields NDC_ID and NDC, with NDC_ID
// as the key. Only the type of the code and the width of the text differ from table to table.
TableDef codeTable(const QString &table, FieldType codeType, int nameSize)
{
    return {table, {field(table + QStringLiteral("_ID"), codeType), textField(table, nameSize)},
            {table + QStringLiteral("_ID")}, {}};
}

// The widths matter to the conversion, which takes a syomei1 or syomei2 of width 30 or an ISBN of
// width 8 or 9 for an old layout. Giving a field here one of those widths would make every start
// ask for the conversion again. The upgrade also looks up key1, key2, ISBN and others by name, so
// renaming one here means changing it there too.
TableDef makeBook()
{
    return {QStringLiteral("BOOK"),
            join(std::vector<FieldDef>{
                     field(QStringLiteral("BOOK_ID"), T::Integer), field(QStringLiteral("tourokubi"), T::Date)},
                 numbered(QStringLiteral("syomei"), 1, 3, T::Text, 60),
                 numbered(QStringLiteral("cyosya"), 1, 4, T::Text, 30),
                 std::vector<FieldDef>{
                     textField(QStringLiteral("syuppansya"), 30), textField(QStringLiteral("syuppannen"), 14),
                     textField(QStringLiteral("ookisa"), 15), textField(QStringLiteral("pageSuu"), 10),
                     field(QStringLiteral("kakaku"), T::Money), textField(QStringLiteral("seikyu"), 14),
                     textField(QStringLiteral("biko"), 10), field(QStringLiteral("kenmei1"), T::Memo),
                     field(QStringLiteral("NDC_ID"), T::Float), field(QStringLiteral("HKN_ID"), T::Integer),
                     field(QStringLiteral("ZAIGEN_ID"), T::Integer), field(QStringLiteral("UKEIRE_ID"), T::Integer),
                     field(QStringLiteral("kashidashiF"), T::Boolean), field(QStringLiteral("yoyakuF"), T::Boolean),
                     field(QStringLiteral("kintaiF"), T::Boolean), field(QStringLiteral("heikaF"), T::Boolean),
                     field(QStringLiteral("tenkenF"), T::Boolean), field(QStringLiteral("haikiF"), T::Boolean),
                     textField(QStringLiteral("key1"), 30), textField(QStringLiteral("key2"), 30),
                     textField(QStringLiteral("ISBN"), 15)},
                 numbered(QStringLiteral("yobi"), 1, 5, T::Integer, 0, QStringLiteral("_ID")),
                 std::vector<FieldDef>{field(QStringLiteral("haiki_date"), T::Date), textField(QStringLiteral("URL"), 100),
                                       field(QStringLiteral("sakujoF"), T::Boolean)}),
            {QStringLiteral("BOOK_ID")},
            {{QStringLiteral("key1"), {QStringLiteral("key1")}},
             {QStringLiteral("key2"), {QStringLiteral("key2")}},
             {QStringLiteral("ISBN"), {QStringLiteral("ISBN")}}}};
}

// NAME_ID is text of width 6, and kashibo, yoyaku and yoyakuReq hold it in the same type and
// width; a change of width has to be made in all four.
TableDef makeName()
{
    return {QStringLiteral("name"),
            {textField(QStringLiteral("NAME_ID"), 6), textField(QStringLiteral("seito_No"), 5),
             field(QStringLiteral("sex"), T::SmallInt), textField(QStringLiteral("NAME"), 20),
             field(QStringLiteral("mihenkyakuSU"), T::SmallInt), textField(QStringLiteral("Seito_NO2"), 5),
             textField(QStringLiteral("PostNo"), 10), textField(QStringLiteral("Adress"), 40),
             textField(QStringLiteral("Tel"), 15), field(QStringLiteral("syozoku_ID"), T::Integer)},
            {QStringLiteral("NAME_ID")},
            {{QStringLiteral("seito_No"), {QStringLiteral("seito_No")}}}};
}

// Here kashidashiF is text of one character, while the field of the same name in BOOK is a
// Boolean, so conditions cannot be carried over from one table to the other. BOOK_ID is not
// unique, as a book has a row for each loan. The indexes Book_ID, Name_ID and ISBN_ID are asked
// for by name in the upgrade and must keep their names.
TableDef makeKashibo()
{
    return {QStringLiteral("kashibo"),
            {field(QStringLiteral("BOOK_ID"), T::Integer), textField(QStringLiteral("NAME_ID"), 6),
             field(QStringLiteral("henkyakuyotei"), T::Date), textField(QStringLiteral("kashidashiF"), 1),
             textField(QStringLiteral("seitoNo"), 5), field(QStringLiteral("kashidashibi"), T::Date),
             field(QStringLiteral("henkyakubi"), T::Date), textField(QStringLiteral("ISBN_ID"), 15),
             // The row's own key: the register editor names a row by it, and
             // a number once given is never given again.
             field(QStringLiteral("LOAN_ID"), T::AutoInc)},
            {QStringLiteral("LOAN_ID")},
            {{QStringLiteral("Book_ID"), {QStringLiteral("BOOK_ID")}},
             {QStringLiteral("Name_ID"), {QStringLiteral("NAME_ID")}},
             {QStringLiteral("ISBN_ID"), {QStringLiteral("ISBN_ID")}},
             {QStringLiteral("kashidashibi"), {QStringLiteral("kashidashibi")}},
             // The desk's open loans of a book and of a patron.
             {QStringLiteral("open_book"), {QStringLiteral("BOOK_ID"), QStringLiteral("kashidashiF")}},
             {QStringLiteral("open_name"), {QStringLiteral("NAME_ID"), QStringLiteral("kashidashiF")}},
             // The readjustment: each patron's stored numbers and the open
             // loans, read from the index alone instead of the whole register.
             {QStringLiteral("name_seito"), {QStringLiteral("NAME_ID"), QStringLiteral("seitoNo")}},
             {QStringLiteral("open_loans"),
              {QStringLiteral("kashidashiF"), QStringLiteral("BOOK_ID"), QStringLiteral("NAME_ID")}},
             // A book's last loan and whether it was lent since a day (the
             // weeding list of 蔵書の状況), from the index alone.
             {QStringLiteral("book_day"), {QStringLiteral("BOOK_ID"), QStringLiteral("kashidashibi")}}}};
}

// The key is made of two fields: yoyaku_No tells apart the rows of one Book_ID and may occur again
// under another. Both parts must be filled, and a row lacking either counts as keyless when old
// tables are rebuilt.
TableDef makeYoyaku()
{
    return {QStringLiteral("yoyaku"),
            {field(QStringLiteral("Book_ID"), T::Integer), field(QStringLiteral("yoyaku_No"), T::Integer),
             textField(QStringLiteral("Name_ID"), 6), textField(QStringLiteral("Seito_No"), 5),
             textField(QStringLiteral("Name"), 20), field(QStringLiteral("yoyakubi"), T::Date),
             textField(QStringLiteral("ISBN_ID"), 15), field(QStringLiteral("yoyakuDTime"), T::Timestamp),
             textField(QStringLiteral("Memo"), 40)},
            {QStringLiteral("Book_ID"), QStringLiteral("yoyaku_No")},
            // The queue of a title across its copies.
            {{QStringLiteral("ISBN_ID"), {QStringLiteral("ISBN_ID")}}}};
}

// The index named code begins with jyoutai, so it serves a search by state, or by state and code
// together; a search by code alone gets little help from it.
TableDef makeYoyakuReq()
{
    return {QStringLiteral("yoyakuReq"),
            {field(QStringLiteral("REQ_ID"), T::AutoInc), field(QStringLiteral("Book_ID"), T::Integer),
             // The card number as the pupil typed it, and the code it stands
             // for as the desk reads a card (a printed card's last six digits).
             textField(QStringLiteral("cardNo"), 13), textField(QStringLiteral("code"), 6),
             field(QStringLiteral("iraiDTime"), T::Timestamp),
             // 0 waiting, 1 accepted, 2 declined.
             field(QStringLiteral("jyoutai"), T::SmallInt), field(QStringLiteral("ketteiDTime"), T::Timestamp),
             // The patron the accepted request was reserved for.
             textField(QStringLiteral("Name_ID"), 6)},
            {QStringLiteral("REQ_ID")},
            {{QStringLiteral("code"), {QStringLiteral("jyoutai"), QStringLiteral("code")}}}};
}

// ID numbers itself, yet the upgrade writes rows 1 to 10 with their numbers given, and therefore
// has to move PostgreSQL's counter on afterwards.
TableDef makeReg()
{
    return {QStringLiteral("Reg"),
            join(std::vector<FieldDef>{field(QStringLiteral("ID"), T::AutoInc)},
                 numbered(QStringLiteral("A"), 1, 4, T::Text, 10), numbered(QStringLiteral("N"), 1, 4, T::Integer),
                 numbered(QStringLiteral("B"), 1, 4, T::Text, 100)),
            {QStringLiteral("ID")},
            {}};
}

// Listed among the data tables as well as the settings tables, so each database has a WK01 of its
// own.
TableDef makeWk01()
{
    return {QStringLiteral("WK01"), {field(QStringLiteral("BOOK_ID"), T::Integer), textField(QStringLiteral("syomei"), 30)},
            {QStringLiteral("BOOK_ID")}, {}};
}

// There is no key, because the settings code treats head as a table of one row and updates it
// without a condition. PM1 to PM5 and PM6 to PM10 stand apart in the field order. The width of
// meisyou has a second use: 30 marks an old table that the settings step rebuilds, so it must not
// be set back to that.
TableDef makeHead()
{
    return {QStringLiteral("head"),
            join(std::vector<FieldDef>{textField(QStringLiteral("meisyou"), 100), textField(QStringLiteral("daihyou"), 20),
                                       textField(QStringLiteral("PostNo"), 15), textField(QStringLiteral("jyusyo"), 100),
                                       textField(QStringLiteral("tel"), 15)},
                 numbered(QStringLiteral("PM"), 1, 5, T::Integer),
                 std::vector<FieldDef>{
                     field(QStringLiteral("nendo"), T::Integer), textField(QStringLiteral("PathName1"), 100),
                     textField(QStringLiteral("PathName2"), 100), textField(QStringLiteral("Protect"), 10),
                     field(QStringLiteral("date1"), T::Date), field(QStringLiteral("date2"), T::Date),
                     field(QStringLiteral("kashisuu"), T::Integer), textField(QStringLiteral("seito_No1"), 5),
                     textField(QStringLiteral("seito_No2"), 5), textField(QStringLiteral("UserName"), 20),
                     textField(QStringLiteral("UserPW"), 20), textField(QStringLiteral("HostName"), 20),
                     field(QStringLiteral("portNo"), T::Integer), textField(QStringLiteral("DataBaseName"), 20)},
                 numbered(QStringLiteral("PM"), 6, 10, T::Integer),
                 std::vector<FieldDef>{textField(QStringLiteral("PathName3"), 60), textField(QStringLiteral("PathName4"), 60),
                                       // The sign-in code and the master code, as salted hashes.
                                       textField(QStringLiteral("PassHash"), 100), textField(QStringLiteral("MasterHash"), 100)}),
            {},
            {}};
}

// Ten fields of each of four types after the key: S1 to S10, P1 to P10, F1 to F10 and D1 to D10.
TableDef makeRegist()
{
    return {QStringLiteral("Regist"),
            join(std::vector<FieldDef>{field(QStringLiteral("ID"), T::Integer)},
                 numbered(QStringLiteral("S"), 1, 10, T::Text, 50), numbered(QStringLiteral("P"), 1, 10, T::Integer),
                 numbered(QStringLiteral("F"), 1, 10, T::Float), numbered(QStringLiteral("D"), 1, 10, T::Date)),
            {QStringLiteral("ID")},
            {}};
}

// Both forms carry the same table name and differ only in memo, which is put in before ISBN so
// that ISBN stays the last field. There is neither key nor index, so equal rows are accepted.
TableDef makeWk(bool withMemo)
{
    TableDef def{QStringLiteral("wk"),
                 {textField(QStringLiteral("syomei"), 100), textField(QStringLiteral("cyosya"), 100),
                  textField(QStringLiteral("publisher"), 100), textField(QStringLiteral("URL"), 100)},
                 {},
                 {}};
    if (withMemo)
        def.fields.push_back(field(QStringLiteral("memo"), T::Memo));
    def.fields.push_back(textField(QStringLiteral("ISBN"), 100));
    return def;
}

}  // namespace

// Built once and then constant, so references and pointers into it stay valid for the rest of the
// run. Code that needs a variant works on a copy, as bookWithoutSakujo does.
const TableDef &book() { static const TableDef t = makeBook(); return t; }

// Tries the exact spelling in a hash first and turns to the layout's own search only when that
// misses. The pointers lead into the static layout of book(), so callers may keep them but do not
// own them.
const FieldDef *bookField(const QString &name)
{
    static const QHash<QString, const FieldDef *> exact = [] {
        QHash<QString, const FieldDef *> out;
        for (const FieldDef &f : book().fields)
            out.insert(f.name, &f);
        return out;
    }();
    if (const auto it = exact.constFind(name); it != exact.cend())
        return *it;
    return book().field(name);
}
const TableDef &name() { static const TableDef t = makeName(); return t; }
const TableDef &kashibo() { static const TableDef t = makeKashibo(); return t; }
const TableDef &yoyaku() { static const TableDef t = makeYoyaku(); return t; }
// The code is a Float here, unlike the Integer codes of the four tables below, and matches NDC_ID
// in BOOK.
const TableDef &ndc() { static const TableDef t = codeTable(QStringLiteral("NDC"), T::Float, 24); return t; }
const TableDef &hkn() { static const TableDef t = codeTable(QStringLiteral("HKN"), T::Integer, 24); return t; }
const TableDef &zaigen() { static const TableDef t = codeTable(QStringLiteral("ZAIGEN"), T::Integer, 20); return t; }
const TableDef &ukeire() { static const TableDef t = codeTable(QStringLiteral("UKEIRE"), T::Integer, 20); return t; }
const TableDef &syozoku() { static const TableDef t = codeTable(QStringLiteral("SYOZOKU"), T::Integer, 20); return t; }
const TableDef &reg() { static const TableDef t = makeReg(); return t; }
const TableDef &wk01() { static const TableDef t = makeWk01(); return t; }
const TableDef &yoyakuReq() { static const TableDef t = makeYoyakuReq(); return t; }

// What the data steps create, complete with fields and indexes, and check for keys that accept
// NULL. A new data table has to be entered here, or none of them will see it. The entries are
// copies, so compare layouts by name and not by address.
const std::vector<TableDef> &dataTables()
{
    static const std::vector<TableDef> all{book(), hkn(), kashibo(), name(), ndc(), reg(),
                                           syozoku(), ukeire(), wk01(), zaigen(), yoyaku(), yoyakuReq()};
    return all;
}

const TableDef &head() { static const TableDef t = makeHead(); return t; }
const TableDef &regist() { static const TableDef t = makeRegist(); return t; }
const TableDef &wk() { static const TableDef t = makeWk(false); return t; }
// Not in settingsTables, so the settings step makes wk without memo, and find also answers with
// the form without it.
const TableDef &wkWithMemo() { static const TableDef t = makeWk(true); return t; }

// The settings step creates these before it reads head, so head has to stay in the list.
const std::vector<TableDef> &settingsTables()
{
    static const std::vector<TableDef> all{wk(), head(), regist(), wk01(), appconfig::table()};
    return all;
}

// The data tables are searched first, so WK01, which is in both lists, is answered from there; the
// two entries are the same. Case does not matter, and an unknown name gives nullptr. The pointer
// leads into a static list and stays valid.
const TableDef *find(const QString &tableName)
{
    for (const auto *list : {&dataTables(), &settingsTables()})
        for (const auto &def : *list)
            if (def.name.compare(tableName, Qt::CaseInsensitive) == 0)
                return &def;
    return nullptr;
}

// Works on a copy, so book() keeps the field. Key and indexes come along unchanged, which is sound
// because none of them covers sakujoF. The name is compared with regard to case and must be
// spelled as in makeBook, or nothing is removed.
TableDef bookWithoutSakujo(const QString &tableName)
{
    TableDef def = book().renamed(tableName);
    std::erase_if(def.fields, [](const FieldDef &f) { return f.name == u"sakujoF"; });
    return def;
}

}  // namespace soramiru::schema
