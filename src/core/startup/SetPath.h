#pragma once
// (Re)connects the data database from the settings row: the local data
// folder, or the server with a fall-back to the settings window. Then creates,
// converts and upgrades the data tables.

#include "core/schema/MakeTable.h"
#include "core/startup/TDM.h"
#include "core/ui/Prompter.h"

#include <functional>

namespace soramiru {

class SetPath {
public:
    // showSettings shows the settings window modally (and stores it on close).
    SetPath(TDM &dm, Prompter &prompter, std::function<void()> showSettings, QDate today = QDate::currentDate());

    enum class Result { Connected, EndProgram };
    Result run();

    static QString serverLine() { return QStringLiteral("クライアント／サーバの環境で実行しています。"); }

    static QString networkShareWarning()
    {
        return QStringLiteral("データフォルダがネットワーク上にあります。\n"
                              "ネットワーク上のデータを何台ものコンピュータで使うと、データがこわれることがあります。"
                              "何台かで使うときは、初期設定で「クライアント／サーバデータベースエンジン」を選んでください。");
    }
    static QString restoreUndoneMessage()
    {
        return QStringLiteral("前回のデータの復元は途中で止まっていたので、復元する前のデータに戻しました。");
    }

private:
    enum class Connect { Ok, ShowSettings, EndProgram };
    bool connectServer(const QVariantMap &head);
    Connect connectLocal();

    TDM &dm_;
    Prompter &prompter_;
    std::function<void()> showSettings_;
    QDate today_;
};

}  // namespace soramiru
