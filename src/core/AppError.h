#pragma once
// The one base of the program's own errors. Every error that may reach a
// window's handler derives from it, so the boundary that catches it (see
// core/widgets/Guard.h) can show its text and let the window go on.

#include <QString>

#include <stdexcept>

namespace soramiru {

class AppError : public std::runtime_error {
public:
    explicit AppError(const QString &message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

}  // namespace soramiru
