/*
 * Connects the customer and member report pages to the launcher's registry. RegisterCustomerPages
 * stores a factory under each folder and position, and a page is built only when its factory is
 * called. Factories for pages that need the databases call ProgramCustomerContext at that moment,
 * so each such page starts with a freshly assembled context. The report pages are additionally
 * wrapped in CHostedReportPage.
 */
#include <customers/CustomerPages.h>

#include <customers/DlgDybbHyxf.h>
#include <customers/DlgDybbHyxfhz.h>
#include <customers/DlgDybbHyxfmx.h>
#include <customers/DlgDybbHyxshz.h>
#include <customers/DlgDybbHyxsmx.h>
#include <customers/DlgDybbHyye.h>
#include <customers/DlgKhDxwgsz.h>
#include <customers/DlgKhHycx.h>
#include <customers/DlgKhSrdx.h>
#include <customers/DlgKhzxYggl.h>

#include <pages/PageRegistry.h>
#include <reports/HostedReportPage.h>

#include <Varnik/Global.h>

namespace customers {

// Here beside the registry, so a program that only builds the pages (a
// bench linking the front desk, whose contexts are its own) does not take
// the back office's program contexts with them.
CustomerContext ProgramCustomerContext()
{
    CustomerContext context;
    context.report = reports::ApplicationReportContext();
    // Points at the program-wide object without owning it; the pointer is never null in a context
    // made here, unlike in a default one.
    context.memberGlobal = &g_memberGlobal;
    return context;
}

} // namespace customers

using customers::ProgramCustomerContext;

void RegisterCustomerPages(CPageRegistry& registry)
{
    using K = LauncherFolderKind;
    // The folder and the number together are the page's place, so a number may be used again in
    // another folder but must match the launcher's entry. The lambdas capture nothing, so they do
    // not depend on this function's locals.
    registry.Register(K::Customers, 0, [](QWidget* parent) { return new CDlgKhHycx(ProgramCustomerContext(), parent); });
    registry.Register(K::Customers, 1, [](QWidget* parent) { return new CDlgKhSrdx(ProgramCustomerContext(), parent); });
    registry.Register(K::Customers, 2,
                      [](QWidget* parent) { return new CDlgKhDxwgsz(ProgramCustomerContext(), parent); });
    // This page takes no customer context, only its parent.
    registry.Register(K::Customers, 3, [](QWidget* parent) { return new CDlgKhzxYggl(parent); });
    // The return type is spelled out as QWidget*, so the factory yields the plain base pointer
    // whichever page the template wraps.
    registry.Register(K::Reports, 4, [](QWidget* parent) -> QWidget* { return new reports::CHostedReportPage<CDlgDybbHyye>(ProgramCustomerContext(), parent); });
    registry.Register(K::Reports, 5, [](QWidget* parent) -> QWidget* { return new reports::CHostedReportPage<CDlgDybbHyxf>(ProgramCustomerContext(), parent); });
    // The numbers jump from 5 to 13; positions 6 to 12 of this folder are not registered here.
    registry.Register(K::Reports, 13,
                      [](QWidget* parent) -> QWidget* { return new reports::CHostedReportPage<CDlgDybbHyxfmx>(ProgramCustomerContext(), parent); });
    registry.Register(K::Reports, 14,
                      [](QWidget* parent) -> QWidget* { return new reports::CHostedReportPage<CDlgDybbHyxfhz>(ProgramCustomerContext(), parent); });
    registry.Register(K::Reports, 15,
                      [](QWidget* parent) -> QWidget* { return new reports::CHostedReportPage<CDlgDybbHyxsmx>(ProgramCustomerContext(), parent); });
    registry.Register(K::Reports, 16,
                      [](QWidget* parent) -> QWidget* { return new reports::CHostedReportPage<CDlgDybbHyxshz>(ProgramCustomerContext(), parent); });
}
