// The consumption and shop postings read the server's clock before they
// write anything: when that read fails (a lost session on either engine,
// the connection reset on PostgreSQL) nothing is posted, one box tells it
// truly, and no date before the venue's day is kept anywhere (no bill
// number of a day long gone either); the next press posts at the server's
// time.

#include <TestSupport.h>
#include "ConsumptionFixture.h"

#include <consumption/DlgCsLbdj.h>
#include <consumption/DlgCsLbjz.h>
#include <consumption/DlgWupinpeichang.h>
#include <consumption/DlgXiaofeidengji.h>

#include <common/Numbering.h>

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <tuple>

namespace {

using namespace consumptiontest;

// The day the venue's rows begin: every date kept is on it or later.
const QDate kVenueDay(2026, 4, 1);

QLineEdit* Edit(QWidget& dlg, const char* id)
{
    return dlg.findChild<QLineEdit*>(QLatin1String(id));
}

// A shop sale of two packs of chewing gum (7.00) waiting for its checkout.
std::shared_ptr<CDlgCsLbdj> ShopSaleOfTwo()
{
    auto sale = std::make_shared<CDlgCsLbdj>();
    sale->OnInitDialog();
    Edit(*sale, "1111")->setText(QStringLiteral("2"));
    sale->CodeEdit()->setPlainText(QStringLiteral("6901234567890\n"));
    return sale;
}

// 超市收银 of the sale, 10.00 in cash.
ClockReadPosting ShopSale(ConsumptionInstallation&)
{
    const std::shared_ptr<CDlgCsLbdj> sale = ShopSaleOfTwo();
    return {ClockOf::Member,
            [sale] {
                auto checkout = std::make_unique<CDlgCsLbjz>();
                checkout->m_pSaleDlg = sale.get();
                checkout->OnInitDialog();
                testsupport::AwaitOpeningReads(*checkout);
                Edit(*checkout, "1140")->setText(QStringLiteral("10"));
                return checkout;
            },
            [](QDialog& dlg) { As<CDlgCsLbjz>(dlg).OnCheckout(); }};
}

// 消费登记 of a green tea on number 001.
ClockReadPosting OrderConfirmed(ConsumptionInstallation& desk)
{
    desk.CheckIn({QStringLiteral("001")});
    return {ClockOf::Member,
            [] {
                auto dlg = std::make_unique<CDlgXiaofeidengji>();
                dlg->m_strNumber = QStringLiteral("001");
                dlg->OnInitDialog();
                testsupport::AwaitOpeningReads(dlg);
                Edit(*dlg, "1033")->setText(QStringLiteral("1"));
                dlg->OnItemPicked(kGreenTea);
                return dlg;
            },
            [](QDialog& dlg) { As<CDlgXiaofeidengji>(dlg).OnConfirm(); }};
}

// 物品赔偿 of two towels at 12.50 on number 001.
ClockReadPosting OtherLine(ConsumptionInstallation& desk)
{
    desk.CheckIn({QStringLiteral("001")});
    return {ClockOf::Member,
            [] {
                auto dlg = std::make_unique<CDlgWupinpeichang>();
                dlg->OnInitDialog();
                testsupport::AwaitOpeningReads(dlg);
                Edit(*dlg, "1032")->setText(QStringLiteral("001"));
                Edit(*dlg, "1056")->setText(QStringLiteral("毛巾"));
                Edit(*dlg, "1057")->setText(QStringLiteral("12.5"));
                Edit(*dlg, "1033")->setText(QStringLiteral("2"));
                return dlg;
            },
            [](QDialog& dlg) {
                auto& other = As<CDlgWupinpeichang>(dlg);
                other.OnSave();
                // A line saved clears the name for the next one: typed again.
                Edit(other, "1056")->setText(QStringLiteral("毛巾"));
                Edit(other, "1057")->setText(QStringLiteral("12.5"));
            }};
}

struct ConsumptionClockCase {
    const char* name;
    int venueKind;
    ClockReadPosting (*posting)(ConsumptionInstallation&);
};

const ConsumptionClockCase kCases[] = {
    {"ShopSale", 6, ShopSale},
    {"OrderConfirmed", 2, OrderConfirmed},
    {"OtherLine", 2, OtherLine},
};

class ConsumptionClockTest
    : public ::testing::TestWithParam<std::tuple<Engine, NameReadFault, ConsumptionClockCase>> {
protected:
    void SetUp() override
    {
        if (!m_desk.Make(std::get<0>(GetParam()), std::get<2>(GetParam()).venueKind))
            GTEST_SKIP() << "no database for this engine";
    }
    ConsumptionInstallation m_desk;
};

TEST_P(ConsumptionClockTest, AClockThatCannotBeReadPostsNothingAndIsToldOnce)
{
    const ClockReadPosting posting = std::get<2>(GetParam()).posting(m_desk);
    ExpectAClockThatCannotBeReadPostsNothing(m_desk, std::get<1>(GetParam()), posting, kVenueDay);
}

INSTANTIATE_CLOCK_READ_TABLE(ConsumptionClockTest, kCases);

// The shop's checkout takes its bill number as it opens, dated by the
// server's business day: a clock that cannot be read takes no number (the
// counter stays where it was, no number of a day long gone is made), says
// so once, and leaves nothing to settle.
class ShopBillNumberClockTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (!m_desk.Make(GetParam(), 6))
            GTEST_SKIP() << "no database for this engine";
    }
    ConsumptionInstallation m_desk;
};

TEST_P(ShopBillNumberClockTest, NoNumberIsTakenWhenTheClockCannotBeRead)
{
    const std::shared_ptr<CDlgCsLbdj> sale = ShopSaleOfTwo();
    const QStringList before = EveryRow(m_desk);
    platform::MessageBoxScript boxes;
    CDlgCsLbjz checkout;
    checkout.m_pSaleDlg = sale.get();
    {
        const testsupport::FailFirstStatement lost(QStringLiteral("Select GetDate()"), true,
                                                    testsupport::StatementsOf::AnyThread);
        checkout.OnInitDialog();
        testsupport::AwaitOpeningReads(checkout);
        EXPECT_TRUE(lost.Failed());
    }
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{tablor::ConnectionLostText()});
    EXPECT_TRUE(checkout.m_strBillNo.isEmpty());
    EXPECT_FALSE(checkout.findChild<QWidget*>(QStringLiteral("1053"))->isEnabled());
    EXPECT_EQ(EveryRow(m_desk), before);
    EXPECT_EQ(DatesBefore(m_desk, kVenueDay), QStringList());

    // The next checkout takes a number of the server's business day.
    CDlgCsLbjz next;
    next.m_pSaleDlg = sale.get();
    next.OnInitDialog();
    testsupport::AwaitOpeningReads(next);
    const QDate day = lobbix::BusinessDayAt(m_desk.App().ServerNow(), m_desk.App().m_strShiftStart).start.date();
    EXPECT_TRUE(next.m_strBillNo.startsWith(day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("06")))
        << next.m_strBillNo.toStdString();
    EXPECT_EQ(DatesBefore(m_desk, kVenueDay), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Engines, ShopBillNumberClockTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

} // namespace
