/*
 * Enters CDlgJcXflx in the registry under the BaseData folder, number 3.
 */
#include "BaseDataPages.h"

#include "DlgJcXflx.h"

#include <pages/PageRegistry.h>

void RegisterBaseDataPages(CPageRegistry& registry)
{
    registry.Register(LauncherFolderKind::BaseData, 3, [](QWidget* parent) { return new CDlgJcXflx(parent); });
}
