#include <stock/StockPages.h>

#include <stock/DlgDqkchz.h>
#include <stock/DlgDybbKcbb.h>
#include <stock/DlgDybbKchz.h>
#include <stock/DlgDybbRkhz.h>
#include <stock/DlgDybbSpckhz.h>
#include <stock/DlgJcKcsz.h>

#include <pages/LedgrinApp.h>
#include <pages/PageRegistry.h>

#include <reports/ReportContext.h>

namespace {

// The report context of the running program: the main database, the
// business-day start and the program folder of the application object.
reports::ReportContext AppContext()
{
    reports::ReportContext context;
    context.mainGlobal = &g_mainGlobal;
    if (const CLedgrinApp* app = AfxGetLedgrinApp()) {
        if (!app->m_strShiftStart.isEmpty())
            context.shiftStart = app->m_strShiftStart;
        context.programFolder = app->m_strAppDir;
    }
    return context;
}

bool WholeQuantities()
{
    const CLedgrinApp* app = AfxGetLedgrinApp();
    return app && app->m_nKcxsw == 0;
}

} // namespace

void RegisterStockPages(CPageRegistry& registry)
{
    const auto kind = LauncherFolderKind::Inventory;
    registry.Register(kind, 0, [](QWidget* parent) { return new CDlgJcKcsz(WholeQuantities(), parent); });
    registry.Register(kind, 1,
                      [](QWidget* parent) { return new CDlgDybbKcbb(AppContext(), WholeQuantities(), parent); });
    registry.Register(kind, 2, [](QWidget* parent) { return new CDlgDybbKchz(AppContext(), parent); });
    registry.Register(kind, 3, [](QWidget* parent) { return new CDlgDybbRkhz(AppContext(), parent); });
    registry.Register(kind, 4, [](QWidget* parent) { return new CDlgDqkchz(AppContext(), parent); });
    registry.Register(kind, 5, [](QWidget* parent) { return new CDlgDybbSpckhz(AppContext(), parent); });
}
