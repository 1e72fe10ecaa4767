#include <stock/StockPages.h>

#include <stock/DlgDqkchz.h>
#include <stock/DlgDybbKcbb.h>
#include <stock/DlgDybbKchz.h>
#include <stock/DlgDybbRkhz.h>
#include <stock/DlgDybbSpckhz.h>
#include <stock/DlgJcKcsz.h>

#include <pages/LedgrinApp.h>
#include <pages/PageRegistry.h>

#include <reports/HostedReportPage.h>

namespace {

using reports::ApplicationReportContext;
using reports::CHostedReportPage;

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
                      [](QWidget* parent) -> QWidget* { return new CHostedReportPage<CDlgDybbKcbb>(ApplicationReportContext(), WholeQuantities(), parent); });
    registry.Register(kind, 2, [](QWidget* parent) -> QWidget* { return new CHostedReportPage<CDlgDybbKchz>(ApplicationReportContext(), parent); });
    registry.Register(kind, 3, [](QWidget* parent) -> QWidget* { return new CHostedReportPage<CDlgDybbRkhz>(ApplicationReportContext(), parent); });
    registry.Register(kind, 4, [](QWidget* parent) -> QWidget* { return new CHostedReportPage<CDlgDqkchz>(ApplicationReportContext(), parent); });
    registry.Register(kind, 5, [](QWidget* parent) -> QWidget* { return new CHostedReportPage<CDlgDybbSpckhz>(ApplicationReportContext(), parent); });
}
