#pragma once
// Patron barcode labels and patron cards: which patrons, on which paper, and
// what "実　　行" of the label window does before the preview.

#include "core/db/Database.h"
#include "core/text/Rtf.h"
#include "patrons/batch/PatronBatchSettings.h"
#include "reports/Report.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace soramiru {
class Prompter;
}

namespace soramiru::patrons {

inline constexpr int kMaxListedNumbers = 98;

struct PatronSelection {
    QString from;
    QString to;
    bool listed = false;
    // The rows of the number list as typed; read up to the first empty row.
    QStringList numbers;
    int skip = 0;
};

// The listed numbers that count: the first 98 rows up to the first empty one.
QStringList listedNumbers(const QStringList &rows);

// Rebuilds the work table WTBL of the data database with one filler row per
// label to skip ("-1", "-2", ...) and answers the rows to print (Name_ID,
// Seito_No, Name, and filler: 1 on a skip row, 0 on a patron): the fillers
// first, then the patrons by operational number.
// Listed numbers are compared as bound values, never read as SQL.
std::shared_ptr<report::RowTable> selectLabelRows(Database &data, const PatronSelection &selection);

// A filler row (marked by its filler column, not by its number) prints as a blank label.
bool isFillerRow(const report::RowContext &row);

struct LabelLayout {
    LabelPaper paper = LabelPaper::Sheet4x11;
    double topAdjustMm = 0;
    double leftAdjustMm = 0;
    double schoolNameSizePt = 9;
    bool hideSeitoNo = false;
    QString organisationName;
    QString cardTitle;
    QString logoFile;  // empty: no logo on the card
    rtf::RichText backText;
};

struct PaperGeometry {
    int columns;
    std::vector<double> columnLefts;
    double labelWidth;
    double labelHeight;
    double left, right, top, bottom;  // top and left before adjustment
};
const PaperGeometry &paperGeometry(LabelPaper paper);

// One label or card per row, down each column, then across.
report::Report patronLabelReport(const LabelLayout &layout, std::shared_ptr<const report::DataSource> rows);

// What the window hands to "実　　行".
struct LabelRequest {
    PatronSelection selection;
    LabelLayout layout;
    // Reg row 1's logo file: where the picture dialog starts.
    QString rememberedLogo;
};

// Asks for a picture file starting at the given one; empty when cancelled.
using LogoChooser = std::function<QString(const QString &start)>;

struct LabelRun {
    report::Report report;
    // The logo file to remember (the chosen one, or the remembered one unchanged).
    QString rememberedLogo;
};

// "実　　行": checks the range, selects the patrons, and for the card front
// asks whether to print the logo. nullopt when refused (the message is told).
std::optional<LabelRun> prepareLabels(Database &data, const LabelRequest &request, Prompter &prompter,
                                      const LogoChooser &chooseLogo);

const QString &logoQuestion();

}  // namespace soramiru::patrons
