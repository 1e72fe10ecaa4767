/*
 * Registers the system pages first, then the base-data pages.
 */
#include "BuiltPages.h"

#include <basedata/BaseDataPages.h>
#include <system/SystemPages.h>

void RegisterBuiltPages(CPageRegistry& registry)
{
    RegisterSystemPages(registry);
    RegisterBaseDataPages(registry);
}
