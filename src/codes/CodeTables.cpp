/*
 * Describes the four code tables, fills them with default rows and supplies lists headed by an
 * "all" entry. The other functions find a table's names through info(), which indexes the list
 * built by all(). Classification rows pass through CSV text whether they are built in or come from
 * a file, so one parsing loop serves both; the other three tables are filled from small arrays.
 * Seeding runs in one transaction and leaves a table that already has rows untouched.
 */
#include "codes/CodeTables.h"

#include "core/db/FieldText.h"
#include "core/db/Query.h"
#include "core/db/TableOps.h"
#include "core/db/Transaction.h"
#include "core/tables/TextFile.h"
#include "core/text/Splitting.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>

namespace soramiru::codes {
namespace {

struct Seed {
    int code;
    const char16_t *name;
};

// builtInNdcCsv puts these names between double quotes without escaping, and seedDefaults splits
// the text at line breaks, so a name here must contain neither.
const Seed kNdc[] = {
    {0, u"＜総　記＞"}, {10, u"図　書　館"}, {20, u"図書書誌学"}, {30, u"百科辞典"}, {40, u"一般論文、講演集"},
    {50, u"逐次刊行物、年鑑"}, {60, u"学会、団体、機関"}, {70, u"ｼﾞｬｰﾅﾘｽﾞﾑ、新 聞"}, {80, u"叢書、全集"},
    {90, u"特別資料"}, {100, u"＜哲　学＞"}, {110, u"哲学各論"}, {120, u"東洋思想"}, {130, u"西洋哲学"},
    {140, u"心　理　学"}, {150, u"倫　理　学"}, {160, u"宗　　　教"}, {170, u"神　　　道"}, {180, u"仏　　　教"},
    {190, u"キリスト教"}, {200, u"＜歴　史＞"}, {210, u"日　本　史"}, {220, u"アジア史東洋史"},
    {230, u"ﾖｰﾛｯﾊﾟ史西洋史"}, {240, u"アフリカ史"}, {250, u"北アメリカ史"}, {260, u"南アメリカ史"},
    {270, u"オセアニア史"}, {280, u"伝　　　記"}, {290, u"地理地誌紀行"}, {300, u"＜社会科学＞"},
    {310, u"政　　　治"}, {320, u"法　　　律"}, {330, u"経　　　済"}, {340, u"財      政"}, {350, u"統  　　計"},
    {360, u"社　　　会"}, {370, u"教      育"}, {380, u"風俗習慣民族学"}, {390, u"国防、軍事"},
    {400, u"＜自然科学＞"}, {410, u"数　　　学"}, {420, u"物　理　学"}, {430, u"化　　　学"},
    {440, u"天文学宇宙科学"}, {450, u"地球科学、地質学"}, {460, u"生物科学"}, {470, u"植　物　学"},
    {480, u"動　物　学"}, {490, u"医学、薬学"}, {500, u"＜技術工学工業＞"}, {510, u"建設土木工学"},
    {520, u"建　築　学"}, {530, u"機械原子力"}, {540, u"電気、電子"}, {550, u"海洋船舶兵器"},
    {560, u"金属、鉱山"}, {570, u"化学工業"}, {580, u"製造工業"}, {590, u"家政生活化学"}, {600, u"＜産　業＞"},
    {610, u"農　　　業"}, {620, u"園芸、造園"}, {630, u"蚕　糸　業"}, {640, u"畜産業獣医学"},
    {650, u"林　　　業"}, {660, u"水　産　業"}, {670, u"商　　　業"}, {680, u"運輸、交通"}, {690, u"通信事業"},
    {700, u"＜芸　術＞"}, {710, u"彫　　　刻"}, {720, u"絵画、書道"}, {730, u"版　　　画"}, {740, u"写真、印刷"},
    {750, u"工　　　芸"}, {760, u"音楽、舞踊"}, {770, u"演劇、映画"}, {780, u"スポーツ体育"}, {790, u"諸芸娯楽"},
    {800, u"＜言　語＞"}, {810, u"日　本　語"}, {820, u"中国語東洋言語"}, {830, u"英　　　語"},
    {840, u"ドイツ語"}, {850, u"フランス語"}, {860, u"スペイン語"}, {870, u"イタリア語"}, {880, u"ロシア語"},
    {890, u"その他の諸言語"}, {900, u"＜文　学＞"}, {910, u"日本文学"}, {920, u"中国東洋文学"}, {930, u"英米文学"},
    {940, u"ドイツ文学"}, {950, u"フランス文学"}, {960, u"スペイン文学"}, {970, u"イタリア文学"}, {980, u"ロシア文学"},
};

// seedDefaults walks exactly three entries of this array and of the two below; a change in length
// needs the bound there changed too.
const Seed kHkn[] = {{1, u"図書室"}, {2, u"書庫１"}, {3, u"書庫２"}};
const Seed kZaigen[] = {{1, u"一般消耗品費"}, {2, u"備品費"}, {3, u"寄　贈"}};
const Seed kUkeire[] = {{1, u"ＡＡ書店"}, {2, u"ＢＢ書店"}, {3, u"ＣＣ書店"}};

// Both field names must exist in the table, as the result of fieldInfo is used without a check.
// Table and field names go into the statement as text, while code and name are bound as
// parameters.
void insertRow(Database &db, const CodeTableInfo &t, const QVariant &code, const QString &name)
{
    Query(db, QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (:PM1, :PM2)").arg(t.table, t.codeField, t.nameField))
        .bind(QStringLiteral("PM1"), code)
        .bindText(QStringLiteral("PM2"), name, db.fieldInfo(t.table, t.nameField)->size)
        .exec();
}

}  // namespace

// The entries must stay in the order of the CodeTable enum, because info() uses the enum value as
// index. The list is built on the first call and lives until the program ends, so references into
// it can be kept, as TFCodeTable does.
const std::vector<CodeTableInfo> &all()
{
    static const std::vector<CodeTableInfo> tables{
        {CodeTable::Ndc, QStringLiteral("TFNDC"), QStringLiteral("図書分類マスター"), QStringLiteral("NDC"),
         QStringLiteral("NDC_ID"), QStringLiteral("NDC"), QStringLiteral("NDCコード"), QStringLiteral("分類名")},
        {CodeTable::Hkn, QStringLiteral("TFHKN"), QStringLiteral("保管場所マスター"), QStringLiteral("HKN"),
         QStringLiteral("HKN_ID"), QStringLiteral("HKN"), QStringLiteral("保管コード"), QStringLiteral("保管場所")},
        {CodeTable::Zaigen, QStringLiteral("TFZAIGEN"), QStringLiteral("財源マスター"), QStringLiteral("ZAIGEN"),
         QStringLiteral("ZAIGEN_ID"), QStringLiteral("ZAIGEN"), QStringLiteral("財源コード"), QStringLiteral("財源")},
        {CodeTable::Ukeire, QStringLiteral("TFUKEIRE"), QStringLiteral("FUKEIRE"), QStringLiteral("UKEIRE"),
         QStringLiteral("UKEIRE_ID"), QStringLiteral("UKEIRE"), QStringLiteral("受入先コード"), QStringLiteral("受入先")},
    };
    return tables;
}

// CodeTable::Zaigen has the value 2, for instance, and so picks the third entry.
const CodeTableInfo &info(CodeTable kind)
{
    return all()[static_cast<size_t>(kind)];
}

const QString &builtInNdcCsv()
{
    static const QString text = [] {
        QString csv = QStringLiteral("\"NDC_ID\",\"NDC\"\r\n");
        for (const Seed &s : kNdc)
            csv += QStringLiteral("%1,\"%2\"\r\n").arg(s.code).arg(QString::fromUtf16(s.name));
        return csv;
    }();
    return text;
}

QString ndcSeedFileName()
{
    return QStringLiteral("NDC.CSV");
}

// The code is filled in last, so a percent sign read from the file is not taken for a placeholder.
QString repeatedCodeMessage(int line, const QString &code)
{
    return QStringLiteral("%1 の %2 行目: 分類コード %3 は前の行と重複しています。この行から後は登録していません。")
        .arg(ndcSeedFileName())
        .arg(line)
        .arg(code);
}

int seedDefaults(Database &db, CodeTable kind, const QString &workingFolder, QString *problem)
{
    const CodeTableInfo &t = info(kind);
    if (tables::rowCount(db, t.table) > 0)
        return 0;
    Transaction tx(db);
    int added = 0;
    if (kind == CodeTable::Ndc) {
        // The built-in list is replaced as a whole when the working folder's file can be read; the
        // two are not merged.
        QString csv = builtInNdcCsv();
        if (const auto bytes = textfile::readAll(QDir(workingFolder).filePath(ndcSeedFileName())))
            csv = textfile::decode(*bytes).text;
        // The two-character break stands first in the pattern. If \r were tried before it, each
        // Windows line end would split twice and the line number in the message would be wrong.
        const QStringList lines = csv.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
        const FieldInfo codeField = *db.fieldInfo(t.table, t.codeField);
        // Codes are compared as numbers, not as typed text, so two spellings of one value count as
        // a repeat.
        QSet<double> seen;
        // Starts at 1 because the first line is taken as the header without being looked at.
        for (int i = 1; i < lines.size(); ++i) {
            if (lines[i].trimmed().isEmpty())
                continue;
            // value() gives an empty string for a part that is not there, so a line holding just a
            // code is stored with an empty name.
            const QStringList parts = splitQuotedComma(lines[i]);
            const auto code = fieldtext::toValue(parts.value(0), codeField);
            if (!code || code->isNull())
                continue;  // a line the seed cannot use is passed over
            // A repeated code ends the seeding there, as a refused row would;
            // the rows before it stay, so the next opening does not try again.
            if (seen.contains(code->toDouble())) {
                if (problem)
                    *problem = repeatedCodeMessage(i + 1, parts.value(0).trimmed());
                break;
            }
            seen.insert(code->toDouble());
            insertRow(db, t, *code, parts.value(1));
            ++added;
        }
    } else {
        const Seed *begin = kind == CodeTable::Hkn ? kHkn : kind == CodeTable::Zaigen ? kZaigen : kUkeire;
        for (const Seed *s = begin; s != begin + 3; ++s, ++added)
            insertRow(db, t, s->code, QString::fromUtf16(s->name));
    }
    // Reached after a repeated code as well, which is what keeps the rows before it. An insert
    // that throws leaves the function without this commit.
    tx.commit();
    return added;
}

QString allRowName()
{
    return QStringLiteral(u"(すべて)　　　　　　");
}

// For codes 1, 2 and 3 the list reads -1, 1, 2, 3, since ORDER BY 1 sorts by the first column, the
// code. The label stands between single quotes in the statement, so allRowName() must not contain
// one.
QString allListSql(const QString &table, const QString &codeField, const QString &nameField)
{
    // The −1 row comes once per table row and the union folds them into one,
    // so an empty table lists nothing.
    return QStringLiteral("SELECT -1 AS %2, '%4' AS %3 FROM %1 UNION SELECT %2, %3 FROM %1 ORDER BY 1")
        .arg(table, codeField, nameField, allRowName());
}

// Relies on the naming the code tables share: the name field is called like the table and the code
// field adds _ID, as in HKN with HKN and HKN_ID. A table named otherwise needs its own statement
// from allListSql.
std::vector<CodeRow> allList(Database &db, const QString &table)
{
    QString code = table + QStringLiteral("_ID");
    Query q(db, allListSql(db.dialect().tableName(table), code, table));
    q.exec();
    std::vector<CodeRow> out;
    while (q.next())
        out.push_back({q.value(0).toDouble(), q.value(1).toString()});
    return out;
}

}  // namespace soramiru::codes
