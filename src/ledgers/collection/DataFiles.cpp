#include "ledgers/collection/DataFiles.h"

#include "core/AppError.h"

#include <QFile>

// Resources of a static library are registered by hand: nothing else refers
// to their object file, so the linker would leave it out.
static void initCollectionResources() { Q_INIT_RESOURCE(collection); }

namespace soramiru::ledgers::collection {

std::vector<std::vector<double>> readDataFile(const QString &name)
{
    static const bool registered = (initCollectionResources(), true);
    (void)registered;
    QFile file(QStringLiteral(":/collection/") + name);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw AppError(QStringLiteral(u"データファイル %1 が読めません。").arg(name));
    std::vector<std::vector<double>> rows;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        std::vector<double> row;
        for (const QString &field : line.split(u'\t')) {
            bool ok = false;
            row.push_back(field.trimmed().toDouble(&ok));
            if (!ok)
                throw AppError(QStringLiteral(u"データファイル %1 の行「%2」が正しくありません。").arg(name, line));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace soramiru::ledgers::collection
