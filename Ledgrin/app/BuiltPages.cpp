#include "BuiltPages.h"

#include <basedata/BaseDataPages.h>
#include <customers/CustomerPages.h>
#include <reports/ReportPages.h>
#include <stock/StockPages.h>
#include <system/SystemPages.h>

void RegisterBuiltPages(CPageRegistry& registry)
{
    RegisterSystemPages(registry);
    RegisterBaseDataPages(registry);
    RegisterReportPages(registry);
    RegisterCustomerPages(registry);
    RegisterStockPages(registry);
}
