/*
 * Turns a code into a salted PBKDF2 text and checks a code against such a text. make draws a new
 * salt each time, so the same code gives different texts and two of them cannot be compared
 * directly; matches repeats the derivation with the stored salt and count.
 */
#include "core/startup/PasswordHash.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace soramiru::passwordhash {
namespace {

// Written into each text, so a new value affects only codes made later; older ones are checked
// with their own count.
constexpr int kIterations = 20000;
constexpr int kKeyLength = 32;

QByteArray derive(const QString &code, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, code.toUtf8(), salt, iterations, kKeyLength);
}

}  // namespace

QString make(const QString &code)
{
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(kIterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(derive(code, salt, kIterations).toBase64()));
}

bool matches(const QString &stored, const QString &code)
{
    const QStringList parts = stored.split(u'$');
    // Base64 never contains '$', so a text from make splits into exactly four parts: scheme,
    // count, salt (24 characters) and hash (44).
    if (parts.size() != 4 || parts[0] != u"pbkdf2-sha256")
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations <= 0)
        return false;
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    const QByteArray actual = derive(code, QByteArray::fromBase64(parts[2].toLatin1()), iterations);
    // Compare without an early exit.
    if (expected.size() != actual.size())
        return false;
    // Collects the differing bits of all byte pairs; it stays 0 only if every pair is equal.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < actual.size(); ++i)
        diff |= static_cast<unsigned char>(expected[i] ^ actual[i]);
    return diff == 0;
}

}  // namespace soramiru::passwordhash
