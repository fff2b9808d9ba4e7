#pragma once

#include "core/AppError.h"

namespace soramiru {

// A failed database operation. Carries the engine's own message; callers show
// it or skip their step, they never look at codes.
class DbError : public AppError {
public:
    using AppError::AppError;
};

// The server connection went away (the server restarted, the network
// dropped, the session was ended). Whatever was under way has been dropped
// by the server; the next statement outside a transaction connects again.
class ConnectionLost : public DbError {
public:
    explicit ConnectionLost(const QString &detail = {});
    // The text every such error begins with.
    static QString lead();
};

}  // namespace soramiru
