#pragma once
// Symbol export of the two platform libraries: PlatformCore (no widgets)
// and PlatformUi (everything that shows, prints or listens).

#if defined(PLATFORM_CORE_LIBRARY)
#define PLATFORM_CORE_EXPORT __attribute__((visibility("default")))
#else
#define PLATFORM_CORE_EXPORT
#endif

#if defined(PLATFORM_UI_LIBRARY)
#define PLATFORM_UI_EXPORT __attribute__((visibility("default")))
#else
#define PLATFORM_UI_EXPORT
#endif
