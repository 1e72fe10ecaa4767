/*
 * Registers the inventory folder's pages as factories under indexes 0 to 5, so no page or report
 * context is created until a factory runs with its parent widget.
 */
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

// Without an application object this gives false, the same answer as a non-zero m_nKcxsw.
bool WholeQuantities()
{
    const CLedgrinApp* app = AfxGetLedgrinApp();
    return app && app->m_nKcxsw == 0;
}

} // namespace

// A hosted report page made with the program's report context.
template <class Page, class... Args>
static CPageRegistry::Factory Report(Args... args)
{
    // The arguments are copied into the closure, which outlives this call, so their values stay as
    // they were at registration.
    return [args...](QWidget* parent) -> QWidget* {
        return new CHostedReportPage<Page>(ApplicationReportContext(), args..., parent);
    };
}

void RegisterStockPages(CPageRegistry& registry)
{
    const auto kind = LauncherFolderKind::Inventory;
    registry.Register(kind, 0, [](QWidget* parent) { return new CDlgJcKcsz(WholeQuantities(), parent); });
    // Written out because Report would evaluate WholeQuantities() once, at registration; here the
    // setting is read whenever a page is made.
    registry.Register(kind, 1, [](QWidget* parent) -> QWidget* {
        return new CHostedReportPage<CDlgDybbKcbb>(ApplicationReportContext(), WholeQuantities(), parent);
    });
    registry.Register(kind, 2, Report<CDlgDybbKchz>());
    registry.Register(kind, 3, Report<CDlgDybbRkhz>());
    registry.Register(kind, 4, Report<CDlgDqkchz>());
    registry.Register(kind, 5, Report<CDlgDybbSpckhz>());
}
