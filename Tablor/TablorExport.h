/*
 * Marks symbols visible while the library itself is built, nothing otherwise.
 */
#pragma once

#if defined(TABLOR_LIBRARY)
#define TABLOR_EXPORT __attribute__((visibility("default")))
#else
#define TABLOR_EXPORT
#endif
