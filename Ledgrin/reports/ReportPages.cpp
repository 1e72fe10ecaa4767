/*
 * Fills the launcher's page registry with the sales and revenue pages, each under a folder kind
 * and an item number. The printed reports go in through HostedReport, the two chart pages through
 * lambdas that construct their dialog directly. ApplicationReportContext gathers the
 * application-wide settings those lambdas hand over.
 */
#include "ReportPages.h"

#include "DlgDybbBmjs.h"
#include "DlgDybbJstc.h"
#include "DlgDybbQybmhz.h"
#include "DlgDybbSpxh.h"
#include "DlgDybbSpxhhz.h"
#include "DlgDybbSycx.h"
#include "DlgDybbTchz.h"
#include "DlgDybbThbb.h"
#include "DlgDybbYYsrrbb.h"
#include "DlgDybbYysr.h"
#include "DlgDybbbmhz.h"
#include "DlgSjfxSpxh.h"
#include "DlgSjfxyysr.h"
#include "DlgXsryhz.h"
#include "HostedReportPage.h"

#include <Varnik/Global.h>

#include <pages/LedgrinApp.h>
#include <pages/PageRegistry.h>

namespace reports {

ReportContext ApplicationReportContext()
{
    ReportContext context;
    context.mainGlobal = &g_mainGlobal;
    if (const CLedgrinApp* app = AfxGetLedgrinApp()) {
        // An empty setting leaves the shift start that ReportContext begins with. Without an
        // application object the program folder keeps its initial value too.
        if (!app->m_strShiftStart.isEmpty())
            context.shiftStart = app->m_strShiftStart;
        context.programFolder = app->m_strAppDir;
    }
    return context;
}

} // namespace reports

void RegisterReportPages(CPageRegistry& registry)
{
    using reports::HostedReport;
    using K = LauncherFolderKind;
    registry.Register(K::Reports, 0, HostedReport<CDlgDybbJstc>());
    registry.Register(K::Reports, 1, HostedReport<CDlgDybbSycx>());
    registry.Register(K::Reports, 2, HostedReport<CDlgDybbYysr>());
    registry.Register(K::Reports, 3, HostedReport<CDlgDybbSpxh>());
    // The numbers skip 4 and 5, and later 13 to 16. Keep the gaps: each page is registered under
    // its own number.
    registry.Register(K::Reports, 6, HostedReport<CDlgDybbBmjs>());
    registry.Register(K::Reports, 7, HostedReport<CDlgDybbThbb>());
    registry.Register(K::Reports, 8, HostedReport<CDlgDybbSpxhhz>());
    registry.Register(K::Reports, 9, HostedReport<CDlgDybbTchz>());
    registry.Register(K::Reports, 10, HostedReport<CDlgDybbbmhz>());
    registry.Register(K::Reports, 11, HostedReport<CDlgXsryhz>());
    registry.Register(K::Reports, 12, HostedReport<CDlgDybbQybmhz>());
    registry.Register(K::Reports, 17, HostedReport<CDlgDybbYYsrrbb>());
    // The analysis pages show charts and do not print.
    registry.Register(K::Analysis, 0, [](QWidget* parent) -> QWidget* {
        // The context is built when the page is made, not at registration, so it takes the
        // settings as they stand then.
        return new CDlgSjfxyysr(reports::ApplicationReportContext(), parent);
    });
    registry.Register(K::Analysis, 1, [](QWidget* parent) -> QWidget* {
        return new CDlgSjfxSpxh(reports::ApplicationReportContext(), parent);
    });
}
