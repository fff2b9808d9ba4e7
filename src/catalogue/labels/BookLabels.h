#pragma once
// Book labels: barcode labels by number (TFBOOK_WK1), barcode labels with
// titles (TFBOOK_WK2) and colour spine labels (TFBOOK_WK3). What the windows
// remember, which rows they print, and the label sheets they print on.

#include "core/db/Database.h"
#include "reports/Report.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>

namespace soramiru {
class Prompter;
class TDM;
}

namespace soramiru::catalogue::labels {

enum class Sheet {
    Sheet3x10,   // エーワン 28451 (WK1, WK2)
    Sheet4x11,   // エーワン 28388 (WK1)
    Sheet5x13,   // エーワン 72265 (WK1)
    Hisago6x10,  // ヒサゴ OP3015 (WK3)
    Spine5x13,   // エーワン 72265 (WK3)
};

struct SheetGeometry {
    int columns;
    double labelWidthMm;
    double labelHeightMm;
    double topMm, leftMm, rightMm, bottomMm;  // top and left before adjustment
    int rows;
    int perSheet() const { return columns * rows; }
};
const SheetGeometry &geometry(Sheet sheet);

enum class Emphasis { None, Black, Blue, Red, Yellow };
struct EmphasisColours {
    QColor background;
    QColor text;
};
EmphasisColours emphasisColours(Emphasis emphasis);

// The colour of a spine-label code (yobi1_ID, 0 to 12): the frame of a
// printed label and the swatch of the book window; `otherwise` for any other code.
QColor spineColour(qint64 code, const QColor &otherwise = QColor(Qt::black));

// A number input as it is written back on leaving: its integer, 0 when it is not one.
QString normaliseNumber(const QString &text);
// The integer a number input holds; nullopt when it holds none.
std::optional<qint64> numberOf(const QString &text);

// The inputs the label windows keep in Regist row 1 of the settings database.
struct LabelSettings {
    QString start = QStringLiteral("1");  // P1
    QString end = QStringLiteral("1");    // P2
    int topMm = 0;                        // P4
    int leftMm = 0;                       // P5
    int fontSize = 9;                     // P6
    std::optional<int> sheet;             // P7: 0 3x10, 1 4x11, 2 5x13
    std::optional<int> emphasis;          // P8: Emphasis
    std::optional<int> namePosition;      // P9: 0 above the barcode, 1 below
    int paperSource = 1;                  // P10: 0 自動選択, 1 手差
};
inline constexpr int kRegistId = 1;

// Reads row 1, appending it when missing.
LabelSettings loadSettings(Database &settings);
// Writes only the fields a window keeps (the others stay as they are).
enum class Keeper { WK1, WK2, WK3 };
void saveSettings(Database &settings, Keeper window, const LabelSettings &values);

// The organisation name printed on the labels (the settings row, else the run's value).
QString organisationName(TDM &dm);

// Messages of a refused print.
namespace message {
QString badStart();
QString badEnd();
QString reversedRange();
QString badPages();
QString nothingToPrint();
QString badListed(const QString &typed);
QString duplicateListed(const QString &typed);
QString bookNotFound();
QString setMainClassQuestion();
}  // namespace message

// What each window hands to its print button.
struct Common {
    int skip = 0;
    int topMm = 0;
    int leftMm = 0;
    Emphasis emphasis = Emphasis::None;
    bool nameBelow = false;
    QString organisationName;
};

struct NumberLabels {  // WK1
    Sheet sheet = Sheet::Sheet4x11;
    bool listed = false;
    QString start;  // as typed: its length moves the barcode
    QString pages = QStringLiteral("1");
    QStringList numbers;  // the list's rows, read up to the first empty one
    int fontSize = 9;
    Common common;
};

struct TitleLabels {  // WK2
    QString start;
    QString end;
    Common common;
};

struct SpineLabels {  // WK3
    Sheet sheet = Sheet::Hisago6x10;
    bool listed = false;  // print the books marked by scanning
    int workstation = 1;  // whose marks (marks::workstationMark)
    QString start;
    QString pages = QStringLiteral("1");
    Common common;
};

// The rows to print (the skip rows first, marked by their filler column), or
// nullopt when refused (the message has been told). WK1 builds its work table
// in the settings database, WK2 and WK3 theirs in the data database; WK3 in
// range mode marks the range's books first.
std::optional<std::shared_ptr<report::RowTable>> selectRows(Database &settings, const NumberLabels &request,
                                                            Prompter &prompter);
std::optional<std::shared_ptr<report::RowTable>> selectRows(Database &data, const TitleLabels &request,
                                                            Prompter &prompter);
std::optional<std::shared_ptr<report::RowTable>> selectRows(Database &data, const SpineLabels &request,
                                                            Prompter &prompter);

report::Report numberLabelReport(const NumberLabels &request, std::shared_ptr<const report::DataSource> rows);
report::Report titleLabelReport(const TitleLabels &request, std::shared_ptr<const report::DataSource> rows);
report::Report spineLabelReport(const SpineLabels &request, std::shared_ptr<const report::DataSource> rows);

// The three lines of a call number split at "-", each at most 20 characters.
QStringList callNumberLines(const QString &seikyu);

// WK3's print marks (BOOK.yobi5_ID = 1).
// The spine-label marks (BOOK.yobi5_ID) belong to a workstation: each
// marks with a number of its own, so opening the window on one workstation
// never clears the list another is scanning. 1 is the mark of earlier versions.
namespace marks {
// This working folder's mark, drawn once and kept in its settings database.
int workstationMark(Database &settings);
void clear(Database &data, int workstation = 1);
// Marks the book; false when there is no such book.
bool mark(Database &data, qint64 bookId, int workstation = 1);
// Marks every book with a number from start to start + count - 1.
void markRange(Database &data, qint64 start, qint64 count, int workstation = 1);
// The marked books: Book_ID, syomei2, seikyu, NDC_ID, yobi1_ID, by number.
std::shared_ptr<report::RowTable> marked(Database &data, int workstation = 1);
}  // namespace marks

// "大分類設定": every book with a class code and no label colour takes the
// class's first digit as its colour. Answers the number of books set.
int setMainClasses(Database &data);

}  // namespace soramiru::catalogue::labels
