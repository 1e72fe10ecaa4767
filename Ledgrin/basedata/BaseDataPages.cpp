#include "BaseDataPages.h"

#include "DlgJcBhsz.h"
#include "DlgJcBmset.h"
#include "DlgJcJsgl.h"
#include "DlgJcLxsz.h"
#include "DlgJcXflx.h"
#include "DlgJcXfxm.h"
#include "DlgSystemXsry.h"
#include "Dlgjcdyjset.h"
#include "Dlgjckwcyy.h"

#include <pages/PageRegistry.h>

namespace {

template <class Page>
CPageRegistry::Factory Make()
{
    return [](QWidget* parent) { return new Page(parent); };
}

} // namespace

void RegisterBaseDataPages(CPageRegistry& registry)
{
    const LauncherFolderKind kind = LauncherFolderKind::BaseData;
    registry.Register(kind, 0, Make<CDlgJcJsgl>());
    registry.Register(kind, 1, Make<CDlgJcLxsz>());
    registry.Register(kind, 2, Make<CDlgJcBhsz>());
    registry.Register(kind, 3, Make<CDlgJcXflx>());
    registry.Register(kind, 4, Make<CDlgJcXfxm>());
    registry.Register(kind, 5, Make<CDlgJcBmset>());
    registry.Register(kind, 6, Make<CDlgSystemXsry>());
    registry.Register(kind, 7, Make<CDlgjcdyjset>());
    registry.Register(kind, 8, Make<CDlgjckwcyy>());
}
