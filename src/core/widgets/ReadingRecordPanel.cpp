/*
 * Builds a settings panel of three check boxes from the stored ReadingPolicy and hands their state
 * back as one policy. The boxes hold the edited values, and shown() turns them into a policy for
 * both describe(), which rewrites the explanation, and store(), which applies it. Toggling a box
 * changes only the display; the settings wait for store().
 */
#include "core/widgets/ReadingRecordPanel.h"

#include "core/db/DbError.h"
#include "core/loans/ReadingRecord.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace soramiru {

namespace {

ReadingPolicy shown(const QCheckBox *enabled, const QCheckBox *titles, const QCheckBox *remove)
{
    ReadingPolicy p;
    p.enabled = enabled->isChecked();
    p.titles = titles->isChecked();
    p.removeOnLeaving = remove->isChecked();
    return p;
}

}  // namespace

ReadingRecordPanel::ReadingRecordPanel(TDM &dm, QWidget *parent) : SettingsPanel(parent), dm_(dm)
{
    const ReadingPolicy p = ReadingPolicy::read(dm_.settings());
    auto *layout = new QVBoxLayout(this);
    enabled_ = new QCheckBox(QStringLiteral("読書記録をとる（読書通帳に使います）"), this);
    enabled_->setAccessibleName(QStringLiteral("読書記録をとる"));
    enabled_->setChecked(p.enabled);
    titles_ = new QCheckBox(QStringLiteral("書名と著者名も記録する（外すと冊数とページ数だけ）"), this);
    titles_->setAccessibleName(QStringLiteral("書名と著者名も記録する"));
    titles_->setChecked(p.titles);
    removeOnLeaving_ = new QCheckBox(QStringLiteral("卒業・転出で利用者を削除するとき、記録も削除する"), this);
    removeOnLeaving_->setAccessibleName(QStringLiteral("卒業・転出のとき記録も削除する"));
    removeOnLeaving_->setChecked(p.removeOnLeaving);
    what_ = new QLabel(this);
    what_->setWordWrap(true);
    what_->setAccessibleName(QStringLiteral("記録する内容"));
    what_->setMinimumWidth(420);
    for (QCheckBox *box : {enabled_, titles_, removeOnLeaving_}) {
        layout->addWidget(box);
        connect(box, &QCheckBox::toggled, this, &ReadingRecordPanel::describe);
    }
    layout->addWidget(what_);
    // The setChecked() calls above ran before toggled was connected, so the first text and the
    // enabled state need this call.
    describe();
}

void ReadingRecordPanel::describe()
{
    // Greying the titles box keeps its check mark, so shown() can still give titles = true while
    // enabled is false.
    titles_->setEnabled(enabled_->isChecked());
    what_->setText(shown(enabled_, titles_, removeOnLeaving_).description());
}

QString ReadingRecordPanel::store()
{
    // Must come first: applyPolicy() below is given dm_.data() as well as the settings.
    if (!dm_.hasData())
        return QStringLiteral("データベースにつながってから設定してください。");
    try {
        ReadingRecord::applyPolicy(dm_.settings(), dm_.data(), shown(enabled_, titles_, removeOnLeaving_));
    } catch (const DbError &e) {
        // Only a DbError becomes a message here; any other exception passes to the caller.
        return QStringLiteral("読書記録の設定を保存できませんでした。\n%1").arg(e.message());
    }
    return {};
}

void registerReadingRecordPanel()
{
    // Repeated calls must not add a second entry for the same panel.
    static bool done = false;
    if (done)
        return;
    done = true;
    addSettingsPanel({ReadingRecordPanel::caption(), [](TDM &dm, QWidget *parent) { return new ReadingRecordPanel(dm, parent); }});
}

}  // namespace soramiru
