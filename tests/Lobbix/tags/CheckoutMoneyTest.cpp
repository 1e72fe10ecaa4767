// Money safety of the number-mode checkout: a member's settlement broken at
// every statement and commit on both engines, amounts typed into every
// field refused before anything is written, points earned on what was
// really paid, 设置折扣 on the ticked lines, and the messages of a number
// with no open record, a member gone and a tariff time that is no time.

#include "CheckoutFixture.h"
#include "../common/SettlementCases.h"
#include "../devices/SimDeviceEnvironment.h"

#include <tags/BillItem.h>
#include <tags/CheckoutBill.h>
#include <tags/CheckoutDeposit.h>
#include <tags/CheckoutSettlement.h>
#include <tags/CheckoutTotals.h>
#include <tags/DlgCfjzSzzkl.h>
#include <tags/DlgHyjzsr.h>

#include <common/PaymentCheck.h>
#include <devices/Ic4442Card.h>

#include <Varnik/TwoDatabasePosting.h>

#include <money/MemberMoneyPosting.h>

#include <DatabaseHolder.h>
#include <PostgresProxy.h>

#include <platform/AmountParser.h>
#include <platform/Gbk.h>
#include <platform/ModalRunner.h>
#include <platform/Money.h>

#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using namespace checkouttest;

const QString kMember = QStringLiteral("select fRemainMoney,fIntegral,fxncz from tbl_Member_Manage "
                                       "where strMemberNumber='80001'");

// "手动录入" with 80001's number and password.
void EnterMember(CDlgCflbjz& dlg)
{
    platform::ModalScript modals;
    modals.On<CDlgHyjzsr>([&](CDlgHyjzsr& auth) {
        Edit(auth, "1102")->setText(QStringLiteral("80001"));
        Edit(auth, "1028")->setText(QStringLiteral("123456"));
        auth.OnOK();
        return auth.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
    dlg.OnManualEntry();
}

// ---------------------------------------------------------------------------
// A member paying the whole bill by stored value, broken at every statement
// and every commit: the bill is settled with one charge or open with none,
// and settling again completes it with one charge.

class CheckoutMemberPostingTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (!m_inst.Make(GetParam()))
            GTEST_SKIP() << "no database for this engine";
        // Enough stored value for every settlement of the tables below.
        m_inst.Run(QStringLiteral("update tbl_Member_Manage set fRemainMoney=100000 where strMemberNumber='80001'"),
                   {}, m_inst.MemberDb());
    }

    // A new bill on 001 and 002 and what the dialog would settle it with:
    // 80001 pays the due from stored value.
    QString NewBill(CheckoutSettlementInput& input, CheckoutBill& loaded)
    {
        const QString bill = m_inst.SampleBill();
        Load(bill, input, loaded);
        return bill;
    }

    // Loads `bill` as the checkout dialog does and fills a stored-value
    // settlement of all of it.
    void Load(const QString& bill, CheckoutSettlementInput& input, CheckoutBill& loaded)
    {
        const QDateTime now = m_inst.ServerNow();
        CheckoutLoadSettings settings;
        settings.venueKind = 2;
        loaded = CheckoutBill();
        checkout::LoadBill(*m_inst.Db(), bill, now, settings, loaded);
        input = CheckoutSettlementInput();
        input.billNo = bill;
        input.kind = CheckoutSettle;
        input.memberNo = QStringLiteral("80001");
        input.discountRate = loaded.discountRate;
        input.lineStamp = loaded.lineStamp;
        input.venueKind = 2;
        input.venueName = m_inst.App().m_strVenueName;
        input.account = 1;
        input.now = now;
        std::vector<const CBillItem*> lines;
        for (const CheckoutLine& line : loaded.lines) {
            lines.push_back(line.item.get());
            input.lines.push_back({line.item.get(), CheckoutTotals::EffectiveFactor(*line.item, 1.0, 0)});
        }
        CheckoutTotalsInput totals;
        totals.discountRate = loaded.discountRate;
        totals.minimumCharge = loaded.minChargeSum;
        input.toSettle = CheckoutTotals::Compute(lines, totals).toSettle;
        input.storedValue = input.toSettle;
    }

    // "bill state|payment rows of the bill|balance|points|card movements|consumptions".
    QString State(const QString& bill)
    {
        return QStringLiteral("%1|%2|%3|%4|%5")
            .arg(m_inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {bill}))
            .arg(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_bkxfb where strkdh=? and strxfxmname='浴资'"),
                              {bill}))
            .arg(m_inst.Rows(kMember, {}, m_inst.MemberDb()).join(QString()))
            .arg(m_inst.Count(QStringLiteral("select count(*) from tbl_Member_Consume_Record"), {}, m_inst.MemberDb()))
            .arg(m_inst.Count(QStringLiteral("select count(*) from tbl_member_xfb"), {}, m_inst.MemberDb()));
    }

    // The member's state after `paid` earlier settlements of 148.00 each.
    // After `paid` settlements took their money, `credited` of them (all by
    // default) decided and their points given.
    static QString MemberAfter(int paid, int credited = -1)
    {
        if (credited < 0)
            credited = paid;
        return QStringLiteral("%1|%2|%3")
            .arg(QString::asprintf("%.2f|%.2f|%.2f", 100000.0 - 148.0 * paid, 120.0 + 148.0 * credited, -148.0 * paid))
            .arg(paid)
            .arg(paid);
    }

    // Breaks one settlement with `arm`, checks all or nothing, then settles
    // again and checks one charge. True when the break left the bill open.
    bool BreakAndRetry(const std::function<void()>& arm, int settledBefore, const std::string& trace)
    {
        SCOPED_TRACE(trace);
        CheckoutSettlementInput input;
        CheckoutBill loaded;
        const QString bill = NewBill(input, loaded);
        const QString open = QStringLiteral("0|0|") + MemberAfter(settledBefore);
        const QString settled = QStringLiteral("1|2|") + MemberAfter(settledBefore + 1);
        EXPECT_EQ(State(bill).toStdString(), open.toStdString());

        arm();
        const SettlementResult broken = checkout::SettleBill(*m_inst.Db(), m_inst.MemberDb(), input);
        tablor::testing::ClearFaults();
        const QString state = State(bill);
        if (broken.outcome == SettlementOutcome::Settled)
            EXPECT_EQ(state.toStdString(), settled.toStdString());
        else
            EXPECT_EQ(state.toStdString(), open.toStdString())
                << int(broken.outcome) << " " << broken.message.toStdString();

        const SettlementResult retry = checkout::SettleBill(*m_inst.Db(), m_inst.MemberDb(), input);
        EXPECT_TRUE(retry.outcome == SettlementOutcome::Settled || retry.outcome == SettlementOutcome::NotOpen)
            << int(retry.outcome) << " " << retry.message.toStdString();
        EXPECT_EQ(State(bill).toStdString(), settled.toStdString());
        return broken.outcome != SettlementOutcome::Settled;
    }

    CheckoutInstallation m_inst;
};

TEST_P(CheckoutMemberPostingTest, MemberSettlementBrokenAtEveryStatementIsSettledOnceOrOpen)
{
    // A clean settlement counts the statements.
    CheckoutSettlementInput input;
    CheckoutBill loaded;
    const QString bill = NewBill(input, loaded);
    tablor::testing::ClearFaults();
    ASSERT_EQ(checkout::SettleBill(*m_inst.Db(), m_inst.MemberDb(), input).outcome, SettlementOutcome::Settled);
    const int statements = tablor::testing::StatementsRun();
    ASSERT_GT(statements, 20);

    int leftOpen = 0;
    for (int n = 1; n <= statements; ++n) {
        platform::MessageBoxScript boxes;
        leftOpen += BreakAndRetry([n] { tablor::testing::FailStatement(n); }, n, "statement " + std::to_string(n));
    }
    // Statements of both databases' sides broke it; the sweep of the
    // member's other postings before it and the journal's mark after the
    // bill's commit (tried again at once) do not.
    EXPECT_GE(leftOpen, statements - 3);
}

TEST_P(CheckoutMemberPostingTest, MemberSettlementBrokenAtEachCommitIsSettledOnceOrOpen)
{
    // The member's commit, the bill's commit, and the journal's mark after them.
    const bool leftOpen[] = {true, true, false};
    for (int n = 1; n <= 3; ++n) {
        platform::MessageBoxScript boxes;
        EXPECT_EQ(BreakAndRetry([n] { tablor::testing::FailCommit(n); }, n - 1, "commit " + std::to_string(n)),
                  leftOpen[n - 1]);
    }
}

// A member's settlement through the dialog whose bill committed ends its
// own journal at once: the points earned are there without any sweep, and
// no attempt of the member is left pending.
TEST_P(CheckoutMemberPostingTest, MemberSettlementThroughTheDialogEndsItsJournalAtOnce)
{
    const QString bill = m_inst.SampleBill();
    auto dlg = OpenCheckout(QStringLiteral("001"));
    platform::MessageBoxScript boxes;
    EnterMember(*dlg);
    ASSERT_TRUE(money::IsPositive(dlg->m_fStoredValue));
    const double due = dlg->m_fToSettle;
    dlg->OnPrintBill();
    dlg->OnSettle();
    ASSERT_EQ(dlg->result(), IDCANCEL) << (boxes.Boxes().empty() ? "" : boxes.Texts().back().toStdString());

    TwoDatabasePosting posting(*m_inst.Db(), *m_inst.MemberDb());
    EXPECT_EQ(posting.JournalState(checkout::SettlementKey(bill)), TwoDatabasePosting::Completed);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_Member_Posting where nState=0"), {},
                           m_inst.MemberDb()),
              0);
    EXPECT_EQ(m_inst.Rows(kMember, {}, m_inst.MemberDb()),
              QStringList{QString::asprintf("%.2f|%.2f|%.2f", 100000.0 - due, 120.0 + due, -due)});
}

// With IC member cards: 读取 in the number checkout reads a card marked to
// be rewritten (holding 1.00 and 2.00) and brings it back to the database
// before anything is settled; the settlement then leaves the card and the
// database agreeing, its journal ended.
TEST(CheckoutIcCard, MarkedCardIsRewrittenWhenReadAndTheSettlementLeavesItRight)
{
    SimDeviceEnvironment sim;
    CheckoutInstallation inst;
    ASSERT_TRUE(inst.Make(Engine::SQLite));
    inst.App().m_nMemberCardKind = 1;
    inst.App().m_nMemberCardCode = 7;
    inst.Run(QStringLiteral("update tbl_Member_Manage set fRemainMoney=1500,fIntegral=120,fxncz=0 "
                            "where strMemberNumber='80001'"),
             {}, inst.MemberDb());
    sim.PutCard({{QStringLiteral("ic.psc"), QStringLiteral("490317")}});
    const auto card = [] {
        CIc4442Card ic;
        ic.Open();
        if (!ic.ReadCard())
            return QStringLiteral("<unreadable>");
        return QString::asprintf("%s|%d|%.2f|%.2f", ic.m_strCardNo.toUtf8().constData(), ic.m_nCardCode,
                                 ic.m_fBalance, ic.m_fPoints);
    };
    {
        CIc4442Card ic;
        ic.Open();
        ic.m_strCardNo = QStringLiteral("80001");
        ic.m_nCardCode = 7;
        ic.m_fBalance = 1.0f;
        ic.m_fPoints = 2.0f;
        ASSERT_EQ(ic.WriteCard(), 1);
    }
    MarkCardForRewrite(*inst.MemberDb(), QStringLiteral("80001"), QStringLiteral("checkout:given-up"), 1, 2);
    sim.ClearCalls();

    const QString bill = inst.SampleBill();
    auto dlg = OpenCheckout(QStringLiteral("001"));
    platform::MessageBoxScript boxes;
    dlg->OnReadCard();
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{QStringLiteral(
                                 "会员80001的IC卡与数据库不符（卡上余额1.00、积分2.00），已按数据库改写为余额1500.00、"
                                 "积分120.00。")});
    // Written once at the read (the dialog holds the one simulated reader open).
    const QStringList calls = sim.Calls(QStringLiteral("dculc"));
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const QString& call) { return call.startsWith("IC_Write"); }),
              1);
    EXPECT_EQ(inst.Count(QStringLiteral("select count(*) from tbl_Member_CardRewrite"), {}, inst.MemberDb()), 0);

    boxes.Clear();
    Type(*dlg, "1140", QStringLiteral("0"));
    const double due = dlg->m_fToSettle;
    Type(*dlg, "1143", QString::asprintf("%.2f", due));
    dlg->OnPrintBill();
    dlg->OnSettle();
    ASSERT_EQ(dlg->result(), IDCANCEL) << (boxes.Boxes().empty() ? "" : boxes.Texts().back().toStdString());
    EXPECT_EQ(TwoDatabasePosting(*inst.Db(), *inst.MemberDb()).JournalState(checkout::SettlementKey(bill)),
              TwoDatabasePosting::Completed);
    EXPECT_EQ(inst.Rows(kMember, {}, inst.MemberDb()),
              QStringList{QString::asprintf("%.2f|%.2f|%.2f", 1500.0 - due, 120.0 + due, -due)});
    EXPECT_EQ(card(), QString::asprintf("80001|7|%.2f|%.2f", 1500.0 - due, 120.0 + due));
}

// Lines that changed since the bill was loaded while their number stayed the
// same (one left, one came; a price or a gift flag changed): the settlement
// refuses and nothing is charged or settled.
TEST_P(CheckoutMemberPostingTest, LinesChangedWithTheirCountKeptAreRefused)
{
    const char* changes[] = {
        "update tbl_jz_bkxfb set fjg=fjg+1 where nxfjlsy=(select min(nxfjlsy) from tbl_jz_bkxfb where strkdh=?)",
        "update tbl_jz_bkxfb set nzs=1 where nxfjlsy=(select min(nxfjlsy) from tbl_jz_bkxfb where strkdh=?)",
        // One line leaves and another of the same kind takes its place.
        "update tbl_jz_bkxfb set nxfjlsy=nxfjlsy+100000 where nxfjlsy=(select max(nxfjlsy) from tbl_jz_bkxfb "
        "where strkdh=?)",
    };
    for (const char* change : changes) {
        SCOPED_TRACE(change);
        CheckoutSettlementInput input;
        CheckoutBill loaded;
        const QString bill = NewBill(input, loaded);
        ASSERT_GT(loaded.lines.size(), 0u);
        const QString before = State(bill);
        m_inst.Run(QString::fromUtf8(change), {bill});
        platform::MessageBoxScript boxes;
        EXPECT_EQ(checkout::SettleBill(*m_inst.Db(), m_inst.MemberDb(), input).outcome, SettlementOutcome::NewLines);
        EXPECT_EQ(State(bill), before);
        // Loaded again, it settles; its hand tags are free for the next case.
        Load(bill, input, loaded);
        EXPECT_EQ(checkout::SettleBill(*m_inst.Db(), m_inst.MemberDb(), input).outcome, SettlementOutcome::Settled);
    }
}

// Stopped between the two commits: the bill's commit fails and so does the
// undo after it. The member has paid for an open bill until the next
// settlement of the bill, which undoes that first.
class CheckoutHalfDoneTest : public CheckoutMemberPostingTest {
protected:
    // A bill whose member settlement was left half-done; its input in `input`.
    QString HalfDoneBill(CheckoutSettlementInput& input)
    {
        // A clean settlement of a bill like it: its last statement marks the
        // journal after the bill's commit, so the one before is the bill's last.
        CheckoutBill loaded;
        NewBill(input, loaded);
        tablor::testing::ClearFaults();
        EXPECT_EQ(checkout::SettleBill(*m_inst.Db(), m_inst.MemberDb(), input).outcome, SettlementOutcome::Settled);
        const int statements = tablor::testing::StatementsRun();

        const QString bill = NewBill(input, m_loaded);
        tablor::testing::ClearFaults();
        tablor::testing::FailCommit(2);             // the bill's commit
        tablor::testing::FailStatement(statements); // the first statement of the undo after it
        const SettlementResult halfDone = checkout::SettleBill(*m_inst.Db(), m_inst.MemberDb(), input);
        tablor::testing::ClearFaults();
        EXPECT_EQ(halfDone.outcome, SettlementOutcome::Failed);
        EXPECT_TRUE(halfDone.memberSidePending);
        // Paid and not recorded; its points wait for the decision.
        EXPECT_EQ(State(bill), QStringLiteral("0|0|") + MemberAfter(2, 1));
        TwoDatabasePosting posting(*m_inst.Db(), *m_inst.MemberDb());
        EXPECT_EQ(posting.JournalState(checkout::SettlementKey(bill)), TwoDatabasePosting::Pending);
        return bill;
    }

    CheckoutBill m_loaded;
};

TEST_P(CheckoutHalfDoneTest, MemberSettlementStoppedBetweenTheCommitsIsChargedOnceByTheRetry)
{
    platform::MessageBoxScript boxes;
    CheckoutSettlementInput input;
    const QString bill = HalfDoneBill(input);
    EXPECT_EQ(checkout::SettleBill(*m_inst.Db(), m_inst.MemberDb(), input).outcome, SettlementOutcome::Settled);
    EXPECT_EQ(State(bill), QStringLiteral("1|2|") + MemberAfter(2));
}

// The pending charge is what makes the balance look short: the retry undoes
// it before the balance is compared, so it is not refused.
TEST_P(CheckoutHalfDoneTest, TheRetryIsNotRefusedForTheBalanceTheHalfDoneChargeTook)
{
    platform::MessageBoxScript boxes;
    CheckoutSettlementInput input;
    const QString bill = HalfDoneBill(input);
    // 248.00 before the half-done charge of 148.00.
    m_inst.Run(QStringLiteral("update tbl_Member_Manage set fRemainMoney=100 where strMemberNumber='80001'"), {},
               m_inst.MemberDb());
    EXPECT_EQ(checkout::SettleBill(*m_inst.Db(), m_inst.MemberDb(), input).outcome, SettlementOutcome::Settled);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {bill}), 1);
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select fRemainMoney from tbl_Member_Manage where strMemberNumber='80001'"),
                          {}, m_inst.MemberDb()),
              QStringList{QStringLiteral("100.00")});
}

// Settled again as free, which moves no member money: the old charge is undone.
TEST_P(CheckoutHalfDoneTest, MemberSettlementStoppedBetweenTheCommitsIsUndoneByAnotherKind)
{
    platform::MessageBoxScript boxes;
    CheckoutSettlementInput input;
    const QString bill = HalfDoneBill(input);
    input.kind = CheckoutFree;
    EXPECT_EQ(checkout::SettleBill(*m_inst.Db(), m_inst.MemberDb(), input).outcome, SettlementOutcome::Settled);
    EXPECT_EQ(State(bill), QStringLiteral("3|2|") + MemberAfter(1));
    TwoDatabasePosting posting(*m_inst.Db(), *m_inst.MemberDb());
    EXPECT_EQ(posting.JournalState(checkout::SettlementKey(bill)), TwoDatabasePosting::Undone);
}

// The number checkout of a member paying by stored value over a network
// that loses one statement's way (a proxy of the test's own between the
// desk and the server): the desk is told what became of it, read again from
// its journal row and decision by their token: settled, nothing kept, or
// the member's debit held for the next settlement, never another
// workstation's work. The bill is settled with one charge or open with
// none, and settling again completes it once.
class CheckoutOverNetworkTest : public CheckoutMemberPostingTest {
protected:
    void SetUp() override
    {
        CheckoutMemberPostingTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (GetParam() == Engine::SQLite)
            GTEST_SKIP() << "a SQLite database has no network";
        m_mainProxy = std::make_unique<testsupport::PostgresProxy>(m_inst.MainConnectionString());
        m_memberProxy = std::make_unique<testsupport::PostgresProxy>(m_inst.MemberConnectionString());
        ASSERT_EQ(m_inst.Db()->Open(m_mainProxy->ConnectionString()), 1);
        ASSERT_EQ(m_inst.MemberDb()->Open(m_memberProxy->ConnectionString()), 1);
    }

    void TearDown() override
    {
        m_inst.Db()->Close();
        m_inst.MemberDb()->Close();
        m_mainProxy.reset();
        m_memberProxy.reset();
    }

    // Settles the bill on 001 through the dialog, 80001 paying it all from
    // stored value; the due in `due`, the last box told in `told`.
    bool Settle(double& due, QString& told)
    {
        auto dlg = OpenCheckout(QStringLiteral("001"));
        platform::MessageBoxScript boxes;
        EnterMember(*dlg);
        due = dlg->m_fToSettle;
        dlg->OnPrintBill();
        boxes.Clear();
        if (m_arm)
            m_arm();
        dlg->OnSettle();
        told = boxes.Boxes().empty() ? QString() : boxes.Texts().back();
        return dlg->result() == IDCANCEL;
    }

    std::function<void()> m_arm;
    std::unique_ptr<testsupport::PostgresProxy> m_mainProxy;
    std::unique_ptr<testsupport::PostgresProxy> m_memberProxy;
};

TEST_P(CheckoutOverNetworkTest, ASettlementWhoseStatementLosesItsWayIsToldWhatBecameOfIt)
{
    using Fault = testsupport::PostgresProxy::Fault;
    const testsupport::BusyWaitForTest busyWait(300, 1000);
    const QString lost = tablor::ConnectionLostText();
    struct Case {
        const char* name;
        bool member; // else the main database's connection
        Fault fault;
        bool undoLost; // the member's give-up is cut off too
        bool settled;
        QString told;
    };
    const Case cases[] = {
        {"MemberCommitAnswerDropped", true, Fault::DropAnswer, false, true, QString()},
        {"MemberCommitNeverArrived", true, Fault::Reset, false, false, lost},
        {"MemberCommitHeldInSilence", true, Fault::HoldBack, false, false, lost},
        {"MainCommitAnswerDropped", false, Fault::DropAnswer, false, true, QString()},
        {"MainCommitNeverArrived", false, Fault::Reset, false, false, lost},
        {"MainCommitNeverArrivedNorTheGiveUp", false, Fault::Reset, true, false,
         lobbix::ConnectionLostPendingText() + QStringLiteral("\n会员的扣款没有撤销，再次结账时将自动处理，不会重复扣款。")},
    };
    double spent = 0.0; // the dues settled before
    int settled = 0;
    // "balance|points|virtual value|member's records" as `held` more than the settled dues leave it.
    const auto member = [&](double held) {
        return QString::asprintf("%.2f|%.2f|%.2f|%d", 100000.0 - spent - held, 120.0 + spent, -spent - held,
                                 settled + (held > 0.0 ? 1 : 0));
    };
    const auto memberNow = [&] {
        return m_inst.Rows(kMember, {}, m_inst.MemberDb()).join(QString()) + QLatin1Char('|')
               + QString::number(m_inst.Count(QStringLiteral("select count(*) from tbl_Member_Consume_Record"), {},
                                              m_inst.MemberDb()));
    };
    const QString billState = QStringLiteral("select nzdzt, (select count(*) from tbl_jz_bkxfb where strkdh=? "
                                             "and strxfxmname='浴资') from tbl_jz_kdjl where strkdh=?");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString bill = m_inst.SampleBill();
        m_arm = [&] {
            (c.member ? *m_memberProxy : *m_mainProxy).Arm(c.fault, QStringLiteral("COMMIT"));
            if (c.undoLost)
                m_memberProxy->Arm(Fault::Reset, QStringLiteral("update tbl_Member_Posting set nState"));
        };
        double due = 0.0;
        QString told;
        EXPECT_EQ(Settle(due, told), c.settled);
        EXPECT_EQ(told, c.told);
        ASSERT_GT(due, 0.0);
        if (c.settled) {
            spent += due;
            ++settled;
        }
        // Charged once with the bill settled, or nothing kept but what is held for the next settlement.
        EXPECT_EQ(memberNow(), member(c.undoLost ? due : 0.0));
        EXPECT_EQ(m_inst.Rows(billState, {bill, bill}), QStringList{c.settled ? QStringLiteral("1|2")
                                                                              : QStringLiteral("0|0")});
        m_memberProxy->Resume();
        m_mainProxy->Resume();
        m_arm = nullptr;
        if (!c.settled) {
            // The next settlement of the bill finishes what is held, once.
            EXPECT_TRUE(Settle(due, told)) << told.toStdString();
            spent += due;
            ++settled;
            EXPECT_EQ(memberNow(), member(0.0));
            EXPECT_EQ(m_inst.Rows(billState, {bill, bill}), QStringList{QStringLiteral("1|2")});
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, CheckoutOverNetworkTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

INSTANTIATE_TEST_SUITE_P(Engines, CheckoutHalfDoneTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

INSTANTIATE_TEST_SUITE_P(Engines, CheckoutMemberPostingTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

} // namespace

namespace {

using namespace checkouttest;

const QString kBillRow = QStringLiteral("select nzdzt,fzk,fjzje,ffkje,fxszr,fxj,fdjq,fhyk,fyhk,strbz,ndycs "
                                        "from tbl_jz_kdjl where strkdh=?");
const QString kLineRows = QStringLiteral("select strbhname,strxfxmname,fjg,fsm,nzs,fxfzkl from tbl_jz_bkxfb "
                                         "where strkdh=? order by nxfjlsy");

// Everything a settlement could have touched.
QStringList Snapshot(CheckoutInstallation& inst, const QString& bill)
{
    return inst.Rows(kBillRow, {bill}) + inst.Rows(kLineRows, {bill})
           + inst.Rows(QStringLiteral("select count(*) from tbl_jz_skjl"))
           + inst.Rows(QStringLiteral("select strbhname,nbhzt,strkdh from tbl_base_bhsz where nxtlbIndex=2 and "
                                      "strbhname in ('001','002') order by strbhname"))
           + inst.Rows(kMember, {}, inst.MemberDb())
           + inst.Rows(QStringLiteral("select count(*) from tbl_Member_Consume_Record"), {}, inst.MemberDb())
           + inst.Rows(QStringLiteral("select count(*) from tbl_member_xfb"), {}, inst.MemberDb());
}

// ---------------------------------------------------------------------------
// Amount texts refused per field, with nothing written or printed.

struct BadText {
    const char* text;
    QString (*refusal)(const money::AmountField&);
};

QString NotANumber(const money::AmountField&)
{
    return money::NotANumberText();
}

struct FieldCase {
    const char* name;
    const char* id;
    money::AmountField field;
    std::vector<BadText> texts;
};

void PrintTo(const FieldCase& c, std::ostream* out)
{
    *out << c.name;
}

const std::vector<BadText> kBadPayments = {
    {"abc", NotANumber},
    {"nan", NotANumber},
    {"inf", NotANumber},
    {"-inf", NotANumber},
    {"1e308", NotANumber},
    {"-100", money::OutOfRangeText},
    {"100000000", money::OutOfRangeText},
    {"12.345", money::TooManyDecimalsText},
};

const FieldCase kFieldCases[] = {
    {"Discount", "1116", money::kRateField,
     {{"abc", NotANumber}, {"nan", NotANumber}, {"inf", NotANumber}, {"1e308", NotANumber},
      {"-1", money::OutOfRangeText}, {"1.5", money::OutOfRangeText}, {"0.1234567", money::TooManyDecimalsText}}},
    {"Allowance", "1065", money::kPaymentField, kBadPayments},
    {"Cash", "1140", money::kPaymentField, kBadPayments},
    {"Voucher", "1141", money::kPaymentField, kBadPayments},
    {"StoredValue", "1143", money::kPaymentField, kBadPayments},
    {"CreditCard", "1142", money::kPaymentField, kBadPayments},
};

class CheckoutAmountTextTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(CheckoutAmountTextTest, EveryBadTextIsRefusedAndNothingIsWrittenOrPrinted)
{
    const FieldCase& c = GetParam();
    CheckoutInstallation inst;
    ASSERT_TRUE(inst.Make(Engine::SQLite));
    const QString bill = inst.SampleBill();
    auto dlg = OpenCheckout(QStringLiteral("001"));
    {
        platform::MessageBoxScript boxes;
        EnterMember(*dlg);
        Type(*dlg, "1143", QStringLiteral("0"));
        Type(*dlg, "1140", QStringLiteral("148"));
    }
    const QStringList before = Snapshot(inst, bill);

    for (const BadText& bad : c.texts) {
        SCOPED_TRACE(bad.text);
        platform::MessageBoxScript boxes;
        Edit(*dlg, c.id)->setText(QString::fromUtf8(bad.text));
        dlg->OnPrintBill();
        dlg->OnSettle();
        const QString refusal = bad.refusal(c.field);
        EXPECT_EQ(boxes.Texts(), (std::vector<QString>{refusal, refusal}));
        EXPECT_EQ(dlg->result(), 0);
        EXPECT_EQ(Snapshot(inst, bill), before);
        QFile printer(inst.PrinterPath());
        EXPECT_EQ(printer.size(), 0);
        EXPECT_TRUE(std::isfinite(dlg->m_fToSettle) && std::isfinite(dlg->m_fChange));
    }

    // A real amount again settles.
    platform::MessageBoxScript boxes;
    Edit(*dlg, c.id)->setText(c.field.maximum == 1.0 ? QStringLiteral("1") : QStringLiteral("0"));
    Type(*dlg, "1140", QStringLiteral("200"));
    dlg->OnSettle();
    EXPECT_EQ(dlg->result(), IDCANCEL) << (boxes.Boxes().empty() ? "" : boxes.Texts().back().toStdString());
}

INSTANTIATE_TEST_SUITE_P(Fields, CheckoutAmountTextTest, ::testing::ValuesIn(kFieldCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The settlement itself refuses what no parser lets through.
TEST(CheckoutSettlementAmounts, ImpossibleAmountsAreRefusedBeforeAnyRead)
{
    CheckoutSettlementInput input;
    input.billNo = QStringLiteral("x");
    input.toSettle = 10;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void(CheckoutSettlementInput&)> set;
    };
    const Case cases[] = {
        {"nanCash", [&](CheckoutSettlementInput& i) { i.cash = nan; }},
        {"negativeStoredValue", [](CheckoutSettlementInput& i) { i.storedValue = -100; }},
        {"hugeVoucher", [](CheckoutSettlementInput& i) { i.voucher = 1e308; }},
        {"negativeRate", [](CheckoutSettlementInput& i) { i.discountRate = -1; }},
        {"infiniteDue", [](CheckoutSettlementInput& i) { i.toSettle = std::numeric_limits<double>::infinity(); }},
        // Computed amounts beyond what any field holds.
        {"dueBeyondAnyField", [](CheckoutSettlementInput& i) { i.toSettle = 99999999.995; }},
        {"negativeDue", [](CheckoutSettlementInput& i) { i.toSettle = -10; }},
        {"changeBeyondAnyField", [](CheckoutSettlementInput& i) { i.change = 1e9; }},
        {"lineAmountBeyondAnyField",
         [](CheckoutSettlementInput& i) {
             static CBillItem item;
             item.m_fPrice = 99999999.99;
             item.m_fQuantity = 99999.99;
             i.lines.push_back({&item, 1.0});
         }},
    };
    CADODatabase closed;
    for (const Case& c : cases) {
        CheckoutSettlementInput bad = input;
        c.set(bad);
        EXPECT_EQ(checkout::SettleBill(closed, nullptr, bad).outcome, SettlementOutcome::InvalidAmount) << c.name;
    }
}

// The change the dialog computed must be what was handed over less what was
// owed, to the cent; otherwise nothing is read or written.
TEST(CheckoutSettlementAmounts, ChangeNotMatchingThePaymentsIsRefused)
{
    CheckoutSettlementInput input;
    input.billNo = QStringLiteral("x");
    input.toSettle = 100;
    input.cash = 120;
    CADODatabase closed;
    for (const double change : {0.0, 19.99, 20.01, 120.0}) {
        input.change = change;
        EXPECT_EQ(checkout::SettleBill(closed, nullptr, input).outcome, SettlementOutcome::Unbalanced) << change;
    }
}

// ---------------------------------------------------------------------------
// Points: earned on what the guest really paid; no card payment is handed
// out as change. The sample bill is 148.00, 133.20 at 80001's grade.

struct PointsCase {
    const char* name;
    const char* allowance;
    const char* cash;
    const char* voucher;
    const char* storedValue;
    const char* creditCard;
    bool settles;
    const char* member; // "balance|points|virtual" afterwards
};

void PrintTo(const PointsCase& c, std::ostream* out)
{
    *out << c.name;
}

class CheckoutPointsTest : public ::testing::TestWithParam<PointsCase> {};

TEST_P(CheckoutPointsTest, EarnsWhatWasReallyPaid)
{
    const PointsCase& c = GetParam();
    CheckoutInstallation inst;
    ASSERT_TRUE(inst.Make(Engine::SQLite));
    const QString bill = inst.SampleBill();
    auto dlg = OpenCheckout(QStringLiteral("001"));
    platform::MessageBoxScript boxes;
    EnterMember(*dlg);
    ASSERT_DOUBLE_EQ(dlg->m_fToSettle, 133.2);
    for (const auto& [id, text] : {std::pair{"1065", c.allowance}, {"1140", c.cash}, {"1141", c.voucher},
                                   {"1143", c.storedValue}, {"1142", c.creditCard}})
        Edit(*dlg, id)->setText(QString::fromLatin1(text));
    dlg->OnPrintBill();
    const QStringList before = Snapshot(inst, bill);
    boxes.Clear();
    dlg->OnSettle();
    if (!c.settles) {
        // Printing was refused the same way, so the bill is also unprinted;
        // an unprinted bill is asked about only for a payment that is accepted.
        EXPECT_EQ(boxes.Texts(), (std::vector<QString>{"折让、代金券、储值卡和信用卡支付超过应付金额，不能找零"}));
        EXPECT_EQ(dlg->result(), 0);
        EXPECT_EQ(Snapshot(inst, bill), before);
        return;
    }
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().front().toStdString();
    EXPECT_EQ(dlg->result(), IDCANCEL);
    EXPECT_EQ(inst.Rows(kMember, {}, inst.MemberDb()), QStringList{QString::fromLatin1(c.member)});
}

const PointsCase kPointsCases[] = {
    {"cashOverpaid", "0", "200", "0", "0", "0", true, "1500.00|253.20|0.00"},
    {"creditCardExact", "0", "0", "0", "0", "133.20", true, "1500.00|253.20|0.00"},
    {"creditCardOverpaid", "0", "0", "0", "0", "200", false, ""},
    {"storedValueOverpaid", "0", "0", "0", "200", "0", false, ""},
    {"voucherOverpaid", "0", "0", "200", "0", "0", false, ""},
    {"allowanceOverpaid", "150", "0", "0", "0", "0", false, ""},
    {"storedValueAndCashChange", "0", "50", "0", "100", "0", true, "1400.00|253.20|-100.00"},
    {"voucherEarnsNothing", "0", "50", "100", "0", "0", true, "1500.00|153.20|0.00"},
    {"allowanceEarnsNothing", "13.20", "0", "0", "120", "0", true, "1380.00|240.00|-120.00"},
};

INSTANTIATE_TEST_SUITE_P(Payments, CheckoutPointsTest, ::testing::ValuesIn(kPointsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CheckoutPoints, AreWhatWasPaidWhateverMediumOverpaid)
{
    // 54.00 paid with 100 on a bank card: 54 points, not 100.
    CheckoutSettlementInput input;
    input.toSettle = 54;
    input.creditCard = 100;
    input.change = 46;
    EXPECT_DOUBLE_EQ(checkout::EarnedPoints(input), 54.0);
    EXPECT_TRUE(checkout::NonCashOverpaid(input));
    // Prepaid 20 and an allowance of 4: 30 paid now.
    input.creditCard = 30;
    input.paid = 20;
    input.allowance = 4;
    input.change = 0;
    EXPECT_DOUBLE_EQ(checkout::EarnedPoints(input), 30.0);
    EXPECT_FALSE(checkout::NonCashOverpaid(input));
    // A deposit above the due is given back from the drawer: no points.
    input = CheckoutSettlementInput();
    input.toSettle = 54;
    input.paid = 100;
    input.change = 46;
    EXPECT_DOUBLE_EQ(checkout::EarnedPoints(input), 0.0);
    EXPECT_FALSE(checkout::NonCashOverpaid(input));
}

// ---------------------------------------------------------------------------
// 设置折扣.

QStringList FactorColumn(CDlgCflbjz& dlg)
{
    QStringList texts;
    auto* list = dlg.findChild<QTreeWidget*>(QStringLiteral("1189"));
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        texts << list->topLevelItem(row)->text(0) + "=" + list->topLevelItem(row)->text(3);
    return texts;
}

void Tick(CDlgCflbjz& dlg, std::initializer_list<int> rows)
{
    auto* list = dlg.findChild<QTreeWidget*>(QStringLiteral("1189"));
    for (int row : rows)
        list->topLevelItem(row)->setCheckState(0, Qt::Checked);
}

// Answers the rate dialog with `text` typed and 确定 pressed.
int SetDiscount(CDlgCflbjz& dlg, const QString& text, std::vector<QString>* refusals = nullptr)
{
    platform::ModalScript modals;
    int result = 0;
    modals.On<CDlgCfjzSzzkl>([&](CDlgCfjzSzzkl& rate) {
        EXPECT_EQ(rate.windowTitle(), QStringLiteral("设置折扣率"));
        rate.OnInitDialog();
        EXPECT_EQ(Edit(rate, "1230")->text(), QStringLiteral("1"));
        platform::MessageBoxScript boxes;
        Edit(rate, "1230")->setText(text);
        rate.OnOK();
        if (refusals)
            *refusals = boxes.Texts();
        result = rate.result() == QDialog::Accepted ? IDOK : IDCANCEL;
        return result;
    });
    dlg.OnSetDiscount();
    return result;
}

TEST(CheckoutSetDiscount, GivesTheRateToTheTickedLinesOfEveryKindButGifts)
{
    CheckoutInstallation inst;
    ASSERT_TRUE(inst.Make(Engine::SQLite));
    const QString bill = inst.SampleBill();
    platform::MessageBoxScript boxes;
    auto dlg = OpenCheckout(QStringLiteral("001"));
    ASSERT_EQ(FactorColumn(*dlg), (QStringList{"浴资=1.00", "浴资=1.00", "绿茶=1.00", "果盘=1.00", "可乐=1.00"}));

    // Only the ticked lines: the first time charge and the gift (which keeps its factor).
    Tick(*dlg, {0, 4});
    EXPECT_EQ(SetDiscount(*dlg, QStringLiteral("0.5")), IDOK);
    EXPECT_EQ(FactorColumn(*dlg), (QStringList{"浴资=0.50", "浴资=1.00", "绿茶=1.00", "果盘=1.00", "可乐=1.00"}));
    EXPECT_DOUBLE_EQ(dlg->m_fToSettle, 123.5);
    EXPECT_DOUBLE_EQ(dlg->m_fChange, -123.5);

    // Every line: time charges (kind 0), kind 2 and kind 5; the gift stays.
    dlg->OnSelectAll();
    EXPECT_EQ(SetDiscount(*dlg, QStringLiteral("0.8")), IDOK);
    EXPECT_EQ(FactorColumn(*dlg), (QStringList{"浴资=0.80", "浴资=0.80", "绿茶=0.80", "果盘=0.80", "可乐=1.00"}));
    EXPECT_DOUBLE_EQ(dlg->m_fRoomFee, 78.4);
    EXPECT_DOUBLE_EQ(dlg->m_fToSettle, 118.4);
    // "合计" stays the undiscounted total.
    EXPECT_DOUBLE_EQ(dlg->m_fTotal, 148.0);

    // Refused or cancelled rates change nothing.
    std::vector<QString> refusals;
    EXPECT_EQ(SetDiscount(*dlg, QStringLiteral("-1"), &refusals), IDCANCEL);
    EXPECT_EQ(refusals, std::vector<QString>{money::OutOfRangeText(money::kRateField)});
    EXPECT_EQ(SetDiscount(*dlg, QStringLiteral("abc"), &refusals), IDCANCEL);
    EXPECT_EQ(refusals, std::vector<QString>{money::NotANumberText()});
    EXPECT_DOUBLE_EQ(dlg->m_fToSettle, 118.4);

    // The settlement writes the factors.
    Type(*dlg, "1140", QStringLiteral("118.40"));
    boxes.Answer(IDYES);
    dlg->OnSettle();
    ASSERT_EQ(dlg->result(), IDCANCEL);
    EXPECT_EQ(inst.Rows(QStringLiteral("select strxfxmname,fxfzkl from tbl_jz_bkxfb where strkdh=? order by nxfjlsy"),
                        {bill}),
              (QStringList{"绿茶|0.80", "果盘|0.80", "可乐|1.00", "浴资|0.80", "浴资|0.80"}));
}

TEST(CheckoutSetDiscount, RateDialogTakesOnlyARate)
{
    platform::MessageBoxScript boxes;
    CDlgCfjzSzzkl dialog;
    EXPECT_DOUBLE_EQ(dialog.m_fRate, 1.0);
    dialog.OnInitDialog();
    Edit(dialog, "1230")->setText(QStringLiteral("1.2"));
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_DOUBLE_EQ(dialog.m_fRate, 1.0);
    Edit(dialog, "1230")->setText(QStringLiteral("0.85"));
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(dialog.m_fRate, 0.85);
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{money::OutOfRangeText(money::kRateField)});
}

// ---------------------------------------------------------------------------
// What the cashier is told.

TEST(CheckoutMessages, SingleCheckoutOfANumberThatAlreadyLeftSaysSo)
{
    CheckoutInstallation inst;
    ASSERT_TRUE(inst.Make(Engine::SQLite));
    const QString bill = inst.SampleBill();
    platform::MessageBoxScript boxes;
    auto dlg = OpenCheckout(QStringLiteral("002"));
    // Another workstation lets 002 leave first.
    ASSERT_EQ(checkout::CheckoutSingleNumber(*inst.Db(), QStringLiteral("002"), 2, bill, false, inst.ServerNow()).outcome,
              SettlementOutcome::Settled);
    dlg->OnSingleCheckout();
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{"该牌号没有未结的记录，不能单个结账"});
    EXPECT_EQ(dlg->result(), 0);
}

TEST(CheckoutMessages, SettlementByAMemberWhoNoLongerExistsSaysSo)
{
    CheckoutInstallation inst;
    ASSERT_TRUE(inst.Make(Engine::SQLite));
    const QString bill = inst.SampleBill();
    platform::MessageBoxScript boxes;
    auto dlg = OpenCheckout(QStringLiteral("001"));
    EnterMember(*dlg);
    inst.Run(QStringLiteral("delete from tbl_Member_Manage where strMemberNumber='80001'"), {}, inst.MemberDb());
    const QStringList before = Snapshot(inst, bill);
    boxes.Clear();
    dlg->OnSettle();
    EXPECT_EQ(boxes.Texts(), (std::vector<QString>{"帐单未打印，是否结帐? ", "没有该会员的信息"}));
    EXPECT_EQ(dlg->result(), 0);
    EXPECT_EQ(Snapshot(inst, bill), before);
}

TEST(CheckoutMessages, TariffTimeThatIsNoTimeIsReportedNotChargedAsMidnight)
{
    CheckoutInstallation inst;
    ASSERT_TRUE(inst.Make(Engine::SQLite));
    const QString bill = inst.SampleBill();
    inst.Run(QStringLiteral("update tbl_jz_kdbhsyb set nsds=1,strdysdks='8点' where strkdh=? and strbhname='002'"),
             {bill});
    platform::MessageBoxScript boxes;
    auto dlg = OpenCheckout(QStringLiteral("001"));
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{"以下编号的计时时段时间无法识别，没有计算其计时费用：\n002: 8点"});
    EXPECT_EQ(FactorColumn(*dlg).mid(0, 2), (QStringList{"浴资=1.00", "绿茶=1.00"}));
}

// The remark stops where its column ends, and such a remark settles on
// both engines (a longer one made a whole settlement fail on PostgreSQL).
class CheckoutRemarkTest : public ::testing::TestWithParam<Engine> {};

TEST_P(CheckoutRemarkTest, RemarkIsCutToItsColumnAndSettles)
{
    CheckoutInstallation inst;
    if (!inst.Make(GetParam()))
        GTEST_SKIP() << "no database for this engine";
    const QString bill = inst.SampleBill();
    platform::MessageBoxScript boxes;
    auto dlg = OpenCheckout(QStringLiteral("001"));
    Edit(*dlg, "1076")->setText(QString(700, QChar(0x5907))); // "备" x 700: 1400 GBK bytes
    EXPECT_EQ(platform::GbkLength(Edit(*dlg, "1076")->text()), kCheckoutRemarkBytes);
    Type(*dlg, "1140", QStringLiteral("148"));
    dlg->OnSettle();
    ASSERT_EQ(dlg->result(), IDCANCEL) << (boxes.Boxes().size() > 1 ? boxes.Texts().back().toStdString() : "");
    CADORecordset rs(inst.Db());
    ASSERT_TRUE(rs.Open(QStringLiteral("select strbz from tbl_jz_kdjl where strkdh=?"), {bill}) && !rs.IsEOF());
    EXPECT_EQ(rs.FieldString(0), QString(500, QChar(0x5907)));
}

INSTANTIATE_TEST_SUITE_P(Engines, CheckoutRemarkTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

// ---------------------------------------------------------------------------
// The table every checkout shares, through the number checkout's posting and
// its dialog on both engines. Deposits are taken at the desk as the guest
// pays them (cash, and 80001's stored value); a settlement without a member
// gives the bill's stored value back to the member it came from.

class NumberCheckoutTable : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (!m_inst.Make(GetParam()))
            GTEST_SKIP() << "no database for this engine";
    }

    // 80001 with 1000 left after the case's deposit; a bill on 001 that
    // comes to the case's total (no time charged: it starts now), its
    // deposits taken. A case whose member is gone loses 80001 after them.
    QString Bill(const settlementcases::SettlementCase& c)
    {
        m_inst.Run(QStringLiteral("update tbl_Member_Manage set fRemainMoney=?, fxncz=0 where strMemberNumber='80001'"),
                   {1000 + c.depositStored}, m_inst.MemberDb());
        m_points = Points();
        const QString bill = m_inst.CheckIn({QStringLiteral("001")});
        m_inst.Run(QStringLiteral("update tbl_jz_kdbhsyb set dtkssj=?, fzdxf=0 where strkdh=?"),
                   {m_inst.ServerNow(), bill});
        // Never discounted: a member's grade leaves the total as it is.
        m_inst.AddLine(bill, QStringLiteral("001"), QStringLiteral("餐费"), c.total, 1, 0, 0, 1);
        if (c.depositCash > 0 || c.depositStored > 0) {
            DepositInput deposit;
            deposit.key = checkout::NewDepositKey();
            deposit.billNo = bill;
            deposit.cash = c.depositCash;
            deposit.storedValue = c.depositStored;
            deposit.memberNo = c.depositStored > 0 ? QStringLiteral("80001") : QString();
            deposit.venueKind = 2;
            deposit.account = 1;
            deposit.now = m_inst.ServerNow();
            EXPECT_EQ(checkout::TakeDeposit(*m_inst.Db(), m_inst.MemberDb(), deposit).outcome, DepositOutcome::Taken);
        }
        if (c.memberGone)
            m_inst.Run(QStringLiteral("update tbl_Member_Manage set strMemberNumber='gone80001' where "
                                      "strMemberNumber='80001'"),
                       {}, m_inst.MemberDb());
        m_payments = m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl"));
        m_lastMovement = m_inst.Count(QStringLiteral("select coalesce(max(nMCR_RecordID),0) from "
                                                     "tbl_Member_Consume_Record"),
                                      {}, m_inst.MemberDb());
        return bill;
    }

    // What the case wrote: the bill, its takings, the member, the points
    // and the journal.
    void ExpectWritten(const settlementcases::SettlementCase& c, const QString& bill)
    {
        const auto shown = [](double amount) { return money::Format(amount); };
        if (c.memberGone) {
            m_inst.Run(QStringLiteral("update tbl_Member_Manage set strMemberNumber='80001' where "
                                      "strMemberNumber='gone80001'"),
                       {}, m_inst.MemberDb());
            // One line of the operation log says what went back in cash.
            const double inCash = std::max(0.0, money::RoundCents(c.depositStored - c.total));
            EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_system_logm where strsj=?"),
                                   {lobbix::StoredValueMemberGoneLogLine(bill, QStringLiteral("80001"), inCash)}),
                      1);
        }
        if (!c.accepted) {
            EXPECT_EQ(m_inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {bill}), 0);
            EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), m_payments);
            EXPECT_EQ(Remain(), 1000.0);
            // The refused bill goes, so the number is free for the next case.
            m_inst.Run(QStringLiteral("update tbl_jz_kdjl set nzdzt=4 where strkdh=?"), {bill});
            m_inst.Run(QStringLiteral("update tbl_base_bhsz set nbhzt=0, strkdh='' where strkdh=?"), {bill});
            return;
        }
        EXPECT_EQ(m_inst.Rows(QStringLiteral("select nzdzt, fxj, fhyk from tbl_jz_kdjl where strkdh=?"), {bill}),
                  QStringList{QStringLiteral("1|%1|%2").arg(shown(c.depositCash + c.DrawerCash()),
                                                            shown(c.depositStored + c.StoredTaken()))});
        EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), m_payments + 1);
        EXPECT_EQ(m_inst.Rows(QStringLiteral("select fxj, fhyk from tbl_jz_skjl where nskjlsy=(select max(nskjlsy) "
                                             "from tbl_jz_skjl)")),
                  QStringList{QStringLiteral("%1|%2").arg(shown(c.DrawerCash()), shown(c.StoredTaken()))});
        EXPECT_EQ(Remain(), money::RoundCents(1000 - c.StoredTaken()));
        // Points: what the deposit earned (80001 takes it with stored value
        // only), and what the money the bill keeps of this settlement earns,
        // less what the deposits handed back had earned: the bill's points
        // are those of the money it keeps.
        const double deposited = c.depositStored > 0 ? c.depositCash + c.depositStored : 0.0;
        const double handedBack = std::clamp(money::RoundCents(c.PaidBefore() + c.allowance + c.card + c.stored - c.total),
                                             0.0, c.PaidBefore());
        const bool memberSettles = c.stored > 0 || (!c.memberGone && (c.storedBack > 0 || (deposited > 0 && handedBack > 0)));
        const double earned =
            memberSettles ? std::max(0.0, money::RoundCents(c.total - c.allowance - c.PaidBefore() + handedBack)) : 0.0;
        const double due = memberSettles ? std::min(deposited, handedBack) : 0.0;
        EXPECT_EQ(Points(), money::RoundCents(m_points + deposited + earned - due));
        QStringList journal;
        if (c.stored > 0)
            journal << QStringLiteral("消费|%1|%2").arg(shown(c.stored), shown(1000 - c.stored));
        if (c.storedBack > 0)
            journal << QStringLiteral("退款|%1|%2").arg(shown(c.storedBack), shown(1000 - c.StoredTaken()));
        EXPECT_EQ(m_inst.Rows(QStringLiteral("select strcz, fChangeMoney, fRemainMoney from tbl_Member_Consume_Record "
                                             "where nMCR_RecordID>? order by nMCR_RecordID"),
                              {m_lastMovement}, m_inst.MemberDb()),
                  journal);
    }

    double Remain()
    {
        return m_inst.Amount(QStringLiteral("select fRemainMoney from tbl_Member_Manage where strMemberNumber='80001'"),
                             {}, m_inst.MemberDb());
    }
    double Points()
    {
        return m_inst.Amount(QStringLiteral("select fIntegral from tbl_Member_Manage where strMemberNumber='80001'"),
                             {}, m_inst.MemberDb());
    }

    CheckoutInstallation m_inst;
    int m_payments = 0;
    int m_lastMovement = 0;
    double m_points = 0;
};

TEST_P(NumberCheckoutTable, ThePostingSettlesOrRefusesTheSharedTable)
{
    for (const settlementcases::SettlementCase& c : settlementcases::kSettlementCases) {
        if (c.RoomsOnly())
            continue;
        SCOPED_TRACE(c.name);
        platform::MessageBoxScript boxes;
        const QString bill = Bill(c);
        CheckoutBill loaded;
        CheckoutLoadSettings settings;
        settings.venueKind = 2;
        checkout::LoadBill(*m_inst.Db(), bill, m_inst.ServerNow(), settings, loaded);
        CheckoutSettlementInput input;
        input.billNo = bill;
        input.kind = CheckoutSettle;
        input.memberNo = c.stored > 0 ? QStringLiteral("80001") : QString();
        input.discountRate = loaded.discountRate;
        input.lineStamp = loaded.lineStamp;
        std::vector<const CBillItem*> lines;
        for (const CheckoutLine& line : loaded.lines) {
            lines.push_back(line.item.get());
            input.lines.push_back({line.item.get(), CheckoutTotals::EffectiveFactor(*line.item, 1.0, 0)});
        }
        CheckoutTotalsInput totals;
        totals.discountRate = loaded.discountRate;
        totals.minimumCharge = loaded.minChargeSum;
        input.toSettle = CheckoutTotals::Compute(lines, totals).toSettle;
        ASSERT_EQ(input.toSettle, c.total);
        input.paid = loaded.paid;
        ASSERT_EQ(input.paid, c.PaidBefore());
        input.allowance = c.allowance;
        input.cash = std::max(0.0, c.cash);
        input.creditCard = c.card;
        input.storedValue = c.stored;
        input.change = CheckoutTotals::Change({input.allowance, input.cash, 0, input.storedValue, input.creditCard,
                                               input.paid},
                                              input.toSettle);
        input.venueKind = 2;
        input.account = 1;
        input.now = m_inst.ServerNow();
        const SettlementResult result = checkout::SettleBill(*m_inst.Db(), m_inst.MemberDb(), input);
        EXPECT_EQ(result.outcome, c.accepted ? SettlementOutcome::Settled : SettlementOutcome::NonCashOverpaid)
            << result.message.toStdString();
        if (c.accepted) {
            EXPECT_EQ(result.storedValueBack, c.storedBack);
            EXPECT_EQ(result.storedValueMember, c.storedBack > 0 ? QStringLiteral("80001") : QString());
        }
        ExpectWritten(c, bill);
    }
}

TEST_P(NumberCheckoutTable, TheDialogSettlesOrRefusesTheSharedTable)
{
    for (const settlementcases::SettlementCase& c : settlementcases::kSettlementCases) {
        if (c.RoomsOnly())
            continue;
        SCOPED_TRACE(c.name);
        const QString bill = Bill(c);
        platform::MessageBoxScript boxes;
        auto dlg = OpenCheckout(QStringLiteral("001"));
        ASSERT_EQ(dlg->m_strBillNo, bill);
        // Stored value of a member who is gone goes back in cash: said on loading.
        EXPECT_EQ(boxes.Texts(), c.memberGone ? std::vector<QString>{lobbix::StoredValueMemberGoneText(
                                                    QStringLiteral("80001"), c.depositStored)}
                                              : std::vector<QString>{});
        if (c.stored > 0)
            EnterMember(*dlg);
        boxes.Clear();
        const std::pair<const char*, double> typed[] = {
            {"1065", c.allowance}, {"1140", std::max(0.0, c.cash)}, {"1142", c.card}, {"1143", c.stored}};
        for (const auto& [id, amount] : typed)
            Type(*dlg, id, money::Format(amount));
        ASSERT_EQ(dlg->m_fToSettle, c.total);
        if (c.accepted) {
            // 找零 is cash only; what goes back to stored value is on its own line.
            EXPECT_EQ(dlg->m_fChange, money::RoundCents(std::max(0.0, c.cash) - c.drawer));
            EXPECT_EQ(dlg->m_fStoredValueBack, c.storedBack);
            EXPECT_EQ(Edit(*dlg, "1136")->text(), money::Format(dlg->m_fChange));
            EXPECT_EQ(Edit(*dlg, "1137")->text(), money::Format(c.storedBack));
            // With no member entered, the member it goes back to and its balance beside it.
            if (c.stored == 0 && c.storedBack > 0) {
                EXPECT_EQ(Edit(*dlg, "1061")->text(), QStringLiteral("80001"));
                EXPECT_EQ(Edit(*dlg, "1067")->text(), QStringLiteral("1000.00"));
            }
            // The voucher prints the same, with the member the stored value goes back to.
            m_inst.ClearPrinter();
            dlg->OnPrintBill();
            const QString printed = m_inst.Printed();
            if (!money::IsZero(dlg->m_fChange)) {
                EXPECT_TRUE(printed.contains(QStringLiteral("找零:") + money::Format(dlg->m_fChange)))
                    << printed.toStdString();
            }
            EXPECT_EQ(printed.contains(QStringLiteral("退回储值卡")), c.storedBack > 0) << printed.toStdString();
            if (c.storedBack > 0) {
                EXPECT_FALSE(printed.contains(QStringLiteral("找零:")
                                              + money::Format(money::RoundCents(dlg->m_fChange + c.storedBack))))
                    << printed.toStdString();
                EXPECT_TRUE(printed.contains(lobbix::StoredValueBackLine(c.storedBack, QStringLiteral("80001"))))
                    << printed.toStdString();
            }
            boxes.Clear();
        }
        dlg->OnSettle();
        std::vector<QString> told;
        if (!c.accepted) {
            // The question about the unprinted bill is not asked of a refused payment.
            told = {lobbix::PaymentRefusalText(lobbix::PaymentCheck::NonCashAboveOwed)};
        } else {
            // Naming the cash handed back with it, as 找零 shows it.
            const QString back = lobbix::StoredValueRefundText(c.storedBack, QStringLiteral("80001"),
                                                               money::RoundCents(std::max(0.0, c.cash) - c.drawer));
            if (!back.isEmpty())
                told.push_back(back);
        }
        EXPECT_EQ(boxes.Texts(), told);
        EXPECT_EQ(dlg->result(), c.accepted ? IDCANCEL : 0);
        ExpectWritten(c, bill);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, NumberCheckoutTable, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

// A bill's stored value is one member's: another member's stored value is
// refused on it, at a deposit and at the settlement, and nothing moves.
TEST_P(NumberCheckoutTable, AnotherMembersStoredValueIsRefused)
{
    const settlementcases::SettlementCase c = settlementcases::kSettlementCases[10]; // 20 from 80001 on 10
    ASSERT_EQ(std::string(c.name), "storedDepositBackToItsMember");
    const QString bill = Bill(c);
    ASSERT_EQ(m_inst.Text(QStringLiteral("select fkh from tbl_jz_kdjl where strkdh=?"), {bill}), QStringLiteral("80001"));
    const QString other = m_inst.Text(QStringLiteral("select strMemberNumber from tbl_Member_Manage where "
                                                     "strMemberNumber<>'80001' order by nMemberID"),
                                      {}, m_inst.MemberDb());
    ASSERT_NE(other, QStringLiteral("<none>"));
    m_inst.Run(QStringLiteral("update tbl_Member_Manage set fRemainMoney=500 where strMemberNumber=?"), {other},
               m_inst.MemberDb());
    DepositInput deposit;
    deposit.key = checkout::NewDepositKey();
    deposit.billNo = bill;
    deposit.storedValue = 5;
    deposit.memberNo = other;
    deposit.venueKind = 2;
    deposit.account = 1;
    deposit.now = m_inst.ServerNow();
    const DepositResult refused = checkout::TakeDeposit(*m_inst.Db(), m_inst.MemberDb(), deposit);
    EXPECT_EQ(refused.outcome, DepositOutcome::StoredValueOfAnotherMember);
    EXPECT_EQ(lobbix::StoredValueOfAnotherMemberText(refused.message),
              QStringLiteral("该账单已有会员80001的储值卡付款，不能使用其他会员"));
    EXPECT_EQ(m_inst.Amount(QStringLiteral("select fRemainMoney from tbl_Member_Manage where strMemberNumber=?"),
                            {other}, m_inst.MemberDb()),
              500.0);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), m_payments);

    // Settled by the other member, the 10 owed back could not go where it came from.
    CheckoutBill loaded;
    CheckoutLoadSettings settings;
    settings.venueKind = 2;
    checkout::LoadBill(*m_inst.Db(), bill, m_inst.ServerNow(), settings, loaded);
    CheckoutSettlementInput input;
    input.billNo = bill;
    input.memberNo = other;
    input.lineStamp = loaded.lineStamp;
    input.discountRate = 1;
    input.toSettle = 10;
    input.paid = 20;
    input.change = 10;
    input.now = m_inst.ServerNow();
    const SettlementResult settled = checkout::SettleBill(*m_inst.Db(), m_inst.MemberDb(), input);
    EXPECT_EQ(settled.outcome, SettlementOutcome::StoredValueOfAnotherMember);
    EXPECT_EQ(settled.message, QStringLiteral("80001"));
    EXPECT_EQ(m_inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {bill}), 0);
    EXPECT_EQ(Remain(), 1000.0);
}

} // namespace
