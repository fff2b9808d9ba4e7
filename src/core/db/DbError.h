#pragma once

#include <QString>

#include <stdexcept>

namespace soramiru {

// A failed database operation. Carries the engine's own message; callers show
// it or skip their step, they never look at codes.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString &message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

}  // namespace soramiru
