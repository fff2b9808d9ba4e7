#pragma once
// The import windows under the names the book window finds them by
// ("TBookMarcLoad", "TBookCSVLoad"). The program's start calls this once.

namespace soramiru::imports {

void registerImportWindows();

}  // namespace soramiru::imports
