#pragma once
// Codes are kept as salted PBKDF2 hashes, never as the code itself.

#include <QString>

namespace soramiru::passwordhash {

// "pbkdf2-sha256$<iterations>$<salt>$<hash>" with a fresh random salt.
QString make(const QString &code);
bool matches(const QString &stored, const QString &code);

}  // namespace soramiru::passwordhash
