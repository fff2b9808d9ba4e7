/*
 * Binds both dialogs to the same two strings; the one closed last sets them.
 */
#include "controls/range/RangeDialogs.h"

namespace soramiru {

RangeDialogs::RangeDialogs()
    : number_(std::make_unique<TSetRenge0>(RangeStart, RangeEnd)),
      date_(std::make_unique<TSetRenge1>(RangeStart, RangeEnd))
{
}

RangeDialogs::~RangeDialogs() = default;

}  // namespace soramiru
