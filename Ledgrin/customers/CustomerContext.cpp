#include <customers/CustomerContext.h>

#include <reports/HostedReportPage.h>

#include <Varnik/Global.h>

namespace customers {

CADODatabase* CustomerContext::MemberDb() const
{
    return memberGlobal ? memberGlobal->GetConnection() : nullptr;
}

CustomerContext ProgramCustomerContext()
{
    CustomerContext context;
    context.report = reports::ApplicationReportContext();
    context.memberGlobal = &g_memberGlobal;
    return context;
}

} // namespace customers
