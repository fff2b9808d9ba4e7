#pragma once
// "他社図書館ソフトのＣＳＶデータ読込": one button per source of book CSV
// files; each asks for a file, shows its review, imports it on "取込実行"
// and closes the window (a cancelled review writes nothing and keeps it open).

#include "core/startup/TDM.h"
#include "core/ui/Prompter.h"
#include "lookup/imports/BookCsvImport.h"
#include "lookup/imports/ImportDialog.h"

#include <functional>
#include <map>

class QPushButton;

namespace soramiru::imports {

class TBookCSVLoad : public ImportDialog {
    Q_OBJECT
public:
    TBookCSVLoad(TDM &dm, Prompter &prompter, QWidget *parent = nullptr);

    // Asks for the file of a source; an empty answer is a cancel. Tests answer without a dialog.
    void setFileChooser(std::function<QString(CsvSource)> chooser) { chooseFile_ = std::move(chooser); }
    // A source's button.
    void load(CsvSource source);

    QPushButton *sourceButton(CsvSource source) const { return buttons_.at(source); }
    QPushButton *closeButton() const { return close_; }
    const CsvImportResult &lastResult() const { return last_; }

private:
    QString askFile();

    TDM &dm_;
    BookCsvImport import_;
    std::function<QString(CsvSource)> chooseFile_;
    CsvImportResult last_;
    std::map<CsvSource, QPushButton *> buttons_;
    QPushButton *close_;
};

}  // namespace soramiru::imports
