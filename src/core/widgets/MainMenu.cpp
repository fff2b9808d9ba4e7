/*
 * Holds the main menu's content and the table that ties window names to the code opening them. The
 * menu is plain data: page captions, and buttons that each carry a page number and a window name.
 * WindowRegistry is filled separately, for instance by registerCoreWindows(), and find() turns a
 * name into its opener. The name string is the only link between the two, so it must be spelled
 * alike on both sides.
 */
#include "core/widgets/MainMenu.h"

namespace soramiru {

// The order matters: a button's page number is a position in this list, so 0 is the first caption
// and 3 the last. Moving a caption moves its buttons with it.
QStringList mainMenuPages()
{
    return {QStringLiteral("データ入力"), QStringLiteral("運営業務"), QStringLiteral("資料作成"), QStringLiteral("補助作業")};
}

const std::vector<MenuButton> &mainMenuButtons()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // good. Names compare case-sensitively, and the spellings here vary (Tsyukei03 but TSyukei04),
    // so copy them exactly when registering an opener.
    static const std::vector<MenuButton> buttons{
        {0, QStringLiteral("日本十進分類"), QStringLiteral("TFNDC"), {}},
        {0, QStringLiteral("書籍保管場所"), QStringLiteral("TFHKN"), {}},
        {0, QStringLiteral("購 入 財 源"), QStringLiteral("TFZAIGEN"), {}},
        {0, QStringLiteral("受 　入 　先"), QStringLiteral("TFUKEIRE"), {}},
        {0, QStringLiteral("利用者登録"), QStringLiteral("TFNAME"), {}},
        {0, QStringLiteral("図書登録・変更"), QStringLiteral("TFBOOK"), {}},
        {0, QStringLiteral("初期設定"), QStringLiteral("THead1"), {}},
        {0, QStringLiteral("バックアップコピー"), QStringLiteral("TdataBackUpB"), {}},
        {1, QStringLiteral("図書の貸出・返却"), QStringLiteral("TFgyoumu1"), {}},
        {1, QStringLiteral("未返却図書管理"), QStringLiteral("TFmihen"), {}},
        {1, QStringLiteral("未返却図書一覧"), QStringLiteral("Tmihen2"), {}},
        {1, QStringLiteral("図 書 検 索"), QStringLiteral("TFkensaku"), {}},
        {1, QStringLiteral("予約リクエスト"), QStringLiteral("TFyoyakuReq"), QStringLiteral("校内OPACから届いた予約のリクエスト")},
        {2, QStringLiteral("図 書 台 帳"), QStringLiteral("TDaicyo_Prt"), {}},
        {2, QStringLiteral("ＮＤＣ別台帳"), QStringLiteral("TDaicyo_NDC"), {}},
        {2, QStringLiteral("保管場所別台帳"), QStringLiteral("TDaicyo_HKN"), {}},
        {2, QStringLiteral("財源別台帳"), QStringLiteral("TDaicyo_ZGN"), {}},
        {2, QStringLiteral("新着図書一覧"), QStringLiteral("TDaicyo_NewBooks"), {}},
        {2, QStringLiteral("廃棄図書台帳"), QStringLiteral("TDaicyo_haiki"), {}},
        {2, QStringLiteral("図書貸出ﾗﾝｷﾝｸﾞ"), QStringLiteral("Tsyukei01"), QStringLiteral("登録番号別の集計")},
        {2, QStringLiteral("利用者貸出ﾗﾝｷﾝｸﾞ"), QStringLiteral("Tsyukei02"), {}},
        {2, QStringLiteral("クラス別貸出集計"), QStringLiteral("Tsyukei03"), {}},
        {2, QStringLiteral("登録年度別集計（冊数）"), QStringLiteral("TSyukei04"), {}},
        {2, QStringLiteral("登録年度別集計（金額）"), QStringLiteral("TSyukei04B"), {}},
        {2, QStringLiteral("財源別集計(冊数)"), QStringLiteral("TSyukei05"), {}},
        {2, QStringLiteral("財源別集計(金額)"), QStringLiteral("TSyukei05B"), {}},
        {2, QStringLiteral("個人別貸出記録"), QStringLiteral("TSyukei06"), {}},
        {2, QStringLiteral("貸出図書資料出力"), QStringLiteral("TFkashidashiShiryo"), {}},
        {2, QStringLiteral("蔵書の状況"), QStringLiteral("TZosyo"), QStringLiteral("図書標準・分類別構成・廃棄候補とグラフ")},
        {2, QStringLiteral("読書通帳"), QStringLiteral("TFtsucho"), QStringLiteral("一人ひとりの読書記録を通帳の形で")},
        {3, QStringLiteral("貸出簿再調整"), QStringLiteral("TCyosei"), {}},
        {3, QStringLiteral("貸出簿ﾏｽﾀｰの編集"), QStringLiteral("Tkashibo"), {}},
        {3, QStringLiteral("新年度処理(1)"), QStringLiteral("TKoushin"), {}},
        {3, QStringLiteral("新年度処理(2)"), QStringLiteral("Tkoushin2"), {}},
        {3, QStringLiteral("データテーブルの修復"), QStringLiteral("TableRepair"), {}},
    };
    return buttons;
}

WindowRegistry &WindowRegistry::instance()
{
    // Created on first use, so registration may come from anywhere without regard to the order in
    // which globals are set up.
    static WindowRegistry registry;
    return registry;
}

void WindowRegistry::add(const QString &window, WindowOpener opener)
{
    // A name has at most one entry. Adding "TableRepair" twice leaves one entry holding the second
    // opener, in its old place.
    for (auto &[name, existing] : openers_)
        if (name == window) {
            existing = std::move(opener);
            return;
        }
    openers_.emplace_back(window, std::move(opener));
}

void WindowRegistry::remove(const QString &window)
{
    // A name that was not registered is simply ignored.
    std::erase_if(openers_, [&window](const auto &entry) { return entry.first == window; });
}

const WindowOpener *WindowRegistry::find(const QString &window) const
{
    // The result points into the registry itself. Use it at once rather than storing it: a later
    // add() may replace the opener behind it, and remove() may end it.
    for (const auto &[name, opener] : openers_)
        if (name == window)
            return &opener;
    // Null means nobody registered that name, so callers must test the result before calling
    // through it.
    return nullptr;
}

}  // namespace soramiru
