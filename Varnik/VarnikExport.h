/*
 * Gives marked symbols default visibility when VARNIK_LIBRARY is defined, and nothing otherwise.
 */
#pragma once

#if defined(VARNIK_LIBRARY)
#define VARNIK_EXPORT __attribute__((visibility("default")))
#else
#define VARNIK_EXPORT
#endif
