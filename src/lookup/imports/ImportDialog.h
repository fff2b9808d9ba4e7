#pragma once
// What the book import windows share: the heading, the progress strip, and one
// import at a time run behind it, which Escape or "中止" stops.

#include "core/tables/ImportReview.h"
#include "core/ui/Prompter.h"

#include <QDialog>
#include <QList>

#include <functional>

class QVBoxLayout;

namespace soramiru::imports {

class ImportProgress;

class ImportDialog : public QDialog {
    Q_OBJECT
public:
    ImportProgress *progress() const { return progress_; }

    // Shows the review of a file and answers whether to write it ("取込実行").
    using Reviewer = std::function<bool(const tableio::ImportReview &review, const QString &file)>;
    // Tests answer without the review window.
    void setReviewer(Reviewer reviewer) { reviewer_ = std::move(reviewer); }

protected:
    // The window's title and heading; the progress strip is made here and
    // placed by the window (`body()->addWidget(progress())`).
    ImportDialog(Prompter &prompter, const QString &objectTitle, const QString &heading, QWidget *parent);

    QVBoxLayout *body() const { return body_; }
    // Runs `import` with `controls` disabled and the strip running; false
    // when it failed (the error already shown).
    bool runImport(const QList<QWidget *> &controls, const std::function<void()> &import);
    // Escape while an import runs stops it (the import undoes its file).
    void reject() override;

    Prompter &prompter_;
    Reviewer reviewer_;

private:
    QVBoxLayout *body_;
    ImportProgress *progress_;
};

}  // namespace soramiru::imports
