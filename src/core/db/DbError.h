#pragma once

#include "core/AppError.h"

namespace soramiru {

// A failed database operation. Carries the engine's own message; callers show
// it or skip their step, they never look at codes.
class DbError : public AppError {
public:
    using AppError::AppError;
};

}  // namespace soramiru
