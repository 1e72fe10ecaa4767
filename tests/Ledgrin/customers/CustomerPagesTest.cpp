// The launcher finds every customer-centre and member report page under
// its folder and item code, made on the running program's contexts.

#include "CustomersFixture.h"

#include <customers/CustomerPages.h>

#include <pages/PageRegistry.h>

#include <QWidget>

#include <memory>

namespace {

// Checks, one launcher item per row, that a registry filled by RegisterCustomerPages can build the
// widget filed under a folder kind and item code. A row travels from the Values list through
// GetParam into Has and then Create, and the widget's objectName must equal the row's dialog
// number. The back office is opened before the registry is filled, and its record of message boxes
// must still be empty once the page exists.
struct PageCase {
    const char* name;
    LauncherFolderKind kind;
    int code;
    const char* dialogId;
};

class CustomerPageRegistry : public ::testing::TestWithParam<PageCase> {};

TEST_P(CustomerPageRegistry, MakesThePageOfTheItem)
{
    backoffice::BackOffice office;
    ASSERT_TRUE(office.Available());
    CPageRegistry registry;
    RegisterCustomerPages(registry);
    const PageCase& c = GetParam();
    ASSERT_TRUE(registry.Has(c.kind, c.code));
    QWidget host;
    // page is declared after host and so destroyed first, which takes it out of host's children.
    // In the other order host would delete its child and the unique_ptr would delete it a second
    // time.
    std::unique_ptr<QWidget> page(registry.Create(c.kind, c.code, &host));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), QString::fromLatin1(c.dialogId));
    EXPECT_EQ(page->parentWidget(), &host);
    EXPECT_TRUE(office.Boxes().Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Items, CustomerPageRegistry,
    ::testing::Values(PageCase{"memberQuery", LauncherFolderKind::Customers, 0, "166"},
                      PageCase{"birthdaySms", LauncherFolderKind::Customers, 1, "164"},
                      PageCase{"gatewaySettings", LauncherFolderKind::Customers, 2, "163"},
                      PageCase{"employees", LauncherFolderKind::Customers, 3, "199"},
                      PageCase{"memberBalances", LauncherFolderKind::Reports, 4, "146"},
                      PageCase{"cardTransactions", LauncherFolderKind::Reports, 5, "147"},
                      PageCase{"consumptionDetail", LauncherFolderKind::Reports, 13, "178"},
                      PageCase{"consumptionSummary", LauncherFolderKind::Reports, 14, "181"},
                      PageCase{"salesDetail", LauncherFolderKind::Reports, 15, "179"},
                      PageCase{"salesSummary", LauncherFolderKind::Reports, 16, "180"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
