#pragma once
// The three label windows of the book window's "図書ラベル印刷" page. Each
// reads Regist row 1 when it opens and writes it back when it closes; the
// print buttons hand the report to the run's report presenter.

#include "catalogue/labels/BookLabels.h"

#include <QDialog>

class QAbstractButton;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace soramiru {

class Prompter;
class TDM;
class TLibEdit;

namespace report {
class ReportPresenter;
}

// Opens TFBOOK_WK1, TFBOOK_WK2 and TFBOOK_WK3 by their class names.
void registerLabelWindows();

// Inputs shared by the three windows.
class LabelWindowBase : public QDialog {
    Q_OBJECT
public:
    TLibEdit *startEdit() const { return start_; }
    TLibEdit *skipEdit() const { return skip_; }
    TLibEdit *topEdit() const { return top_; }
    TLibEdit *leftEdit() const { return left_; }
    QPushButton *runButton() const { return run_; }
    QRadioButton *emphasisButton(catalogue::labels::Emphasis e) const { return emphasis_[static_cast<int>(e)]; }
    QRadioButton *nameBelowButton() const { return nameBelow_; }

    void done(int result) override;

protected:
    LabelWindowBase(TDM &dm, Prompter &prompter, report::ReportPresenter *reports, QWidget *parent);
    // A number input, rewritten to its integer when left.
    TLibEdit *numberEdit(QWidget *parent, int maxLength, const QString &caption);
    QWidget *buildEmphasis();
    QGroupBox *buildSkip();
    QGroupBox *buildMargins();
    QWidget *buildButtons(const QString &runCaption);
    catalogue::labels::Common common() const;
    void present(const report::Report &report);
    virtual void save(catalogue::labels::LabelSettings &settings) const = 0;

    TDM &dm_;
    Prompter &prompter_;
    report::ReportPresenter *reports_;
    catalogue::labels::LabelSettings settings_;

    TLibEdit *start_ = nullptr;
    TLibEdit *skip_ = nullptr;
    TLibEdit *top_ = nullptr;
    TLibEdit *left_ = nullptr;
    QRadioButton *emphasis_[5] = {};
    QRadioButton *nameAbove_ = nullptr;
    QRadioButton *nameBelow_ = nullptr;
    QPushButton *run_ = nullptr;
    QPushButton *close_ = nullptr;

private:
    bool saved_ = false;
};

// "図書のバーコード印刷（１）": barcode labels by number, before the books exist.
class TFBOOK_WK1 : public LabelWindowBase {
    Q_OBJECT
public:
    TFBOOK_WK1(TDM &dm, Prompter &prompter, report::ReportPresenter *reports, QWidget *parent = nullptr);

    // "印刷実行".
    void run();
    catalogue::labels::NumberLabels request() const;

    QRadioButton *sheetButton(catalogue::labels::Sheet sheet) const { return sheets_[static_cast<int>(sheet)]; }
    QRadioButton *rangeModeButton() const { return rangeMode_; }
    QRadioButton *listModeButton() const { return listMode_; }
    TLibEdit *pagesEdit() const { return pages_; }
    TLibEdit *sizeEdit() const { return size_; }
    QTableWidget *numberList() const { return list_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void save(catalogue::labels::LabelSettings &settings) const override;

private:
    void showMode();

    QRadioButton *sheets_[3] = {};
    QRadioButton *rangeMode_ = nullptr;
    QRadioButton *listMode_ = nullptr;
    QGroupBox *rangeBox_ = nullptr;
    TLibEdit *pages_ = nullptr;
    TLibEdit *size_ = nullptr;
    QTableWidget *list_ = nullptr;
};

// "図書のバーコード印刷(2)": barcode labels with titles for registered books.
class TFBOOK_WK2 : public LabelWindowBase {
    Q_OBJECT
public:
    TFBOOK_WK2(TDM &dm, Prompter &prompter, report::ReportPresenter *reports, QWidget *parent = nullptr);

    // "実　　行".
    void run();
    catalogue::labels::TitleLabels request() const;
    TLibEdit *endEdit() const { return end_; }

protected:
    void save(catalogue::labels::LabelSettings &settings) const override;

private:
    TLibEdit *end_ = nullptr;
};

// "図書のバーコード印刷(3)": colour spine labels with the call number.
class TFBOOK_WK3 : public LabelWindowBase {
    Q_OBJECT
public:
    TFBOOK_WK3(TDM &dm, Prompter &prompter, report::ReportPresenter *reports, QWidget *parent = nullptr);

    // "印　刷　実　行".
    void run();
    // Enter in the scan input.
    void scan();
    // "大分類設定".
    void setMainClasses();
    catalogue::labels::SpineLabels request() const;

    QRadioButton *sheetButton(catalogue::labels::Sheet sheet) const
    {
        return sheet == catalogue::labels::Sheet::Spine5x13 ? sheets_[1] : sheets_[0];
    }
    QRadioButton *rangeModeButton() const { return rangeMode_; }
    QRadioButton *listModeButton() const { return listMode_; }
    QRadioButton *paperSourceButton(int i) const { return sources_[i]; }
    TLibEdit *pagesEdit() const { return pages_; }
    TLibEdit *scanEdit() const { return scan_; }
    QTableWidget *markedGrid() const { return grid_; }
    QPushButton *mainClassButton() const { return mainClass_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void save(catalogue::labels::LabelSettings &settings) const override;

private:
    void showMode();
    void refreshGrid();

    QRadioButton *sheets_[2] = {};
    QRadioButton *sources_[2] = {};
    QRadioButton *rangeMode_ = nullptr;
    QRadioButton *listMode_ = nullptr;
    QGroupBox *rangeBox_ = nullptr;
    QGroupBox *scanBox_ = nullptr;
    QWidget *mainClassPanel_ = nullptr;
    QPushButton *mainClass_ = nullptr;
    TLibEdit *pages_ = nullptr;
    TLibEdit *scan_ = nullptr;
    QTableWidget *grid_ = nullptr;
    int workstation_ = 1;  // this workstation's spine-label mark
};

}  // namespace soramiru
