// The postings of the consumption entry on both engines: an interrupted
// order leaves nothing, a line returned twice puts its stock back once,
// and a transfer takes the line's technician service with it.

#include "ConsumptionFixture.h"

#include <DatabaseTest.h>

#include <common/BillLock.h>

#include <consumption/ConsumptionPosting.h>
#include <technicians/TechnicianQueue.h>

#include <platform/AmountParser.h>

#include <limits>

namespace {

using namespace consumptiontest;

// Posts, returns and transfers lines by calling the consumption functions directly on a live
// database, then judges them by the rows and the stock left behind, not by the outcome alone. Each
// test runs once per engine on a venue that SetUp opens for it. Every test first checks in tag
// 001, because Order bills that number. Where a refusal or a failure is expected, the tables are
// read as well, to show that nothing was half written.
class ConsumptionPostingTest : public EngineTest {
protected:
    // Nothing is looked up from the item's record: name, price and quantity go in as given, which
    // lets the amount tests pass NaN, infinity or 1e308.
    COrderItem Line(int item, const QString& name, double price, double quantity, int printer = 0)
    {
        COrderItem line;
        line.m_nItemId = item;
        line.m_strName = name;
        line.m_fPrice = price;
        line.m_fQuantity = quantity;
        line.m_nPrinter = printer;
        line.m_arTastes = {QStringLiteral("少辣")};
        return line;
    }
    // The input keeps the pointers, not the items, so each COrderItem must outlive the call that
    // posts it. The tests therefore hold their lines in named locals.
    consumption::OrderInput Order(const std::vector<const COrderItem*>& lines)
    {
        consumption::OrderInput input;
        input.number = QStringLiteral("001");
        input.lines = lines;
        input.context = {2, 1, QStringLiteral("admin"), kNow};
        return input;
    }
    // A table name cannot be bound as a parameter, so it is put into the SQL text. Pass only
    // literal names.
    int Rows(const char* table) { return m_desk.Count(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))); }
};

// A first, undisturbed order tells how many statements a posting runs. The same order is then
// repeated with a failure placed at three points in that range.
TEST_P(ConsumptionPostingTest, AnOrderInterruptedAtAnyStatementLeavesNothing)
{
    m_desk.CheckIn({QStringLiteral("001")});
    const COrderItem tea = Line(kGreenTea, QStringLiteral("绿茶"), 6, 2);
    const COrderItem rice = Line(kFriedRice, QStringLiteral("炒饭"), 28, 1, 1);
    int statements = 0;
    {
        tablor::testing::ClearFaults();
        ASSERT_EQ(consumption::PostOrder(*m_desk.Db(), Order({&tea, &rice})).outcome, ConsumptionOutcome::Posted);
        // Read straight after the posting, before the deletes below run statements of their own.
        statements = tablor::testing::StatementsRun();
        // The successful order is undone by hand, so that the zero counts expected in the loop
        // speak only of the failed ones. The two teas had taken the stock from 60 to 58, hence the
        // update to 60.
        m_desk.Run(QStringLiteral("delete from tbl_jz_bkxfb"));
        m_desk.Run(QStringLiteral("delete from tbl_kc_bdb"));
        m_desk.Run(QStringLiteral("delete from tbl_dy_dydl"));
        m_desk.Run(QStringLiteral("delete from tbl_dy_ddkwb"));
        m_desk.Run(QStringLiteral("delete from tbl_print_dyxh"));
        m_desk.Run(QStringLiteral("update tbl_base_xfxm set fkcsl=60 where nxfxmIndex=4"));
    }
    // Keeps the three failure points apart and inside the order: with 9 statements they would be
    // 3, 4 and 8.
    ASSERT_GT(statements, 8);
    for (int failing : {3, statements / 2, statements - 1}) {
        tablor::testing::ClearFaults();
        tablor::testing::FailStatement(failing);
        EXPECT_EQ(consumption::PostOrder(*m_desk.Db(), Order({&tea, &rice})).outcome, ConsumptionOutcome::Failed)
            << failing;
        // The fault must be gone before the checks, which run statements themselves.
        tablor::testing::ClearFaults();
        for (const char* table : {"tbl_jz_bkxfb", "tbl_kc_bdb", "tbl_dy_dydl", "tbl_dy_ddkwb", "tbl_print_dyxh"})
            EXPECT_EQ(Rows(table), 0) << table << " after statement " << failing;
        EXPECT_DOUBLE_EQ(m_desk.Value(QStringLiteral("select fkcsl from tbl_base_xfxm where nxfxmIndex=4")), 60.0);
    }
}

// A number or its bill that cannot be read (the session lost) is told as
// the failure it is, never as a number or bill settled; read again it is
// the open number it is.
TEST_P(ConsumptionPostingTest, ANumberWhoseBillCannotBeReadIsNeverToldSettled)
{
    m_desk.CheckIn({QStringLiteral("001")});
    for (const char* read : {"select * from tbl_base_bhsz where strbhname=?", "select * from tbl_jz_kdjl where strkdh=?"}) {
        SCOPED_TRACE(read);
        // Lives for one pass of the loop, so each of the two reads is failed on its own.
        const testsupport::FailFirstStatement lost{QString::fromLatin1(read)};
        OpenNumber open;
        // A failed read must arrive as an exception. Any returned outcome, whatever its value,
        // would be an answer about a bill nobody could read.
        try {
            const ConsumptionOutcome outcome = consumption::FindOpenNumber(*m_desk.Db(), QStringLiteral("001"), 2, open);
            ADD_FAILURE() << "answered " << int(outcome);
        } catch (const CAdoError& error) {
            EXPECT_EQ(error.Description(), lobbix::BillReadFailedText(tablor::ConnectionLostText()));
        }
        // Shows that the fault really struck. If the SQL of the read is reworded, the text above
        // no longer matches and this check says so.
        EXPECT_TRUE(lost.Failed());
    }
    OpenNumber open;
    EXPECT_EQ(consumption::FindOpenNumber(*m_desk.Db(), QStringLiteral("001"), 2, open), ConsumptionOutcome::Posted);
}

TEST_P(ConsumptionPostingTest, ALineReturnedByTwoWorkstationsComesBackOnce)
{
    m_desk.CheckIn({QStringLiteral("001")});
    const COrderItem tea = Line(kGreenTea, QStringLiteral("绿茶"), 6, 2);
    ASSERT_EQ(consumption::PostOrder(*m_desk.Db(), Order({&tea})).outcome, ConsumptionOutcome::Posted);
    // With a single line posted, the count helper simply fetches its identity.
    const int line = m_desk.Count(QStringLiteral("select nxfjlsy from tbl_jz_bkxfb"));
    const consumption::LineInput input{QStringLiteral("001"), line, QStringLiteral("绿茶"), QString(), true,
                                       {2, 1, QStringLiteral("admin"), kNow}};
    EXPECT_EQ(consumption::ReturnLine(*m_desk.Db(), input).outcome, ConsumptionOutcome::Posted);
    // The same input again stands for a second workstation whose list still shows the line. Stock
    // goes 60, 58, 60; a second return would make it 62.
    EXPECT_EQ(consumption::ReturnLine(*m_desk.Db(), input).outcome, ConsumptionOutcome::LineGone);
    EXPECT_DOUBLE_EQ(m_desk.Value(QStringLiteral("select fkcsl from tbl_base_xfxm where nxfxmIndex=4")), 60.0);
    EXPECT_EQ(Rows("tbl_jz_xfthlb"), 1);
    EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_kc_bdb where nczlx='退货'")), 1);
}

TEST_P(ConsumptionPostingTest, ATransferTakesTheLinesServiceAndDispatchToTheTarget)
{
    m_desk.CheckIn({QStringLiteral("001")});
    const QString target = m_desk.CheckIn({QStringLiteral("002")});
    // The technician is checked in first, so that the service below can be started with number 01.
    ASSERT_EQ(technicians::CheckIn(*m_desk.Db(), QStringLiteral("01")).outcome, TechnicianOutcome::Done);
    ServiceStart start;
    start.number = QStringLiteral("001");
    start.techNo = QStringLiteral("01");
    start.itemId = kFootMassage;
    start.venueKind = 2;
    start.account = 1;
    start.login = QStringLiteral("admin");
    start.now = kNow;
    const TechnicianResult started = technicians::StartService(*m_desk.Db(), start);
    ASSERT_EQ(started.outcome, TechnicianOutcome::Done);
    // Lines store the number's identity beside its text. The venue kind is part of the query
    // because it picks out the 002 of kind 2.
    const int targetId = m_desk.Count(QStringLiteral("select nbhIndex from tbl_base_bhsz where strbhname='002' and nxtlbIndex=2"));

    const ConsumptionResult moved = consumption::TransferLine(
        *m_desk.Db(), {QStringLiteral("001"), started.lineId, QStringLiteral("足疗"), QString(), true,
                       {2, 1, QStringLiteral("admin"), kNow}},
        QStringLiteral("002"));
    ASSERT_EQ(moved.outcome, ConsumptionOutcome::Posted);
    // Number, bill and identity must all move together; a line with only some of them changed
    // would belong to two bills at once.
    EXPECT_EQ(m_desk.Rows(QStringLiteral("select strbhname,strkdh,nbhIndex,strbz from tbl_jz_bkxfb where nxfjlsy=?"),
                          {started.lineId}),
              QStringList({"002|" + target + "|" + QString::number(targetId) + "|转单"}));
    // Without a where clause this also proves that there is one service row, moved and not copied.
    EXPECT_EQ(m_desk.Rows(QStringLiteral("select strbhname,strkdh,nbhIndex,nszzt from tbl_js_jssz")),
              QStringList({"002|" + target + "|" + QString::number(targetId) + "|1"}));
}

TEST_P(ConsumptionPostingTest, NewLinesMustMoveMoneyTheRightWay)
{
    m_desk.CheckIn({QStringLiteral("001")});
    // NaN compares false with everything, so a check written as "price < 0" would let it through.
    // That is why it has a case of its own.
    for (const auto& [quantity, price] : {std::pair{0.0, 5.0}, {-1.0, 5.0}, {1.0, -5.0}, {std::nan(""), 5.0}}) {
        const COrderItem line = Line(kFruitPlate, QStringLiteral("果盘"), price, quantity);
        EXPECT_EQ(consumption::PostOrder(*m_desk.Db(), Order({&line})).outcome, ConsumptionOutcome::InvalidAmount);
    }
    EXPECT_EQ(Rows("tbl_jz_bkxfb"), 0);
}

// A line no settlement could take is refused with the amount rules' own
// words, so a bill never stays open for good: a price or quantity beyond
// its field, with more decimals than the field keeps, not finite, or an
// amount beyond what any amount field holds.
TEST_P(ConsumptionPostingTest, NewLinesKeepToTheAmountRules)
{
    m_desk.CheckIn({QStringLiteral("001")});
    // All cases share one outcome, so the expected text is what tells the rules apart.
    // 99999999.995 has three decimals too, yet must be told as out of range. In the last case,
    // 99999 x 99999 = 9999800001, it is the amount that is too large.
    const struct {
        double quantity, price;
        QString told;
    } cases[] = {
        {1, 1e17, money::OutOfRangeText(money::kPaymentField)},
        {1, 1e308, money::OutOfRangeText(money::kPaymentField)},
        {1, 99999999.995, money::OutOfRangeText(money::kPaymentField)},
        {1, 12.345, money::TooManyDecimalsText(money::kPaymentField)},
        {1, std::numeric_limits<double>::infinity(), money::NotANumberText()},
        {1e17, 5, money::OutOfRangeText(money::kQuantityField)},
        {1.005, 5, money::TooManyDecimalsText(money::kQuantityField)},
        {99999, 99999, money::OutOfRangeText(money::kPaymentField)},
    };
    for (const auto& c : cases) {
        const COrderItem line = Line(kFruitPlate, QStringLiteral("果盘"), c.price, c.quantity);
        const ConsumptionResult result = consumption::PostOrder(*m_desk.Db(), Order({&line}));
        EXPECT_EQ(result.outcome, ConsumptionOutcome::InvalidAmount) << c.quantity << " x " << c.price;
        EXPECT_EQ(consumption::OutcomeText(result, QString()), c.told) << c.quantity << " x " << c.price;
    }
    EXPECT_EQ(Rows("tbl_jz_bkxfb"), 0);
    // The largest line a field takes still posts.
    const COrderItem largest = Line(kFruitPlate, QStringLiteral("果盘"), 999.99, 99999.99);
    // 99999.99 x 999.99 is 99998990.0001, just under a hundred million. The product's four
    // decimals are no reason to refuse it, since the decimals rule is for the entered values.
    EXPECT_EQ(consumption::PostOrder(*m_desk.Db(), Order({&largest})).outcome, ConsumptionOutcome::Posted);
    EXPECT_EQ(Rows("tbl_jz_bkxfb"), 1);
}

// An engine without a database is skipped in SetUp, so a run may pass with fewer engines than are
// listed here.
INSTANTIATE_TEST_SUITE_P(Engines, ConsumptionPostingTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

} // namespace
