#pragma once
// Errors of the text routines. Callers stop the action in hand and show the
// message; nothing here is recoverable by retrying.

#include "core/AppError.h"

namespace soramiru {

// A text that should have held a number or a date did not.
class ConversionError : public AppError {
public:
    using AppError::AppError;
};

// UTF-8 input with a byte that cannot start a character.
class Utf8Error : public AppError {
public:
    Utf8Error() : AppError(QStringLiteral("UTF-8 Unknown code.")) {}
};

}  // namespace soramiru
