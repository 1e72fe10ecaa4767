// Members with SLE4442 IC cards (medium 1) on the simulated reader: the card
// is read and checked against the member before anything is written, and
// rewritten last with the balance and points; a card that cannot be read
// or written leaves the databases as they were.

#include "MembersFixture.h"
#include "../devices/SimDeviceEnvironment.h"

#include <members/DlgMemXiaofei.h>
#include <members/DlgMemcz.h>
#include <members/DlgMemmage.h>
#include <members/DlgSrkl.h>
#include <members/MemberPostings.h>

#include <devices/Ic4442Card.h>

#include <Varnik/TwoDatabasePosting.h>

#include <platform/ModalRunner.h>
#include <platform/RowList.h>

namespace {

using namespace memberstest;

class IcCardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_inst.Make(Engine::SQLite));
        m_inst.App().m_nMemberCardKind = 1;
        m_inst.Run(QStringLiteral("update tbl_MemberGrade_Manage set fChuzhijine=500,fzheduibili=1.2 "
                                  "where nMemberGradeID=1"),
                   {}, m_inst.MemberDb());
        PutCard(QStringLiteral("80001"), 7);
    }

    // A card of `number` with system code `code`, holding `balance` (80001's
    // balance in the database unless given) and 2.0 points.
    void PutCard(const QString& number, int code, float balance = 1500.0f)
    {
        m_sim.PutCard({{QStringLiteral("ic.psc"), QStringLiteral("490317")},
                       {QStringLiteral("ic.memory"), QString(512, QLatin1Char('f'))}});
        CIc4442Card card;
        card.Open();
        card.m_strCardNo = number;
        card.m_nCardCode = code;
        card.m_fBalance = balance;
        card.m_fPoints = 2.0f;
        ASSERT_EQ(card.WriteCard(), 1);
    }
    // "number|code|balance|points" as the card holds them.
    QString Card()
    {
        CIc4442Card card;
        card.Open();
        if (!card.ReadCard())
            return QStringLiteral("<unreadable>");
        return QString::asprintf("%s|%d|%.2f|%.2f", card.m_strCardNo.toUtf8().constData(), card.m_nCardCode,
                                 card.m_fBalance, card.m_fPoints);
    }
    // The recharge dialog with the member read from the card.
    std::unique_ptr<CDlgMemcz> OpenRecharge()
    {
        auto dlg = std::make_unique<CDlgMemcz>();
        dlg->OnInitDialog();
        EXPECT_TRUE(Button(*dlg, 1048)->isVisibleTo(dlg.get()));
        EXPECT_FALSE(Edit(*dlg, 1014)->isEnabled());
        dlg->OnReadCard();
        return dlg;
    }
    QString State()
    {
        return m_inst.Member(QStringLiteral("80001")) + QStringLiteral("|%1|%2")
                                                            .arg(m_inst.MemberCount(QStringLiteral(
                                                                "select count(*) from tbl_Member_Consume_Record")))
                                                            .arg(m_inst.Count(QStringLiteral(
                                                                "select count(*) from tbl_jz_skjl")));
    }

    SimDeviceEnvironment m_sim;
    MemberInstallation m_inst;
};

TEST_F(IcCardTest, RechargeRewritesTheCardWithTheNewBalance)
{
    platform::MessageBoxScript boxes;
    auto dlg = OpenRecharge();
    ASSERT_TRUE(dlg->MemberLoaded());
    EXPECT_FALSE(Button(*dlg, 1048)->isEnabled());
    dlg->OnRecharge();
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front().toStdString();
    EXPECT_EQ(State(), QStringLiteral("2100.00|120.00|0.00|0|1|1"));
    EXPECT_EQ(Card(), QStringLiteral("80001|7|2100.00|120.00"));
}

TEST_F(IcCardTest, CardsThatAreNotTheMembersStopBeforeAnythingIsWritten)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString message;
        QString card;
    };
    // The cards swapped into the reader while the dialog holds it open.
    PutCard(QStringLiteral("80002"), 7);
    const QMap<QString, QString> otherMember = m_sim.Card();
    PutCard(QStringLiteral("80001"), 8);
    const QMap<QString, QString> otherSystem = m_sim.Card();
    const Case cases[] = {
        {"AnotherMembersCard", [&] { m_sim.PutCard(otherMember); }, QStringLiteral("非法卡"),
         QStringLiteral("80002|7|1500.00|2.00")},
        {"AnotherSystemsCard", [&] { m_sim.PutCard(otherSystem); }, QStringLiteral("非法卡"),
         QStringLiteral("80001|8|1500.00|2.00")},
        {"NoCardInTheReader", [this] { QFile::remove(m_sim.CardPath()); }, QStringLiteral("读卡失败"),
         QStringLiteral("<unreadable>")},
        {"TheWriteFails", [this] { m_sim.Fail("IC_Write"); }, QStringLiteral("写卡失败"),
         QStringLiteral("80001|7|1500.00|2.00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PutCard(QStringLiteral("80001"), 7);
        m_sim.Fail("");
        platform::MessageBoxScript boxes;
        auto dlg = OpenRecharge();
        ASSERT_TRUE(dlg->MemberLoaded());
        c.arrange();
        dlg->OnRecharge();
        EXPECT_EQ(boxes.Texts(), std::vector<QString>{c.message});
        EXPECT_NE(dlg->result(), IDOK);
        m_sim.Fail("");
        EXPECT_EQ(State(), QStringLiteral("1500.00|120.00|0.00|0|0|0"));
        EXPECT_EQ(Card(), c.card);
    }
}

TEST_F(IcCardTest, ReadButtonRefusesAForeignCard)
{
    PutCard(QStringLiteral("80001"), 8);
    platform::MessageBoxScript boxes;
    CDlgMemcz dlg;
    dlg.OnInitDialog();
    dlg.OnReadCard();
    EXPECT_FALSE(dlg.MemberLoaded());
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("非法卡")});
}

TEST_F(IcCardTest, CardPaymentRewritesTheCardAndAFailedWriteTakesNothing)
{
    platform::MessageBoxScript boxes;
    platform::ModalScript modals;
    modals.On<CDlgSrkl>([](CDlgSrkl& prompt) {
        prompt.findChild<QLineEdit*>(QStringLiteral("1241"))->setText(QStringLiteral("123456"));
        prompt.OnOK();
        return IDOK;
    });
    {
        CDlgMemXiaofei dlg;
        dlg.OnInitDialog();
        dlg.OnReadCard();
        ASSERT_TRUE(dlg.MemberLoaded());
        Edit(dlg, 1059)->setText(QStringLiteral("30"));
        m_sim.Fail("IC_Write");
        dlg.OnOK();
        EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("写卡失败")});
        EXPECT_EQ(State(), QStringLiteral("1500.00|120.00|0.00|0|0|0"));
        // Pressed again once the card can be written: taken once.
        m_sim.Fail("");
        boxes.Clear();
        dlg.OnOK();
        EXPECT_TRUE(boxes.Boxes().empty());
        EXPECT_EQ(dlg.result(), IDOK);
    }
    EXPECT_EQ(State(), QStringLiteral("1470.00|150.00|-30.00|0|1|1"));
    EXPECT_EQ(Card(), QStringLiteral("80001|7|1470.00|150.00"));
}

TEST_F(IcCardTest, MemberSavedOnlyWhenItsCardIsWritten)
{
    platform::MessageBoxScript boxes;
    CDlgMemmage dlg;
    dlg.OnInitDialog();
    testsupport::ShowFirstPages(dlg);
    dlg.List()->SetCurrentRow(0);
    dlg.OnEdit();
    EXPECT_FALSE(Edit(dlg, 1014)->isEnabled());
    Edit(dlg, 1019)->setText(QStringLiteral("200"));
    m_sim.Fail("IC_Write");
    dlg.OnSave();
    testsupport::ShowFirstPages(dlg);
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral("写卡失败")});
    EXPECT_EQ(m_inst.Member(QStringLiteral("80001")), QStringLiteral("1500.00|120.00|0.00|0"));
    m_sim.Fail("");
    boxes.Clear();
    dlg.OnSave();
    testsupport::ShowFirstPages(dlg);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(m_inst.Member(QStringLiteral("80001")), QStringLiteral("1500.00|200.00|0.00|0"));
    EXPECT_EQ(Card(), QStringLiteral("80001|7|1500.00|200.00"));
}

// A card marked to be rewritten (a posting that wrote it was given up
// elsewhere) holds 1.00 and 2.00 while the database says 1500.00 and
// 120.00: whatever reads it next, a dialog or a change of the member's,
// rewrites it from the database before anything else, tells the operator
// and logs the line. A card that cannot be written keeps its mark. A card
// without a mark whose balance differs is rewritten just the same (a
// posting may have left it behind); one whose balance agrees is left as it
// is, since not every path writes the points.
TEST_F(IcCardTest, MarkedCardIsRewrittenFromTheDatabaseAtItsNextRead)
{
    const QString line = QStringLiteral("会员80001的IC卡与数据库不符（卡上余额1.00、积分2.00），已按数据库改写为余额"
                                        "1500.00、积分120.00。");
    const auto rechargeDialog = [] {
        platform::MessageBoxScript boxes;
        CDlgMemcz dlg;
        dlg.OnInitDialog();
        dlg.OnReadCard();
        EXPECT_TRUE(dlg.MemberLoaded());
        return boxes.Texts();
    };
    const auto memberRecords = [] {
        platform::MessageBoxScript boxes;
        CDlgMemmage dlg;
        dlg.OnInitDialog();
        testsupport::AwaitOpeningReads(&dlg);
        dlg.OnReadCard();
        return boxes.Texts();
    };
    const auto countUse = [this] {
        CIc4442Card card;
        card.Open();
        members::CountUseInput input;
        input.memberNo = QStringLiteral("80001");
        input.desk = m_inst.Desk();
        input.ic = {&card, 7};
        const members::MemberResult used = members::UseCount(*m_inst.Db(), *m_inst.MemberDb(), input);
        EXPECT_EQ(used.outcome, members::MemberOutcome::Done);
        return std::vector<QString>{members::MemberOutcomeText(used)};
    };
    struct Case {
        const char* name;
        bool marked;
        const char* failing; // simulated reader calls that fail
        std::function<std::vector<QString>()> read;
        std::vector<QString> told;
        QString card;
        int marksLeft;
        float cardBalance = 1.0f;
    };
    const Case cases[] = {
        {"RechargeDialog", true, "", rechargeDialog, {line}, QStringLiteral("80001|7|1500.00|120.00"), 0},
        {"MemberRecords", true, "", memberRecords, {line}, QStringLiteral("80001|7|1500.00|120.00"), 0},
        {"CountCardUse", true, "", countUse, {line}, QStringLiteral("80001|7|1500.00|120.00"), 0},
        {"TheRewriteFails", true, "IC_Write", rechargeDialog, {QStringLiteral("写卡失败")},
         QStringLiteral("80001|7|1.00|2.00"), 1},
        {"NotMarked", false, "", rechargeDialog, {line}, QStringLiteral("80001|7|1500.00|120.00"), 0},
        {"NotMarkedCountCardUse", false, "", countUse, {line}, QStringLiteral("80001|7|1500.00|120.00"), 0},
        {"NotMarkedBalanceAgrees", false, "", rechargeDialog, {}, QStringLiteral("80001|7|1500.00|2.00"), 0, 1500.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PutCard(QStringLiteral("80001"), 7, c.cardBalance);
        m_inst.SetMember(QStringLiteral("80001"), 1500, 120, 0, 3);
        m_inst.Run(QStringLiteral("delete from tbl_Member_CardRewrite"), {}, m_inst.MemberDb());
        m_inst.Run(QStringLiteral("delete from tbl_system_logm"), {}, m_inst.Db());
        if (c.marked)
            MarkCardForRewrite(*m_inst.MemberDb(), QStringLiteral("80001"), QStringLiteral("memberpay:1"), 1, 2);
        m_sim.Fail(c.failing);
        EXPECT_EQ(c.read(), c.told);
        m_sim.Fail("");
        EXPECT_EQ(Card(), c.card);
        EXPECT_EQ(m_inst.MemberCount(QStringLiteral("select count(*) from tbl_Member_CardRewrite")), c.marksLeft);
        EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_system_logm where strsj=?"), {line}),
                  c.told == std::vector<QString>{line} ? 1 : 0);
    }
}

} // namespace
