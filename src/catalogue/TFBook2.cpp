#include "catalogue/TFBook2.h"

#include "core/db/Query.h"
#include "core/startup/TDM.h"
#include "core/text/Cp932.h"
#include "core/text/KanaWidth.h"
#include "core/widgets/EnterOrder.h"
#include "core/widgets/Guard.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace soramiru {

namespace {

const QColor kYellow(QRgb(0xF8FFC1));
const QColor kBlue(QRgb(0x80FFFF));

void tint(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, c);
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

}  // namespace

TFBook2::TFBook2(RunContext &run, qint64 bookId, QWidget *parent)
    : QDialog(parent), run_(run),
      form_(run.dm.data(), run.dm.settings(), run.prompter, run.lookups, bookId, QDateTime::currentDateTime())
{
    setWindowTitle(QStringLiteral(u"図書の簡易登録"));
    auto *outer = new QVBoxLayout(this);

    auto *header = new QHBoxLayout;
    auto *yellow = new QLabel(QStringLiteral(u"黄色枠は入力必須項目"), this);
    tint(yellow, kYellow);
    auto *blue = new QLabel(QStringLiteral(u"水色枠はあると便利な項目"), this);
    tint(blue, kBlue);
    header->addWidget(yellow);
    header->addWidget(blue);
    header->addStretch(1);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    cancel_ = new QPushButton(QStringLiteral(u"キャンセル"), this);
    for (QPushButton *b : {ok_, cancel_}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);  // Tab skips them
        b->setAccessibleName(b->text());
        header->addWidget(b);
    }
    connect(ok_, &QPushButton::clicked, this, &TFBook2::accept);
    connect(cancel_, &QPushButton::clicked, this, &TFBook2::reject);
    outer->addLayout(header);

    auto *choiceRow = new QHBoxLayout;
    choiceRow->addWidget(new QLabel(QStringLiteral(u"ISBNの検索先"), this));
    sources_ = new QButtonGroup(this);
    const QString items[] = {QStringLiteral(u"国会図書"), QStringLiteral(u"楽天book"), QStringLiteral(u"日書連")};
    for (int i = 0; i < 3; ++i) {
        auto *r = new QRadioButton(items[i], this);
        r->setAccessibleName(items[i]);
        r->setFocusPolicy(Qt::NoFocus);
        sources_->addButton(r, i);
        choiceRow->addWidget(r);
    }
    choiceRow->addStretch(1);
    connect(sources_, &QButtonGroup::idClicked, this, [this](int id) {
        form_.setSource(id);
        edit(QStringLiteral("ISBN"))->clear();
        edit(QStringLiteral("ISBN"))->setFocus();
    });
    outer->addLayout(choiceRow);

    auto *g = new QGridLayout;
    int r = 0;
    auto row = [&](const QString &caption, QWidget *w, const QString &note = {}) {
        g->addWidget(new QLabel(caption, this), r, 0);
        g->addWidget(w, r, 1);
        if (!note.isEmpty())
            g->addWidget(new QLabel(note, this), r, 2);
        ++r;
    };
    const bool on = true, off = false;
    auto *number = addEdit(QStringLiteral("BOOK_ID"), QStringLiteral(u"登録番号"), 0, off);
    number->setReadOnly(true);
    number->setMaxLength(9);
    tint(number, kYellow);
    row(QStringLiteral(u"登録番号"), number);
    auto *date = addEdit(QStringLiteral("tourokubi"), QStringLiteral(u"登録日"), 0, off);
    tint(date, kYellow);
    row(QStringLiteral(u"登録日"), date);
    auto *isbn = addEdit(QStringLiteral("ISBN"), QStringLiteral("ISBN"), 0, off);
    isbn->setMaxLength(20);
    tint(isbn, kBlue);
    row(QStringLiteral("ISBN"), isbn);
    row(QStringLiteral(u"シリーズ名"), addEdit(QStringLiteral("syomei1"), QStringLiteral(u"シリーズ名"), 60, on), QStringLiteral(u"60文字"));
    auto *title = addEdit(QStringLiteral("syomei2"), QStringLiteral(u"書　名"), 60, on);
    tint(title, kYellow);
    row(QStringLiteral(u"書　名"), title);
    row(QStringLiteral(u"フリガナ"), addEdit(QStringLiteral("key1"), QStringLiteral(u"フリガナ"), 30, on));
    row(QStringLiteral(u"副書名"), addEdit(QStringLiteral("syomei3"), QStringLiteral(u"副書名"), 60, on), QStringLiteral(u"30文字"));
    const QString authors[] = {QStringLiteral(u"著作者１"), QStringLiteral(u"著作者２"), QStringLiteral(u"著作者３"),
                               QStringLiteral(u"著作者４")};
    for (int i = 0; i < 4; ++i)
        row(authors[i], addEdit(QStringLiteral("cyosya%1").arg(i + 1), authors[i], 30, on));
    auto *authorKana = addEdit(QStringLiteral("key2"), QStringLiteral(u"フリガナ（著作者）"), 30, on);
    row(QStringLiteral(u"フリガナ"), authorKana);
    for (const char *kana : {"key1", "key2"}) {
        QLineEdit *e = edit(QString::fromLatin1(kana));
        connect(e, &QLineEdit::editingFinished, this, [this, e, kana] {
            const QString half = cp932::truncateToBytes(toHalfWidth(hiraToKata(e->text())), 30);
            e->setText(half);
            guarded(run_.prompter, [&] { form_.setValue(QString::fromLatin1(kana), half); });
        });
    }
    const struct {
        const char *field, *table, *name;
        QString caption;
    } codes[] = {{"NDC_ID", "NDC", "NDC", QStringLiteral(u"分類コード")}, {"HKN_ID", "HKN", "HKN", QStringLiteral(u"保管場所")}};
    for (const auto &c : codes) {
        auto *box = new QWidget(this);
        auto *h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        auto *e = addEdit(QString::fromLatin1(c.field), c.caption, 0, off);
        e->setMaximumWidth(70);
        auto *list = new QComboBox(box);
        list->setAccessibleName(c.caption + QStringLiteral(u"（一覧）"));
        list->setMaxVisibleItems(10);
        list->setFocusPolicy(Qt::ClickFocus);  // Tab skips the lists
        list->addItem(QString(), QVariant());
        guarded(run_.prompter, [&] {
            Query q(run_.dm.data(), QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1")
                                        .arg(QString::fromLatin1(c.field), QString::fromLatin1(c.name), QString::fromLatin1(c.table)));
            q.exec();
            while (q.next())
                list->addItem(QStringLiteral("%1 %2").arg(QString::number(q.value(0).toDouble(), 'g', 10), q.value(1).toString()),
                              q.value(0).toDouble());
        });
        const QString field = QString::fromLatin1(c.field);
        connect(list, &QComboBox::activated, this, [this, list, e, field](int i) {
            const QVariant code = list->itemData(i);
            e->setText(code.isValid() ? QString::number(code.toDouble(), 'g', 10) : QString());
            guarded(run_.prompter, [&] { form_.setValue(field, code); });
        });
        h->addWidget(e);
        h->addWidget(list, 1);
        row(c.caption, box);
    }
    row(QStringLiteral(u"出版社"), addEdit(QStringLiteral("syuppansya"), QStringLiteral(u"出版社"), 30, on), QStringLiteral(u"30文字"));
    row(QStringLiteral(u"出版年"), addEdit(QStringLiteral("syuppannen"), QStringLiteral(u"出版年"), 14, off), QStringLiteral(u"年（西暦）"));
    row(QStringLiteral(u"大きさ"), addEdit(QStringLiteral("ookisa"), QStringLiteral(u"大きさ"), 15, off), QStringLiteral("cm"));
    row(QStringLiteral(u"ページ数"), addEdit(QStringLiteral("pageSuu"), QStringLiteral(u"ページ数"), 10, off));
    auto *price = addEdit(QStringLiteral("kakaku"), QStringLiteral(u"価格"), 0, off);
    price->setMaxLength(10);
    row(QStringLiteral(u"価格"), price, QStringLiteral(u"円"));
    g->setColumnStretch(1, 1);
    outer->addLayout(g);
    resize(720, sizeHint().height());

    QList<QWidget *> order;
    for (const char *f : {"BOOK_ID", "tourokubi", "ISBN", "syomei1", "syomei2", "key1", "syomei3", "cyosya1", "cyosya2",
                          "cyosya3", "cyosya4", "key2", "NDC_ID", "HKN_ID", "syuppansya", "syuppannen", "ookisa",
                          "pageSuu", "kakaku"})
        order << edit(QString::fromLatin1(f));
    EnterOrder *enter = EnterOrder::install(this, order);
    enter->setBeforeLeave(isbn, [this, isbn] {
        bool moveOn = true;
        guarded(run_.prompter, [&] { moveOn = form_.isbnEnter(isbn->text()); });
        refresh();
        if (moveOn)
            edit(QStringLiteral("syomei1"))->setFocus();
        return false;  // the focus is placed above
    });
    connect(title, &QLineEdit::editingFinished, this, [this, title] {
        guarded(run_.prompter, [&] { form_.titleLeft(title->text()); });
        ok_->setEnabled(form_.okEnabled());
        cancel_->setEnabled(form_.cancelEnabled());
    });
    refresh();
}

QLineEdit *TFBook2::addEdit(const QString &field, const QString &caption, int bytes, bool ime)
{
    auto *e = new QLineEdit(this);
    e->setObjectName(field);
    e->setAccessibleName(caption);
    e->setAttribute(Qt::WA_InputMethodEnabled, ime);
    edits_.insert(field.toLower(), e);
    connect(e, &QLineEdit::textEdited, this, [this, e, field, bytes](const QString &text) {
        QString t = text;
        if (bytes > 0 && cp932::byteLength(t) > bytes) {
            t = cp932::truncateToBytes(t, bytes);
            e->setText(t);
        }
        guarded(run_.prompter, [&] { form_.setValue(field, t); });
    });
    return e;
}

void TFBook2::refresh()
{
    for (auto it = edits_.cbegin(); it != edits_.cend(); ++it) {
        const QString field = it.value()->objectName();
        if (field == u"ISBN")
            continue;  // holds what was typed, as any bound input
        const QVariant v = form_.value(field);
        QString text;
        if (v.typeId() == QMetaType::QDate)
            text = v.toDate().toString(QStringLiteral("yyyy/MM/dd"));
        else if (field == u"BOOK_ID")
            text = QStringLiteral("%1").arg(v.toLongLong(), 7, 10, QLatin1Char('0'));
        else
            text = v.toString();
        if (it.value()->text() != text)
            it.value()->setText(text);
    }
    ok_->setEnabled(form_.okEnabled());
    cancel_->setEnabled(form_.cancelEnabled());
}

void TFBook2::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (activated_)
        return;
    activated_ = true;
    guarded(run_.prompter, [this] { form_.activate(); });
    if (QAbstractButton *b = sources_->button(form_.source()))
        b->setChecked(true);
    edit(QStringLiteral("ISBN"))->setFocus();
}

void TFBook2::accept()
{
    if (!ok_->isEnabled())
        return;
    bool ok = false;
    guarded(run_.prompter, [&] { ok = form_.post(); });
    if (ok)
        QDialog::accept();
}

void TFBook2::keyPressEvent(QKeyEvent *event)
{
    // Esc only while "キャンセル" is available; the close box always ends the window.
    if (event->key() == Qt::Key_Escape && !cancel_->isEnabled())
        return;
    QDialog::keyPressEvent(event);
}

bool quickRegisterBook(QWidget *parent, RunContext &run, qint64 bookId)
{
    TFBook2 window(run, bookId, parent);
    return window.exec() == QDialog::Accepted;
}

}  // namespace soramiru
