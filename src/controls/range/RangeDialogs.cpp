#include "controls/range/RangeDialogs.h"

#include <QCoreApplication>

namespace soramiru {

namespace {

RangeDialogs *current = nullptr;

// Widgets must go before the application object does.
void dropRangeDialogs();

}  // namespace

RangeDialogs::RangeDialogs()
    : number_(std::make_unique<TSetRenge0>(RangeStart, RangeEnd)),
      date_(std::make_unique<TSetRenge1>(RangeStart, RangeEnd))
{
}

RangeDialogs &RangeDialogs::instance()
{
    if (!current) {
        current = new RangeDialogs;
        qAddPostRoutine(dropRangeDialogs);
    }
    return *current;
}

namespace {

void dropRangeDialogs()
{
    delete current;
    current = nullptr;
}

}  // namespace

}  // namespace soramiru
