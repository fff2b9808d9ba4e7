#pragma once
// Errors of the text routines. Callers stop the action in hand and show the
// message; nothing here is recoverable by retrying.

#include <QString>

#include <stdexcept>

namespace soramiru {

// A text that should have held a number or a date did not.
class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(const QString &message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

// UTF-8 input with a byte that cannot start a character.
class Utf8Error : public std::runtime_error {
public:
    Utf8Error() : std::runtime_error("UTF-8 Unknown code.") {}
    QString message() const { return QStringLiteral("UTF-8 Unknown code."); }
};

}  // namespace soramiru
