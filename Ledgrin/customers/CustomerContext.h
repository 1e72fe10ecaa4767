#pragma once
// What a customer-centre or member report page needs of the program that
// hosts it: the report context (main database, business-day start,
// program folder, clock) and the member database context, on which every
// member statement runs. The back-office shell fills one from its
// application object; tests fill one from a temporary installation.

#include <reports/ReportContext.h>

class CADODatabase;
class CGlobal;

namespace customers {

struct CustomerContext {
    reports::ReportContext report;
    CGlobal* memberGlobal = nullptr;

    // The member database's connection; null when there is no context.
    CADODatabase* MemberDb() const;
};

// The context of the running program: g_mainGlobal, g_memberGlobal and the
// settings of the current CLedgrinApp (the defaults when there is none).
CustomerContext ProgramCustomerContext();

} // namespace customers
