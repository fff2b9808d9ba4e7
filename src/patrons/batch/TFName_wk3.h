#pragma once
// "バーコード印刷": patron barcode labels on two label sheets and patron cards
// front and back, for a range of operational numbers or a list of them.

#include "core/text/Rtf.h"
#include "core/widgets/TLibEdit.h"
#include "patrons/batch/PatronLabels.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace soramiru {

class Prompter;
class TDM;

class TFName_wk3 : public QDialog {
    Q_OBJECT
public:
    TFName_wk3(TDM &dm, Prompter &prompter, QWidget *parent = nullptr);
    ~TFName_wk3() override;

    // Tests replace the picture dialog and the preview.
    void setLogoChooser(patrons::LogoChooser chooser) { chooseLogo_ = std::move(chooser); }
    void setPreview(std::function<void(const report::Report &)> preview) { preview_ = std::move(preview); }

    // "実　　行".
    void run();
    // What "実　　行" would print from the inputs as they stand.
    patrons::LabelRequest request() const;
    // The context menu's "フォント変更" ends here.
    void setBackFont(const QString &family, double sizePt);
    const rtf::RichText &backText() const;

    QRadioButton *paperButton(patrons::LabelPaper paper) const;
    QRadioButton *rangeModeButton() const { return rangeMode_; }
    QRadioButton *listModeButton() const { return listMode_; }
    TLibEdit *fromEdit() const { return from_; }
    TLibEdit *toEdit() const { return to_; }
    QTableWidget *numberList() const { return list_; }
    TLibEdit *titleEdit() const { return title_; }
    QPlainTextEdit *backEdit() const { return back_; }
    TLibEdit *skipEdit() const { return skip_; }
    TLibEdit *topEdit() const { return top_; }
    TLibEdit *leftEdit() const { return left_; }
    TLibEdit *sizeEdit() const { return size_; }
    QCheckBox *hideNumberBox() const { return hideNumber_; }
    QPushButton *runButton() const { return run_; }

    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void load();
    void save();
    void showMode();
    void backContextMenu(const QPoint &pos);
    patrons::LabelPaper paper() const;

    TDM &dm_;
    Prompter &prompter_;
    patrons::LogoChooser chooseLogo_;
    std::function<void(const report::Report &)> preview_;
    QString rememberedLogo_;
    mutable rtf::RichText backText_;
    // The back text as read (or empty when there was no file), so that the
    // file is written only when it changed; a file that could not be read is
    // left for the librarian to mend unless a new text is typed.
    rtf::RichText loadedBack_;
    bool backUnreadable_ = false;
    bool saved_ = false;

    QRadioButton *papers_[4] = {};
    QRadioButton *rangeMode_ = nullptr;
    QRadioButton *listMode_ = nullptr;
    QGroupBox *rangeBox_ = nullptr;
    TLibEdit *from_ = nullptr;
    TLibEdit *to_ = nullptr;
    QTableWidget *list_ = nullptr;
    TLibEdit *title_ = nullptr;
    QPlainTextEdit *back_ = nullptr;
    TLibEdit *skip_ = nullptr;
    TLibEdit *top_ = nullptr;
    TLibEdit *left_ = nullptr;
    TLibEdit *size_ = nullptr;
    QCheckBox *hideNumber_ = nullptr;
    QPushButton *run_ = nullptr;
    QPushButton *close_ = nullptr;
};

}  // namespace soramiru
