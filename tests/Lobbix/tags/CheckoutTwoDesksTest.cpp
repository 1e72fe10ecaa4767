// Two desks on one bill: desk A settles it from 80001's stored value and
// sits between its member commit and the bill's side while desk B starts a
// settlement of the same bill, with another member who lacks the money,
// with a screen loaded before the last order, or just as A does. B never
// undoes A's running posting: B waits for it and is then told what is true,
// or is refused as another desk still running it. A settles the bill, the
// member pays once, and nobody is shown an engine's own text.

#include "CheckoutFixture.h"

#include <tags/BillItem.h>
#include <tags/CheckoutBill.h>
#include <tags/CheckoutSettlement.h>
#include <tags/CheckoutTotals.h>

#include <money/MemberMoneyPosting.h>

#include <DatabaseHolder.h>
#include <DatabaseTest.h>

#include <Tablor/SessionLock.h>
#include <Tablor/StatementObserver.h>

#include <platform/Money.h>

#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <ostream>
#include <thread>

namespace {

using namespace checkouttest;

// A desk's settlement as its screen loaded the bill: paid whole from
// `memberNo`'s stored value. `loaded` holds the lines the input points to.
CheckoutSettlementInput Loaded(CheckoutInstallation& inst, const QString& bill, const QString& memberNo,
                               CheckoutBill& loaded)
{
    CheckoutLoadSettings settings;
    settings.venueKind = 2;
    loaded = CheckoutBill();
    const QDateTime now = inst.ServerNow();
    checkout::LoadBill(*inst.Db(), bill, now, settings, loaded);
    CheckoutSettlementInput input;
    input.billNo = bill;
    input.kind = CheckoutSettle;
    input.memberNo = memberNo;
    input.discountRate = loaded.discountRate;
    input.lineStamp = loaded.lineStamp;
    input.venueKind = 2;
    input.account = 1;
    input.now = now;
    std::vector<const CBillItem*> lines;
    for (const CheckoutLine& line : loaded.lines) {
        lines.push_back(line.item.get());
        input.lines.push_back({line.item.get(), CheckoutTotals::EffectiveFactor(*line.item, loaded.discountRate, 0)});
    }
    CheckoutTotalsInput totals;
    totals.discountRate = loaded.discountRate;
    totals.minimumCharge = loaded.minChargeSum;
    input.toSettle = CheckoutTotals::Compute(lines, totals).toSettle;
    input.paid = loaded.paid;
    input.storedValue = input.toSettle - input.paid;
    return input;
}

// Runs `between` once, just after the first member-side commit of a posting
// on this thread, before the bill's side begins.
class BetweenTheCommits {
public:
    explicit BetweenTheCommits(std::function<void()> between)
        : m_between(std::move(between))
    {
        const std::thread::id desk = std::this_thread::get_id();
        m_previous = tablor::SetStatementObserver([this, desk](const QString& sql, const QVariantList&) {
            if (m_fired || std::this_thread::get_id() != desk)
                return;
            const QString text = sql.trimmed();
            if (!m_journal) {
                m_journal = text.startsWith(QLatin1String("insert into tbl_Member_Posting"), Qt::CaseInsensitive);
                return;
            }
            if (!m_committed) {
                m_committed = text.startsWith(QLatin1String("COMMIT"), Qt::CaseInsensitive);
                return;
            }
            m_fired = true;
            m_between();
        });
    }
    ~BetweenTheCommits() { tablor::SetStatementObserver(std::move(m_previous)); }
    BetweenTheCommits(const BetweenTheCommits&) = delete;
    BetweenTheCommits& operator=(const BetweenTheCommits&) = delete;

    bool Fired() const { return m_fired; }

private:
    std::function<void()> m_between;
    tablor::StatementObserver m_previous;
    bool m_journal = false;
    bool m_committed = false;
    std::atomic<bool> m_fired{false};
};

struct DeskB {
    const char* name;
    const char* memberNo;
    bool loadedBeforeTheLastOrder;
    // What B may truly be told once A has settled the bill.
    std::vector<SettlementOutcome> afterA;
};

void PrintTo(const DeskB& b, std::ostream* os)
{
    *os << b.name;
}

const DeskB kDesksB[] = {
    {"AnotherMemberWithoutTheMoney", "80002", false,
     {SettlementOutcome::InsufficientBalance, SettlementOutcome::NotOpen}},
    {"ScreenLoadedBeforeTheLastOrder", "80001", true, {SettlementOutcome::NotOpen}},
    {"SameMemberCurrentScreen", "80001", false, {SettlementOutcome::NotOpen}},
};

class CheckoutTwoDesksTest : public ::testing::TestWithParam<std::tuple<Engine, DeskB, bool>> {
protected:
    void SetUp() override
    {
        if (!m_inst.Make(std::get<0>(GetParam())))
            GTEST_SKIP() << "no database for this engine";
        m_inst.Run(QStringLiteral("update tbl_Member_Manage set fRemainMoney=10 where strMemberNumber='80002'"), {},
                   m_inst.MemberDb());
    }

    QString Member(const QString& number)
    {
        return m_inst
            .Rows(QStringLiteral("select fRemainMoney,fIntegral from tbl_Member_Manage where strMemberNumber=?"),
                  {number}, m_inst.MemberDb())
            .join(QString());
    }

    CheckoutInstallation m_inst;
};

TEST_P(CheckoutTwoDesksTest, BNeverUndoesARunningSettlementAndIsToldTheTruth)
{
    const auto& [engine, b, ownThread] = GetParam();
    // B's wait for A is short here; on a thread of its own B outwaits A's pause.
    const testsupport::BusyWaitForTest shortWait(1000, ownThread ? 15000 : 1000);
    const QString bill = m_inst.SampleBill();
    CheckoutBill loadedB;
    CheckoutSettlementInput inputB;
    if (b.loadedBeforeTheLastOrder) {
        inputB = Loaded(m_inst, bill, QString::fromLatin1(b.memberNo), loadedB);
        m_inst.AddLine(bill, QStringLiteral("002"), QStringLiteral("绿茶"), 6, 1);
    }
    CheckoutBill loadedA;
    const CheckoutSettlementInput inputA = Loaded(m_inst, bill, QStringLiteral("80001"), loadedA);
    if (!b.loadedBeforeTheLastOrder)
        inputB = Loaded(m_inst, bill, QString::fromLatin1(b.memberNo), loadedB);
    const double due = inputA.toSettle;
    const QString before80002 = Member(QStringLiteral("80002"));

    // Desk B on connections of its own, on this thread (A does not move
    // meanwhile) or on a thread of its own while A pauses a moment.
    CADODatabase mainB;
    CADODatabase memberB;
    ASSERT_EQ(mainB.Open(m_inst.MainConnectionString()), 1);
    ASSERT_EQ(memberB.Open(m_inst.MemberConnectionString()), 1);
    SettlementResult resultB{SettlementOutcome::Failed, QStringLiteral("not run")};
    const auto settleB = [&] { resultB = checkout::SettleBill(mainB, &memberB, inputB); };
    std::thread deskB;
    SettlementResult resultA;
    {
        BetweenTheCommits between([&] {
            if (!ownThread) {
                settleB();
                return;
            }
            deskB = std::thread(settleB);
            QThread::msleep(300);
        });
        resultA = checkout::SettleBill(*m_inst.Db(), m_inst.MemberDb(), inputA);
        EXPECT_TRUE(between.Fired());
    }
    if (deskB.joinable())
        deskB.join();

    // A settles the bill, once, from 80001's stored value.
    EXPECT_EQ(resultA.outcome, SettlementOutcome::Settled) << resultA.message.toStdString();
    EXPECT_EQ(m_inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {bill}), 1);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), 1);
    EXPECT_EQ(Member(QStringLiteral("80001")),
              QStringLiteral("%1|%2").arg(money::Format(1500 - due), money::Format(120 + due)));
    EXPECT_EQ(Member(QStringLiteral("80002")), before80002);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_Member_Posting where nState<>1"), {},
                           m_inst.MemberDb()),
              0);

    // B was refused while A ran, or told what is true once A had settled.
    const bool refusedWhileRunning =
        resultB.outcome == SettlementOutcome::Failed && resultB.message == PostingRunningText();
    const bool toldAfterA = std::find(b.afterA.begin(), b.afterA.end(), resultB.outcome) != b.afterA.end();
    EXPECT_TRUE(refusedWhileRunning || toldAfterA)
        << int(resultB.outcome) << " " << resultB.message.toStdString();
    if (!ownThread) {
        EXPECT_TRUE(refusedWhileRunning) << int(resultB.outcome) << " " << resultB.message.toStdString();
    }
    for (const char* engineText : {"duplicate key", "UNIQUE constraint", "uq_tbl_jz_posting"}) {
        EXPECT_FALSE(resultA.message.contains(QLatin1String(engineText), Qt::CaseInsensitive));
        EXPECT_FALSE(resultB.message.contains(QLatin1String(engineText), Qt::CaseInsensitive));
    }
}

// Desk A loses a server session between its member commit and the bill's
// side while desk B settles the same bill. Its member session lost (on
// SQLite: the lock it held let go, as the end of the session lets it go),
// B gives A's attempt up and settles, and A is told that another desk undid
// it, nothing pending. Its main session lost (PostgreSQL only), A's bill
// side runs on a session opened anew and A settles, B told A still runs it.
class LostSessionTwoDesksTest : public ::testing::TestWithParam<std::tuple<Engine, bool>> {
protected:
    void SetUp() override
    {
        const auto& [engine, memberSession] = GetParam();
        if (engine == Engine::SQLite && !memberSession)
            GTEST_SKIP() << "a SQLite database has no server session";
        if (!m_inst.Make(engine))
            GTEST_SKIP() << "no database for this engine";
    }

    QString Member()
    {
        return m_inst
            .Rows(QStringLiteral("select fRemainMoney,fIntegral from tbl_Member_Manage where strMemberNumber='80001'"),
                  {}, m_inst.MemberDb())
            .join(QString());
    }

    // What the end of desk A's member or main session does.
    void LoseSession(bool memberSession, const QString& bill)
    {
        if (!memberSession) {
            ASSERT_TRUE(testsupport::EndServerSession(*m_inst.Db(), m_inst.MainConnectionString()));
            return;
        }
        if (std::get<0>(GetParam()) == Engine::PostgreSQL) {
            ASSERT_TRUE(testsupport::EndServerSession(*m_inst.MemberDb(), m_inst.MemberConnectionString()));
            return;
        }
        const QStringList tokens =
            m_inst.Rows(QStringLiteral("select strPostingToken from tbl_Member_Posting where strPostingKey=?"),
                        {checkout::SettlementKey(bill)}, m_inst.MemberDb());
        ASSERT_EQ(tokens.size(), 1);
        tablor::ReleaseSessionLock(*m_inst.MemberDb(), QStringLiteral("posting:") + tokens.front());
    }

    CheckoutInstallation m_inst;
};

TEST_P(LostSessionTwoDesksTest, ADeskWhoseSessionIsLostBetweenItsCommitsIsToldTheTruth)
{
    const bool memberSession = std::get<1>(GetParam());
    const testsupport::BusyWaitForTest shortWait(1000, 2000);
    const QString bill = m_inst.SampleBill();
    CheckoutBill loadedA;
    CheckoutBill loadedB;
    const CheckoutSettlementInput inputA = Loaded(m_inst, bill, QStringLiteral("80001"), loadedA);
    const CheckoutSettlementInput inputB = Loaded(m_inst, bill, QStringLiteral("80001"), loadedB);
    const double due = inputA.toSettle;
    CADODatabase mainB;
    CADODatabase memberB;
    ASSERT_EQ(mainB.Open(m_inst.MainConnectionString()), 1);
    ASSERT_EQ(memberB.Open(m_inst.MemberConnectionString()), 1);
    SettlementResult resultA;
    SettlementResult resultB{SettlementOutcome::Failed, QStringLiteral("not run")};
    {
        BetweenTheCommits between([&] {
            LoseSession(memberSession, bill);
            resultB = checkout::SettleBill(mainB, &memberB, inputB);
        });
        resultA = checkout::SettleBill(*m_inst.Db(), m_inst.MemberDb(), inputA);
        EXPECT_TRUE(between.Fired());
    }

    // Settled once, the member charged once, nothing left pending.
    EXPECT_EQ(m_inst.Count(QStringLiteral("select nzdzt from tbl_jz_kdjl where strkdh=?"), {bill}), 1);
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), 1);
    EXPECT_EQ(Member(), QStringLiteral("%1|%2").arg(money::Format(1500 - due), money::Format(120 + due)));
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_Member_Posting where nState=0"), {},
                           m_inst.MemberDb()),
              0);
    const SettlementResult& settled = memberSession ? resultB : resultA;
    const SettlementResult& told = memberSession ? resultA : resultB;
    EXPECT_EQ(settled.outcome, SettlementOutcome::Settled) << settled.message.toStdString();
    EXPECT_EQ(told.outcome, SettlementOutcome::Failed);
    EXPECT_EQ(told.message, memberSession ? lobbix::PostingTakenOverText() : PostingRunningText());
    EXPECT_FALSE(told.memberSidePending);
}

INSTANTIATE_TEST_SUITE_P(Sessions, LostSessionTwoDesksTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()), ::testing::Bool()),
                         [](const auto& info) {
                             return testsupport::EngineName(std::get<0>(info.param))
                                    + (std::get<1>(info.param) ? "_MemberSession" : "_MainSession");
                         });

INSTANTIATE_TEST_SUITE_P(Desks, CheckoutTwoDesksTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()),
                                            ::testing::ValuesIn(kDesksB), ::testing::Bool()),
                         [](const auto& info) {
                             return testsupport::EngineName(std::get<0>(info.param)) + "_"
                                    + std::get<1>(info.param).name
                                    + (std::get<2>(info.param) ? "_OwnThread" : "_SameThread");
                         });

} // namespace
