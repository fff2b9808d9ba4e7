#pragma once
// "MARCデータの読込み": books from a MARC text file, numbered from a start
// number or by the file, with default codes for the lines that give none.

#include "core/startup/TDM.h"
#include "core/ui/Prompter.h"
#include "lookup/imports/ImportDialog.h"
#include "lookup/imports/MarcFileImport.h"

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace soramiru::imports {

class TBookMarcLoad : public ImportDialog {
    Q_OBJECT
public:
    TBookMarcLoad(TDM &dm, Prompter &prompter, QWidget *parent = nullptr);

    // Asks for the file; an empty answer is a cancel. Tests answer without a dialog.
    void setFileChooser(std::function<QString()> chooser) { chooseFile_ = std::move(chooser); }
    // The window's choices as the import takes them.
    MarcImportOptions options() const;
    // "実　　行".
    void Button1Click();

    QRadioButton *nissyorenRadio() const { return nissyoren_; }
    QRadioButton *oplRadio() const { return opl_; }
    QRadioButton *fromStartRadio() const { return fromStart_; }
    QRadioButton *fromFileRadio() const { return fromFile_; }
    QLineEdit *startEdit() const { return start_; }
    QComboBox *hknBox() const { return hkn_; }
    QComboBox *zaigenBox() const { return zaigen_; }
    QComboBox *ukeireBox() const { return ukeire_; }
    QPushButton *runButton() const { return run_; }
    QPushButton *closeButton() const { return close_; }
    const MarcImportResult &lastResult() const { return last_; }

private:
    QString askFile();
    void fillCodes(QComboBox *box, const QString &table);

    TDM &dm_;
    MarcFileImport import_;
    std::function<QString()> chooseFile_;
    MarcImportResult last_;
    QRadioButton *nissyoren_, *opl_, *fromStart_, *fromFile_;
    QLineEdit *start_;
    QWidget *startRow_;
    QComboBox *hkn_, *zaigen_, *ukeire_;
    QPushButton *run_, *close_;
};

}  // namespace soramiru::imports
