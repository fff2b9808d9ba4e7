/*
 * Offers three buttons that ask the host to open a label window by its registered name, with notes
 * for the user around them; the page itself prints nothing and keeps no state.
 */
#include "catalogue/pages/LabelPage.h"

#include "catalogue/pages/BookPageHost.h"
#include "catalogue/pages/PageWidgets.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace soramiru::catalogue {

using namespace pagewidgets;

LabelPage::LabelPage(BookPageHost &host, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral(u"図書ラベル印刷"));
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(note(QStringLiteral(u"通常は、\n先にﾊﾞｰｺｰﾄﾞラベルを印刷して図書に添付してから図書登録をしてください。"), this));
    outer->addSpacing(12);
    auto *grid = new QGridLayout;
    // A row with an empty note gets a button and no text beside it. Adding a window takes just
    // another row here, as the loop numbers the grid rows itself.
    const struct {
        QString caption, window, note;
    } buttons[] = {{QStringLiteral(u"書名付ﾊﾞｰｺｰﾄﾞ印刷"), QStringLiteral("TFBOOK_WK2"), {}},
                   {QStringLiteral(u"バーコード連番印刷"), QStringLiteral("TFBOOK_WK1"), {}},
                   {QStringLiteral(u"背表紙ラベル印刷"), QStringLiteral("TFBOOK_WK3"), QStringLiteral(u"書籍の背表紙に添付するラベルです。")}};
    int r = 0;
    for (const auto &b : buttons) {
        auto *button = pageButton(b.caption, this);
        button->setMinimumWidth(220);
        // The name is copied into the handler because this array is gone once the constructor
        // returns; the host is captured by reference and must outlive the page.
        const QString window = b.window;
        connect(button, &QPushButton::clicked, this, [&host, window] { host.openRegistered(window); });
        grid->addWidget(button, r, 0);
        if (!b.note.isEmpty())
            grid->addWidget(note(b.note, this), r, 1);
        ++r;
    }
    grid->setColumnStretch(2, 1);
    outer->addLayout(grid);
    outer->addSpacing(20);
    outer->addWidget(note(QStringLiteral(u"バーコードリーダーの読み取りの関係で\n"
                                         u"バーコードラベルの印刷は原則レーザープリンタとしていましたが、\n"
                                         u"最近のインクジェットプリンタは、黒色顔料が使われていますので、\n"
                                         u"インクジェットプリンタでも問題ありません。"),
                         this));
    outer->addStretch(1);
}

}  // namespace soramiru::catalogue
