#pragma once
// "図書の引当説明": how a book's data is found from its ISBN, a page shipped
// inside the program and written out for the desktop browser.

#include <QString>

namespace soramiru::help {

QString lookupHelpHtml();
// Writes the page into folder (a temporary folder when empty) and answers its path.
QString writeLookupHelp(const QString &folder);

}  // namespace soramiru::help
