/*
 * Deletes a range of patrons in three steps, each able to end the run: check both inputs, ask the
 * user, then delete and report the row count.
 */
#include "patrons/batch/PatronDeletion.h"

#include "controls/range/TSetRenge0.h"
#include "core/db/Query.h"
#include "core/ui/Prompter.h"
#include "patrons/batch/PatronRange.h"

namespace soramiru::patrons {

const QString &deletionQuestion()
{
    static const QString q = QStringLiteral(u"削除してもいいですか。");
    return q;
}

DeletionResult deletePatrons(Database &data, const QString &from, const QString &to, Prompter &prompter)
{
    if (!rangeNumber(from.trimmed()) || !rangeNumber(to.trimmed())) {
        prompter.warn(rangeRefusedMessage());
        return {DeletionResult::Refused, 0};
    }
    // Any answer other than Yes leaves the table untouched.
    if (prompter.ask(deletionQuestion(), AskButtons::YesNo, Tone::Warning) != Answer::Yes)
        return {DeletionResult::Declined, 0};
    // The five-digit forms: a bare "1" compared as text would reach every
    // number that starts with 1.
    Query q(data, QStringLiteral("DELETE FROM name WHERE Seito_No >= :PM1 AND Seito_No <= :PM2"));
    // Inputs "1" and "20" become "00001" and "00020". A range whose start lies after its end
    // matches no patron and is reported as Deleted with 0 rows.
    q.bind(QStringLiteral("PM1"), normaliseRange(from)).bind(QStringLiteral("PM2"), normaliseRange(to)).exec();
    return {DeletionResult::Deleted, q.rowsAffected()};
}

}  // namespace soramiru::patrons
