/*
 * Registers one book through a short dialog and tells the caller whether it was saved. The inputs
 * and form_ are kept in step both ways: each change of text goes into the form, and refresh copies
 * the form's values back with loading_ set, so that they are not taken for typing. The first
 * showing activates the form, Enter in the ISBN input runs the lookup and OK posts. The form
 * decides when OK and cancel are available, so the buttons are updated after the steps that can
 * change this.
 */
#include "catalogue/TFBook2.h"

#include "core/db/Query.h"
#include "core/startup/TDM.h"
#include "catalogue/BookInputs.h"
#include "core/widgets/EnterOrder.h"
#include "core/widgets/Guard.h"
#include "core/widgets/TLibEdit.h"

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

// These values carry no alpha part; QColor made from a QRgb ignores it, so both colours are
// opaque.
const QColor kYellow(QRgb(0xF8FFC1));
const QColor kBlue(QRgb(0x80FFFF));

void tint(QWidget *w, const QColor &c)
{
    if (auto *input = qobject_cast<TLibEdit *>(w)) {
        input->setColor(c);  // kept when the focus comes and goes
        return;
    }
    QPalette p = w->palette();
    // Base is the background of inputs and Window that of labels, so both are set. A label paints
    // its background only with auto-fill switched on.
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
        // Keeps Enter for moving through the inputs; an auto-default button in a dialog would be
        // pressed by it.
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
        // The new source applies to the next lookup. Clearing the input also clears the ISBN in
        // the form, through textChanged, and the focus returns there for a fresh number.
        form_.setSource(id);
        edit(QStringLiteral("ISBN"))->clear();
        edit(QStringLiteral("ISBN"))->setFocus();
    });
    outer->addLayout(choiceRow);

    auto *g = new QGridLayout;
    int r = 0;
    // Adds one line to the grid and moves r on, so the order of these calls is the order on the
    // screen. The note goes to column 2 only when given.
    auto row = [&](const QString &caption, QWidget *w, const QString &note = {}) {
        g->addWidget(new QLabel(caption, this), r, 0);
        g->addWidget(w, r, 1);
        if (!note.isEmpty())
            g->addWidget(new QLabel(note, this), r, 2);
        ++r;
    };
    auto *number = addEdit(QStringLiteral("BOOK_ID"), QStringLiteral(u"登録番号"));
    number->setReadOnly(true);
    tint(number, kYellow);
    row(QStringLiteral(u"登録番号"), number);
    auto *date = addEdit(QStringLiteral("tourokubi"), QStringLiteral(u"登録日"));
    tint(date, kYellow);
    row(QStringLiteral(u"登録日"), date);
    auto *isbn = addEdit(QStringLiteral("ISBN"), QStringLiteral("ISBN"));
    tint(isbn, kBlue);
    row(QStringLiteral("ISBN"), isbn);
    row(QStringLiteral(u"シリーズ名"), addEdit(QStringLiteral("syomei1"), QStringLiteral(u"シリーズ名")), QStringLiteral(u"60文字"));
    auto *title = addEdit(QStringLiteral("syomei2"), QStringLiteral(u"書　名"));
    tint(title, kYellow);
    row(QStringLiteral(u"書　名"), title);
    row(QStringLiteral(u"フリガナ"), addEdit(QStringLiteral("key1"), QStringLiteral(u"フリガナ")));
    row(QStringLiteral(u"副書名"), addEdit(QStringLiteral("syomei3"), QStringLiteral(u"副書名")), QStringLiteral(u"30文字"));
    const QString authors[] = {QStringLiteral(u"著作者１"), QStringLiteral(u"著作者２"), QStringLiteral(u"著作者３"),
                               QStringLiteral(u"著作者４")};
    for (int i = 0; i < 4; ++i)
        row(authors[i], addEdit(QStringLiteral("cyosya%1").arg(i + 1), authors[i]));
    auto *authorKana = addEdit(QStringLiteral("key2"), QStringLiteral(u"フリガナ（著作者）"));
    row(QStringLiteral(u"フリガナ"), authorKana);
    const struct {
        const char *field, *table, *name;
        QString caption;
    } codes[] = {{"NDC_ID", "NDC", "NDC", QStringLiteral(u"分類コード")}, {"HKN_ID", "HKN", "HKN", QStringLiteral(u"保管場所")}};
    for (const auto &c : codes) {
        auto *box = new QWidget(this);
        auto *h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        auto *e = addEdit(QString::fromLatin1(c.field), c.caption);
        e->setMaximumWidth(70);
        auto *list = new QComboBox(box);
        list->setAccessibleName(c.caption + QStringLiteral(u"（一覧）"));
        list->setMaxVisibleItems(10);
        list->setFocusPolicy(Qt::ClickFocus);  // Tab skips the lists
        // The blank first entry carries an invalid value, so choosing it clears the code.
        list->addItem(QString(), QVariant());
        // If the table cannot be read, the error is shown and the list keeps just its blank entry;
        // the code can still be typed.
        guarded(run_.prompter, [&] {
            Query q(run_.dm.data(), QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1")
                                        .arg(QString::fromLatin1(c.field), QString::fromLatin1(c.name), QString::fromLatin1(c.table)));
            q.exec();
            while (q.next())
                list->addItem(QStringLiteral("%1 %2").arg(QString::number(q.value(0).toDouble(), 'g', 10), q.value(1).toString()),
                              q.value(0).toDouble());
        });
        const QString field = QString::fromLatin1(c.field);
        // activated comes only from the user's choice. setText already sends the text to the form
        // through textChanged; setValue then follows with the list's own code, so that value is
        // the one that stays.
        connect(list, &QComboBox::activated, this, [this, list, e, field](int i) {
            const QVariant code = list->itemData(i);
            e->setText(catalogue::bookInputText(field, code));
            guarded(run_.prompter, [&] { form_.setValue(field, code); });
        });
        h->addWidget(e);
        h->addWidget(list, 1);
        row(c.caption, box);
    }
    row(QStringLiteral(u"出版社"), addEdit(QStringLiteral("syuppansya"), QStringLiteral(u"出版社")), QStringLiteral(u"30文字"));
    row(QStringLiteral(u"出版年"), addEdit(QStringLiteral("syuppannen"), QStringLiteral(u"出版年")), QStringLiteral(u"年（西暦）"));
    row(QStringLiteral(u"大きさ"), addEdit(QStringLiteral("ookisa"), QStringLiteral(u"大きさ")), QStringLiteral("cm"));
    row(QStringLiteral(u"ページ数"), addEdit(QStringLiteral("pageSuu"), QStringLiteral(u"ページ数")));
    auto *price = addEdit(QStringLiteral("kakaku"), QStringLiteral(u"価格"));
    row(QStringLiteral(u"価格"), price, QStringLiteral(u"円"));
    g->setColumnStretch(1, 1);
    outer->addLayout(g);
    resize(720, sizeHint().height());

    // Enter follows this order, not the order of creation. A new input has to be added here as
    // well.
    QList<QWidget *> order;
    for (const char *f : {"BOOK_ID", "tourokubi", "ISBN", "syomei1", "syomei2", "key1", "syomei3", "cyosya1", "cyosya2",
                          "cyosya3", "cyosya4", "key2", "NDC_ID", "HKN_ID", "syuppansya", "syuppannen", "ookisa",
                          "pageSuu", "kakaku"})
        order << edit(QString::fromLatin1(f));
    EnterOrder *enter = EnterOrder::install(this, order);
    // Enter hands the number to the form, and refresh shows what the form now holds. If isbnEnter
    // returns false the focus stays on the ISBN; an error leaves moveOn true, so typing can go on
    // at the series name.
    enter->setBeforeLeave(isbn, [this, isbn] {
        bool moveOn = true;
        guarded(run_.prompter, [&] { moveOn = form_.isbnEnter(isbn->text()); });
        refresh();
        if (moveOn)
            edit(QStringLiteral("syomei1"))->setFocus();
        return false;  // the focus is placed above
    });
    // Leaving the title can change whether OK and cancel are available, so both are asked again.
    connect(title, &QLineEdit::editingFinished, this, [this, title] {
        guarded(run_.prompter, [&] { form_.titleLeft(title->text()); });
        ok_->setEnabled(form_.okEnabled());
        cancel_->setEnabled(form_.cancelEnabled());
    });
    refresh();
}

TFBook2::~TFBook2()
{
    // The inputs outlive the form while the dialog goes: a focused one still
    // reports its leaving.
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
}

TLibEdit *TFBook2::addEdit(const QString &field, const QString &caption)
{
    TLibEdit *e = catalogue::makeBookInput(field, caption, this);
    // Stored in lower case, so that the differing spellings of the field names, such as BOOK_ID
    // and tourokubi, share one form of key.
    edits_.insert(field.toLower(), e);
    connect(e, &QLineEdit::textChanged, this, [this, e, field] {
        // Runs at each change of text, typed or set by code. Without the loading_ test, refresh
        // would write every value it displays straight back into the form.
        if (!loading_)
            guarded(run_.prompter, [&] { form_.setValue(field, catalogue::bookInputValue(e)); });
    });
    return e;
}

void TFBook2::refresh()
{
    loading_ = true;
    for (auto it = edits_.cbegin(); it != edits_.cend(); ++it) {
        const QString field = it.value()->objectName();
        if (field == u"ISBN")
            continue;  // holds what was typed, as any bound input
        const QString text = catalogue::bookInputText(field, form_.value(field));
        // Setting equal text would still move the cursor to the end, so an input that already
        // agrees is left alone.
        if (it.value()->text() != text)
            it.value()->setText(text);
    }
    loading_ = false;
    ok_->setEnabled(form_.okEnabled());
    cancel_->setEnabled(form_.cancelEnabled());
}

void TFBook2::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window can be shown more than once, for instance after being hidden; the form is activated
    // only the first time.
    if (activated_)
        return;
    activated_ = true;
    guarded(run_.prompter, [this] { form_.activate(); });
    // Checking by code emits no idClicked, so the source is not set again and the ISBN is not
    // cleared. A source without a button leaves all unchecked.
    if (QAbstractButton *b = sources_->button(form_.source()))
        b->setChecked(true);
    edit(QStringLiteral("ISBN"))->setFocus();
}

// Closes the window only when the form was posted. A refusal or an error leaves it open with the
// typed values, and the first test stops calls that do not come from the button.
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

// Blocks until the dialog is closed. True means the book was posted; cancel, Esc and the close box
// give false.
bool quickRegisterBook(QWidget *parent, RunContext &run, qint64 bookId)
{
    TFBook2 window(run, bookId, parent);
    return window.exec() == QDialog::Accepted;
}

}  // namespace soramiru
