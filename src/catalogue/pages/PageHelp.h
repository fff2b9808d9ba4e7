#pragma once
// The explanatory pages of "補助作業" and "蔵書点検", shipped inside the
// program and written out for the desktop browser.

#include <QString>

namespace soramiru::help {

QString dataExchangeHelpHtml();
QString stockCheckHelpHtml();
// Each writes its page into folder (a temporary folder when empty) and answers its path.
QString writeDataExchangeHelp(const QString &folder);
QString writeStockCheckHelp(const QString &folder);

}  // namespace soramiru::help
