#include <customers/CustomerContext.h>

#include <pages/LedgrinApp.h>

#include <Varnik/Global.h>

namespace customers {

CADODatabase* CustomerContext::MemberDb() const
{
    return memberGlobal ? memberGlobal->GetConnection() : nullptr;
}

CustomerContext ProgramCustomerContext()
{
    CustomerContext context;
    context.report.mainGlobal = &g_mainGlobal;
    context.memberGlobal = &g_memberGlobal;
    if (const CLedgrinApp* app = AfxGetLedgrinApp()) {
        context.report.shiftStart = app->m_strShiftStart;
        context.report.programFolder = app->m_strAppDir;
    }
    return context;
}

} // namespace customers
