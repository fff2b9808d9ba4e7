#pragma once
// Who uses a server's data. Every program holds a shared advisory lock on its
// data connection for as long as it is connected; a restore needs it alone.
// The server drops a lock with its session, so a workstation that lost power
// holds nothing.

#include "core/db/Database.h"

#include <QString>

#include <optional>

namespace soramiru::backup::serveruse {

// Registers the connection as a user; false while a restore holds the data.
bool share(Database &data);
// Holds the data alone; the message naming the other users when it cannot.
std::optional<QString> takeAlone(Database &data);
// Back from alone to shared.
void releaseAlone(Database &data);

}  // namespace soramiru::backup::serveruse
