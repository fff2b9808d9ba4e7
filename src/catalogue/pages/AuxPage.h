#pragma once
// The "補助作業" page of the book window: merging another catalogue, the
// book-number range out to CSV or TSV and back, the batch windows, and the
// hidden maintenance commands. The work is AuxWork's.

#include "catalogue/pages/AuxWork.h"

#include <QWidget>

class QButtonGroup;

namespace soramiru::catalogue {

class BookPageHost;

class AuxPage : public QWidget {
    Q_OBJECT
public:
    AuxPage(BookPageHost &host, QWidget *parent = nullptr);

    // An empty catalogue offers the import of another program's file at once.
    void showImportPanel();

private:
    void exportRange(bool tabs);
    void importFile(bool tabs);
    void mergeCatalogue();

    BookPageHost &host_;
    AuxWork aux_;
    QButtonGroup *mergeMode_ = nullptr;
    QWidget *importPanel_ = nullptr;
};

}  // namespace soramiru::catalogue
