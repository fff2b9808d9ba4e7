#pragma once
// The fixture catalogue in the desk's data, and the pupils' catalogue reading
// it on a read-only connection of its own, as the served page does.

#include "opac/OpacFixture.h"
#include "support/DataFixtures.h"

#include "opac/CatalogueQuery.h"
#include "search/WordIndex.h"

#include <memory>

namespace soramiru::test {

class CatalogueReaderTest : public DataTablesTest {
protected:
    // desksChangeLog: the desks' change log is there, as on a library whose
    // desk has searched once. Nothing is opened when the test is skipped.
    void setUpReader(bool desksChangeLog)
    {
        DataTablesTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        opacfixture::fill(*db);
        if (desksChangeLog)
            search::WordIndex::installChangeLog(*db);
        reader = scratch->openAnother();
        reader->exec(reader->dialect().readOnlySessionSql());
        index.setReadOnly(true);
        query = std::make_unique<opac::CatalogueQuery>(*reader, &index, &opacfixture::today);
    }

    std::unique_ptr<Database> reader;
    search::WordIndex index;
    std::unique_ptr<opac::CatalogueQuery> query;
};

}  // namespace soramiru::test
