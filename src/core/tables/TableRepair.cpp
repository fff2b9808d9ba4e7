/*
 * Asks first, then works through fixed lists of tables in the data and the settings database, each
 * only if it is there. A table's failure is swallowed, so it cannot keep the following tables from
 * their turn. Compacting comes last for each database and depends on whether at least one repair
 * went through.
 */
#include "core/tables/TableRepair.h"

#include "core/db/DbError.h"
#include "core/db/TableOps.h"

namespace soramiru::tableio {
namespace {

// Repairs, then optimises what repaired; answers whether anything did.
bool repairEach(Database &db, const QStringList &names)
{
    bool any = false;
    for (const QString &name : names) {
        try {
            if (!tables::exists(db, name))
                continue;
            tables::repair(db, name);
        } catch (const DbError &) {
            continue;
        }
        // Set before optimising, so a table that was repaired but fails to optimise still counts.
        any = true;
        try {
            tables::optimise(db, name);
        } catch (const DbError &) {
        }
    }
    return any;
}

}  // namespace

QString repairQuestion()
{
    return QStringLiteral(
        "データトラブルが発生したい場合の復旧はバックアップデータから行うことが大原則です。\n"
        "\n"
        "しかし、インデックスファイル関係のトラブルに関しては修復が可能な場合もあります。\n"
        "この処理を行う前に必ずデータフォルダのバックアップを取ってから実行してください。\n"
        "\n"
        "この処理でも復旧しない場合は、障害が生じる前にバックアップをしたデータファイルで復旧させてください。\n"
        "この処理を実行する場合は 【はい】 中断する場合は 【いいえ】 を選んでください。");
}

bool repairTables(TDM &dm, Prompter &prompter)
{
    // Any answer but Yes leaves before a database is touched.
    if (prompter.ask(repairQuestion(), AskButtons::YesNo, Tone::Warning) != Answer::Yes)
        return false;
    if (dm.hasData()) {
        // The compacting is tied to the result: if no listed table was repaired, it is left out.
        if (repairEach(dm.data(), {QStringLiteral("Book"), QStringLiteral("HKN"), QStringLiteral("NAME"),
                                   QStringLiteral("NDC"), QStringLiteral("UKEIRE"), QStringLiteral("WK01"),
                                   QStringLiteral("ZAIGEN"), QStringLiteral("kashibo"), QStringLiteral("yoyaku"),
                                   QStringLiteral("Reg")}))
            try { tables::compact(dm.data()); } catch (const DbError &) {}
    }
    if (dm.hasSettings()) {
        if (repairEach(dm.settings(), {QStringLiteral("WK01"), QStringLiteral("WK"), QStringLiteral("WTBL")}))
            try { tables::compact(dm.settings()); } catch (const DbError &) {}
    }
    prompter.inform(QStringLiteral("終了押しました。"));
    return true;
}

}  // namespace soramiru::tableio
