// 会员冲值, 会员消费, 次卡充值, 月卡充值 and 次卡消费 through their dialogs while one
// of the reads the posting makes before it writes fails as on a lost session
// (either engine): the member's row, the grade's recharge ratio, the
// server's clock. The desk is told once, truly ("没有保存任何内容"), never
// also that the member or the grade's ratio is missing; nothing is written
// in either database and no date before the venue's day is kept. Pressing
// again posts once.

#include "MembersFixture.h"

#include <members/DlgHyCkxf.h>
#include <members/DlgHyCscz.h>
#include <members/DlgHyYkcz.h>
#include <members/DlgMemXiaofei.h>
#include <members/DlgMemcz.h>
#include <members/DlgSrkl.h>

#include <Tablor/AdoError.h>

#include <platform/ModalRunner.h>

#include <tuple>

namespace {

using namespace memberstest;

// The day the venue's rows begin: every date kept is on it or later.
const QDate kVenueDay(2026, 4, 1);

const char* const kMemberRead = "select * from tbl_Member_Manage where strMemberNumber";
const char* const kGradeRead = "select fzheduibili from tbl_MemberGrade_Manage";
const char* const kClockRead = "Select GetDate()";

// A member posting's dialog with member 80001 loaded and its amounts typed,
// and the press that posts.
struct MemberPosting {
    std::unique_ptr<QDialog> dialog;
    std::function<void()> press;
};

MemberPosting Recharge(MemberInstallation&)
{
    auto dlg = std::make_unique<CDlgMemcz>();
    dlg->OnInitDialog();
    Type(Edit(*dlg, 1014), QStringLiteral("80001"));
    EXPECT_TRUE(dlg->MemberLoaded());
    Edit(*dlg, 1035)->setText(QStringLiteral("1000"));
    Edit(*dlg, 1001)->setText(QStringLiteral("1000"));
    CDlgMemcz* recharge = dlg.get();
    return {std::move(dlg), [recharge] { recharge->OnRecharge(); }};
}

MemberPosting CardPayment(MemberInstallation&)
{
    auto dlg = std::make_unique<CDlgMemXiaofei>();
    dlg->OnInitDialog();
    Type(Edit(*dlg, 1061), QStringLiteral("80001"));
    EXPECT_TRUE(dlg->MemberLoaded());
    Edit(*dlg, 1059)->setText(QStringLiteral("30"));
    CDlgMemXiaofei* payment = dlg.get();
    return {std::move(dlg), [payment] { payment->OnOK(); }};
}

MemberPosting CountTopUp(MemberInstallation&)
{
    auto dlg = std::make_unique<CDlgHyCscz>();
    dlg->OnInitDialog();
    Type(Edit(*dlg, 1014), QStringLiteral("80001"));
    EXPECT_TRUE(dlg->MemberLoaded());
    Edit(*dlg, 1374)->setText(QStringLiteral("10"));
    Edit(*dlg, 1001)->setText(QStringLiteral("80"));
    Edit(*dlg, 1036)->setText(QStringLiteral("20"));
    CDlgHyCscz* topUp = dlg.get();
    return {std::move(dlg), [topUp] { topUp->OnTopUp(); }};
}

MemberPosting MonthTopUp(MemberInstallation&)
{
    auto dlg = std::make_unique<CDlgHyYkcz>();
    dlg->OnInitDialog();
    Type(Edit(*dlg, 1014), QStringLiteral("80001"));
    EXPECT_TRUE(dlg->MemberLoaded());
    Edit(*dlg, 1001)->setText(QStringLiteral("300"));
    CDlgHyYkcz* topUp = dlg.get();
    return {std::move(dlg), [topUp] { topUp->OnTopUp(); }};
}

// 次卡消费 of 3 uses of the 10 left.
MemberPosting CountUse(MemberInstallation& inst)
{
    inst.SetMember(QStringLiteral("80001"), 100, 120, 0, 10);
    auto dlg = std::make_unique<CDlgHyCkxf>();
    dlg->OnInitDialog();
    Type(Edit(*dlg, 1061), QStringLiteral("80001"));
    EXPECT_TRUE(dlg->MemberLoaded());
    Edit(*dlg, 1377)->setText(QStringLiteral("3"));
    CDlgHyCkxf* use = dlg.get();
    return {std::move(dlg), [use] { use->OnOK(); }};
}

struct ReadCase {
    const char* name;
    MemberPosting (*open)(MemberInstallation&);
    const char* read; // the statement that fails, by its start
};

const ReadCase kCases[] = {
    {"RechargeMemberRead", Recharge, kMemberRead},   {"RechargeGradeRead", Recharge, kGradeRead},
    {"RechargeClockRead", Recharge, kClockRead},     {"CardPaymentMemberRead", CardPayment, kMemberRead},
    {"CardPaymentClockRead", CardPayment, kClockRead}, {"CountTopUpMemberRead", CountTopUp, kMemberRead},
    {"CountTopUpClockRead", CountTopUp, kClockRead}, {"MonthTopUpMemberRead", MonthTopUp, kMemberRead},
    {"MonthTopUpClockRead", MonthTopUp, kClockRead}, {"CountUseMemberRead", CountUse, kMemberRead},
    {"CountUseClockRead", CountUse, kClockRead},
};

class MemberPostingReadsTest : public ::testing::TestWithParam<std::tuple<Engine, ReadCase>> {
protected:
    void SetUp() override
    {
        if (!m_inst.Make(std::get<0>(GetParam())))
            GTEST_SKIP() << "no database for this engine";
        m_inst.SetMember(QStringLiteral("80001"), 100, 120, 0);
        m_modals.On<CDlgSrkl>([](CDlgSrkl& prompt) {
            prompt.findChild<QLineEdit*>(QStringLiteral("1241"))->setText(QStringLiteral("123456"));
            prompt.OnOK();
            return prompt.result() == QDialog::Accepted ? IDOK : IDCANCEL;
        });
    }
    MemberInstallation m_inst;
    platform::ModalScript m_modals;
};

TEST_P(MemberPostingReadsTest, AReadThatFailsIsToldOnceAndPostsNothing)
{
    const ReadCase& c = std::get<1>(GetParam());
    MemberPosting posting = c.open(m_inst);
    const QStringList before = EveryRow(m_inst);
    platform::MessageBoxScript boxes;
    {
        const testsupport::FailFirstStatement lost(QString::fromLatin1(c.read));
        posting.press();
        EXPECT_TRUE(lost.Failed());
    }
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{tablor::ConnectionLostText()});
    EXPECT_NE(posting.dialog->result(), IDOK);
    EXPECT_EQ(EveryRow(m_inst), before);
    EXPECT_EQ(DatesBefore(m_inst, kVenueDay), QStringList());

    boxes.Clear();
    posting.press();
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front().toStdString();
    EXPECT_EQ(posting.dialog->result(), IDOK);
    EXPECT_NE(EveryRow(m_inst), before);
    EXPECT_EQ(DatesBefore(m_inst, kVenueDay), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Reads, MemberPostingReadsTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()),
                                            ::testing::ValuesIn(kCases)),
                         [](const auto& info) {
                             return testsupport::EngineName(std::get<0>(info.param)) + "_"
                                    + std::get<1>(info.param).name;
                         });

} // namespace
