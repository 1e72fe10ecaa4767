// A cashier's day on the sample venue with a fixed clock, through the
// commands the board and the frame open: a guest checked in two days ago
// with the night audit's room rent on the bill checks out, the bill is
// settled, and the reports show it. Also which commands the standard
// openers enable.

#include "RoomCheckoutFixture.h"

#include <app/StandardDialogs.h>
#include <board/BoardCommands.h>
#include <common/FrameDialogs.h>
#include <rooms/DlgKfMulbjz.h>
#include <rooms/DlgKfcxPrintReport.h>
#include <rooms/RoomReports.h>

#include <platform/ModalRunner.h>

#include <QPushButton>

#include <TestSupport.h>
#include <gtest/gtest.h>

namespace {

using namespace roomstest;

TEST(RoomStandardOpeners, TheGuestRoomScreensAreOpenedByTheBoardAndTheFrame)
{
    InstallStandardDialogs();
    for (const char* dialog : {"CDlgKfMulbjz", "CDlgGhbh", "CDlgBkxf", "CDlgKfftgl"})
        EXPECT_TRUE(BoardDialogs::Standard().IsAvailable(QString::fromLatin1(dialog))) << dialog;
    for (const char* dialog : {"CDlgKfftgl", "CDlgKfFfyj", "CDlgKfftfx", "CDlgKfcxPrintReport", "CDlgFjMssz"})
        EXPECT_TRUE(FrameDialogs::Standard().IsAvailable(QString::fromLatin1(dialog))) << dialog;
}

TEST(RoomStandardOpeners, TheReportHubOpensTheBirthdayListAndTheDailyReport)
{
    RoomsInstallation inst;
    ASSERT_TRUE(inst.Make(Engine::SQLite));
    InstallStandardDialogs();
    CDlgKfcxPrintReport hub;
    EXPECT_TRUE(hub.Button(1050)->isEnabled()) << "生日客人报表";
    EXPECT_TRUE(hub.Button(1049)->isEnabled()) << "日报表";

    platform::ModalScript modals;
    hub.OnBirthdayReport();
    EXPECT_EQ(modals.Opened(), std::vector<QString>({QStringLiteral("CDlgZdkrSrbb")}));
}

class RoomCashierDay : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_inst.Make(Engine::SQLite));
        InstallStandardDialogs();
    }
    RoomsInstallation m_inst;
    platform::MessageBoxScript m_boxes;
    platform::ModalScript m_modals;
};

TEST_F(RoomCashierDay, CheckedInAuditedCheckedOutSettledAndReported)
{
    // Checked in on 1 May at 14:00 into 201 (豪华间, 238 a night) with 300
    // paid in advance; the night audit posted the first night.
    const QString bill = m_inst.CheckIn({{QStringLiteral("201"), At(5, 1, 14, 0), 2, 238}}, Paid(300));
    m_inst.AuditLine(bill, QStringLiteral("201"), At(5, 1, 14, 0), 238);
    m_inst.AddLine(bill, QStringLiteral("201"), QStringLiteral("啤酒"), 10, 3, At(5, 2, 21, 0));
    m_inst.App().m_nJzmrzt = 1;

    // At 13:30 on 3 May the cashier opens the checkout from the board on
    // 201: one more night and an hour of overtime are due.
    QStringList shown;
    m_modals.On<CDlgKfMulbjz>([&](CDlgKfMulbjz& dlg) {
        dlg.OnInitDialog();
        testsupport::AwaitOpeningReads(dlg);
        shown << Edit(dlg, 1258)->text() << Edit(dlg, 1259)->text() << Edit(dlg, 1062)->text()
              << Edit(dlg, 1261)->text() << Edit(dlg, 1264)->text();
        Edit(dlg, 1263)->setText(Edit(dlg, 1264)->text());
        dlg.UpdateBalance();
        dlg.OnCheckout();
        return dlg.result();
    });
    ASSERT_TRUE(BoardDialogs::Standard().Open(QStringLiteral("CDlgKfMulbjz"), QStringLiteral("201")));
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().front().toStdString();
    EXPECT_EQ(shown, QStringList({"278.00", "268.00", "546.00", "300.00", "246.00"}));

    // Settled: the room is dirty, the bill paid, the room charges posted.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select nbhzt, strkdh from tbl_base_bhsz where strbhname='201' and nxtlbIndex=1")),
              QStringList({QStringLiteral("3|")}));
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select nzdzt, fjzje, ffkje, fxj from tbl_jz_kdjl where strkdh=?"), {bill}),
              QStringList({QStringLiteral("1|546.00|546.00|546.00")}));

    // The cashier's report of the business day shows the cash taken at checkout.
    m_modals.On<CDlgKfcxPrintReport>([&](CDlgKfcxPrintReport& hub) {
        hub.OnQuery();
        testsupport::AwaitOpeningReads(&hub);
        shown = {Edit(hub, 1140)->text(), Edit(hub, 1269)->text()};
        return IDCANCEL;
    });
    FrameDialogs::Standard().Open(QStringLiteral("CDlgKfcxPrintReport"));
    EXPECT_EQ(shown, QStringList({"246.00", "0.00"}));

    // Occupancy of the business day counts the room-charge lines posted at
    // checkout under the room's type, the overtime hour among them (it is a
    // line named 房费 too); the night audited on 1 May lies before the day.
    const std::vector<QStringList> occupancy =
        roomreport::Occupancy(*m_inst.Db(), 1, At(5, 3, 9, 0), At(5, 4, 9, 0), 5);
    EXPECT_EQ(occupancy[1].join(u'|'), QStringLiteral("201|40.00|1.00|40.00"));
    EXPECT_EQ(occupancy[2].join(u'|'), QStringLiteral("201|238.00|1.00|238.00"));
    EXPECT_EQ(occupancy[3].join(u'|'), QStringLiteral("豪华间小计|出租率:50.00%|2.00|278.00"));
    // No one is expected to leave any more; the room is listed dirty.
    EXPECT_TRUE(roomreport::ExpectedDepartures(*m_inst.Db(), 1, kNow).empty());
    EXPECT_EQ(roomreport::RoomStatus(*m_inst.Db(), 1).dirtyNames, QStringLiteral("201;"));
}

} // namespace
