#pragma once
// Small checks both book imports share: the values a file line may carry into
// BOOK, and the error that stops an import at a line.

#include "core/AppError.h"
#include "core/Progress.h"
#include "core/books/BookStore.h"
#include "core/db/Database.h"
#include "core/tables/ImportReview.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

namespace soramiru::imports {

// Stops an import at a line of the file; the import undoes its work and shows
// the message, which names the line.
class LineFault : public AppError {
public:
    LineFault(int line, const QString &what)
        : AppError(QStringLiteral("%1 行目: %2").arg(line).arg(what)), line_(line)
    {
    }
    int line() const { return line_; }

private:
    int line_;
};

// Why text cannot go into the catalogue as it stands: a character Shift-JIS
// lacks or a control character other than a tab or a line break (what a
// binary file decodes to). Empty when fine.
QString unfitCharacter(QStringView text);

// The stored ISBN (978 and nine digits, no check digit) of a 10- or 13-digit
// ISBN, hyphens and blanks ignored; nullopt when the text is no such ISBN.
std::optional<QString> storedIsbn(const QString &text);

// A price or class number: digits with one decimal point (a thousands comma
// allowed in prices). nullopt when it is not one.
std::optional<double> decimalNumber(const QString &text, bool allowCommas = false);

// Each character of the text that unfitCharacter objects to, replaced by 〓
// (the mark a Japanese text shows for a character it lacks; a surrogate pair
// is one character); nullopt when the text is fine as it is.
std::optional<QString> withUnfitReplaced(const QString &text);
// The review's reason for a value withUnfitReplaced changed.
QString unfitReplacedReason(const QString &text);

// The class of an NDC number (0 to 999, with decimals) with its last digit
// dropped: 913.6 and 913 give 910; nullopt for a number outside the
// classification (12345, -913, twenty digits), which no book can take.
std::optional<qint64> classTens(double n);
// The review's reason for such a number.
QString classOutOfRangeReason();

// Begins and ends the progress with the work and steps it every so many lines.
class ProgressSteps {
public:
    ProgressSteps(Progress *progress, qint64 total) : p_(progress), total_(total)
    {
        if (p_) {
            p_->begin();
            p_->step(0, total_);
        }
    }
    ~ProgressSteps()
    {
        if (p_) {
            p_->step(total_, total_);
            p_->end();
        }
    }
    ProgressSteps(const ProgressSteps &) = delete;
    ProgressSteps &operator=(const ProgressSteps &) = delete;
    // Whether the user stopped the work before step done.
    bool cancelledAt(qint64 done)
    {
        if (!p_)
            return false;
        if (done % kEvery == 0)
            p_->step(done, total_);
        return p_->cancelled();
    }

private:
    static constexpr int kEvery = 100;
    Progress *p_;
    qint64 total_;
};

// The numbers of the catalogue's books, read once so that a long file asks
// the engine nothing per line before it writes.
QSet<qint64> bookNumbers(Database &db);

// Cuts each text of the row longer than its BOOK field at the field's byte
// size (a character boundary) and lists it in the review as a change of line.
void fitToBook(BookRow &row, int line, tableio::ImportReview &review);

// work(0) … work(count - 1), shared out in blocks among the cores, the
// calling thread one of them; an exception of any one is rethrown here once
// all have stopped. For the work a line makes on its own (no shared state
// written), so a long file's review takes less time.
void forEachInParallel(std::size_t count, const std::function<void(std::size_t)> &work);

// The message of a write stopped because the catalogue changed since the review.
QString catalogueChangedMessage();
// The message of a write the engine refused: nothing of the file was written.
QString notWrittenMessage(const QString &engineError);

// Line numbers for a message: "3, 7, 12" and, past a dozen, how many more.
QString lineList(const QList<int> &lines);

}  // namespace soramiru::imports
