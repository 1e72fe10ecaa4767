#pragma once
// Encoder libraries that stay loaded for the rest of the run once loaded.

#include <platform/VendorLibrary.h>

#include <QString>

namespace devices {

// The library of that name, loaded on first use and kept; null when it
// cannot be loaded (the next call tries again).
const platform::VendorLibrary* KeepVendorLibraryLoaded(const QString& name);

} // namespace devices
