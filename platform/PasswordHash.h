#pragma once
// Account and member passwords are kept only as Argon2id hashes.

#include <platform/PlatformExport.h>

#include <QString>

namespace platform {

// The Argon2id hash text of a password, for storage. Empty on failure
// (out of memory); a caller never stores an empty hash.
PLATFORM_CORE_EXPORT QString HashPassword(const QString& password);

// True when the password matches the stored hash. A stored text that is
// not a hash never matches.
PLATFORM_CORE_EXPORT bool VerifyPassword(const QString& password, const QString& storedHash);

// True when the stored text has the form of a hash made by HashPassword.
PLATFORM_CORE_EXPORT bool IsPasswordHash(const QString& stored);

// Tests: hashes made from here on cost the library's least time and memory.
// A hash carries its own cost, so every stored hash still verifies.
PLATFORM_CORE_EXPORT void UseLeastPasswordHashCostForTests();

} // namespace platform
