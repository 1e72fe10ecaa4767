#include "VendorLibraryCache.h"

#include <QHash>

#include <memory>

namespace devices {

const platform::VendorLibrary* KeepVendorLibraryLoaded(const QString& name)
{
    // Used from the user-interface thread only, one encoder at a time.
    static QHash<QString, std::shared_ptr<platform::VendorLibrary>> kept;
    auto& library = kept[name];
    if (library && library->IsLoaded())
        return library.get();
    library = std::make_shared<platform::VendorLibrary>();
    if (!platform::LoadVendorLibrary(*library, name))
        return nullptr;
    return library.get();
}

} // namespace devices
