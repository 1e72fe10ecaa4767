/*
 * Turns passwords into Argon2id text through libsodium and checks passwords against such text.
 * Both ways first make sure the library has started and otherwise give an empty text or false. The
 * cost switch is shared by the whole process and read afresh for a new hash, while a check takes
 * its cost from the stored text.
 */
#include <platform/PasswordHash.h>

#include <sodium.h>

#include <QByteArray>

#include <atomic>

namespace platform {
namespace {

std::atomic<bool> g_leastCost{false};

bool SodiumReady()
{
    // A function static runs sodium_init once even when threads race; it gives 1 when already
    // started, so just negatives fail.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

QString HashPassword(const QString& password)
{
    if (!SodiumReady())
        return {};
    const QByteArray bytes = password.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    // Interactive limits: a login check must stay well under a second.
    const bool least = g_leastCost.load();
    if (crypto_pwhash_str(hash, bytes.constData(), static_cast<unsigned long long>(bytes.size()),
                          least ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          least ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        return {};
    return QString::fromLatin1(hash);
}

bool VerifyPassword(const QString& password, const QString& storedHash)
{
    if (!SodiumReady() || !IsPasswordHash(storedHash))
        return false;
    const QByteArray hash = storedHash.toLatin1();
    const QByteArray bytes = password.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), bytes.constData(),
                                    static_cast<unsigned long long>(bytes.size())) == 0;
}

void UseLeastPasswordHashCostForTests()
{
    g_leastCost = true;
}

bool IsPasswordHash(const QString& stored)
{
    return stored.startsWith(QLatin1String("$argon2id$")) && stored.size() < crypto_pwhash_STRBYTES;
}

} // namespace platform
