// The settled-bill list, the re-settle of number and room bills with their
// log, the guards against a bill gone or changed by another workstation,
// the reprint on the receipt printer and the room bill's page counts; the
// front desk's paged lists showing the one moment of their 查询.

#include "BillsFixture.h"

#include <DatabaseTest.h>

#include <common/BillLock.h>

#include <bills/BillReceipts.h>
#include <bills/ClosedBill.h>
#include <bills/DlgCxZdkr.h>
#include <bills/DlgFdd.h>
#include <bills/DlgFddKf.h>
#include <bills/DlgFddcl.h>
#include <bills/DlgFddxgsj.h>
#include <bills/DlgGkZdcx.h>
#include <bills/DlgYgzdJeiZhang.h>
#include <bills/FrontDeskQueries.h>
#include <rooms/RoomReportControls.h>

#include <Tablor/AdoError.h>
#include <Tablor/FaultInjection.h>

#include <Varnik/QueryResult.h>

#include <platform/ExcelExport.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/PrintFrame.h>
#include <platform/ResultList.h>
#include <platform/RowList.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QScrollBar>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <tuple>

namespace {

using namespace billstest;

// ---- Re-settle postings on both engines ----------------------------------------

class ResettleTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (!m_inst.Make(GetParam()))
            GTEST_SKIP() << "no database for this engine";
        m_inst.AddBill(QStringLiteral("B1"), 1, {100, 10, 50, 20, 15, 5, 0});
        m_inst.AddLine(QStringLiteral("B1"), {QStringLiteral("A01"), QStringLiteral("茶水"), 20, 2});
    }

    bills::ResettleInput Input()
    {
        const bills::ClosedBill bill =
            bills::LoadClosedBill(*m_inst.Db(), QStringLiteral("B1"), bills::GiftLines::AllOther);
        bills::ResettleInput input;
        input.billNo = QStringLiteral("B1");
        input.loadedState = bill.state;
        input.loaded = bill.split;
        input.typed = bill.split;
        input.account = 1;
        input.now = kNow;
        return input;
    }

    QString Header()
    {
        return m_inst.Rows(QStringLiteral("select nzdzt,fjzje,ffkje,fxszr,fxj,fdjq,fhyk,fyhk,strbz from tbl_jz_kdjl"))
            .join(u';');
    }

    BillsInstallation m_inst;
};

TEST_P(ResettleTest, ABalancedSplitIsStoredAndEachChangeLoggedWithBeforeAndAfter)
{
    bills::ResettleInput input = Input();
    input.typed.cash = 40;
    input.typed.bankCard = 15;
    input.typed.remark = QStringLiteral("改刷卡");
    const bills::ResettleResult result = bills::Resettle(*m_inst.Db(), input);
    ASSERT_EQ(result.outcome, bills::ResettleOutcome::Saved) << result.message.toStdString();
    // State, total and close time stay; no payment record, no member moved.
    EXPECT_EQ(Header(), QStringLiteral("1|100.00|100.00|10.00|40.00|20.00|15.00|15.00|改刷卡"));
    EXPECT_EQ(m_inst.Count(QStringLiteral("select count(*) from tbl_jz_skjl")), 0);
    EXPECT_EQ(m_inst.Log(), (QStringList{QStringLiteral("反打单B1,现金:50.00->40.00"),
                                         QStringLiteral("反打单B1,信用卡:5.00->15.00"),
                                         QStringLiteral("反打单B1,备注:->改刷卡")}));
}

TEST_P(ResettleTest, ASplitOneCentOffIsRefusedWithNothingWritten)
{
    bills::ResettleInput input = Input();
    input.typed.cash = 49.99;
    EXPECT_EQ(bills::Resettle(*m_inst.Db(), input).outcome, bills::ResettleOutcome::Unbalanced);
    EXPECT_EQ(Header(), QStringLiteral("1|100.00|100.00|10.00|50.00|20.00|15.00|5.00|"));
    EXPECT_TRUE(m_inst.Log().isEmpty());
}

TEST_P(ResettleTest, ABillDeletedMeanwhileIsReportedNotLogged)
{
    bills::ResettleInput input = Input();
    m_inst.Run(QStringLiteral("delete from tbl_jz_kdjl where strkdh='B1'"));
    input.typed.remark = QStringLiteral("x");
    EXPECT_EQ(bills::Resettle(*m_inst.Db(), input).outcome, bills::ResettleOutcome::BillMissing);
    EXPECT_TRUE(m_inst.Log().isEmpty());
}

// A re-settle whose bill could not be read (its session lost) is told so,
// at the load and when it is saved, never that the bill is gone; nothing
// is written.
TEST_P(ResettleTest, ABillThatCouldNotBeReadIsNeverToldGone)
{
    platform::MessageBoxScript boxes;
    CDlgFddcl dlg;
    dlg.m_strKdh = QStringLiteral("B1");
    {
        // The bill is read off the window's thread.
        const testsupport::FailFirstStatement lost(QStringLiteral("select * from tbl_jz_kdjl where strkdh=?"), true,
                                                   testsupport::StatementsOf::AnyThread);
        dlg.OnInitDialog();
        testsupport::AwaitOpeningReads(&dlg);
        EXPECT_TRUE(lost.Failed());
    }
    const QString told = lobbix::BillReadFailedText(tablor::ConnectionLostText());
    dlg.OnSettle();
    EXPECT_EQ(boxes.Texts(), (std::vector<QString>{told, told}));
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_EQ(Header(), QStringLiteral("1|100.00|100.00|10.00|50.00|20.00|15.00|5.00|"));
    EXPECT_TRUE(m_inst.Log().isEmpty());
}

TEST_P(ResettleTest, TheSecondOfTwoWorkstationsIsToldTheBillChanged)
{
    bills::ResettleInput first = Input();
    bills::ResettleInput second = Input();
    first.typed.cash = 45;
    first.typed.allowance = 15;
    second.typed.cash = 30;
    second.typed.voucher = 40;
    ASSERT_EQ(bills::Resettle(*m_inst.Db(), first).outcome, bills::ResettleOutcome::Saved);
    EXPECT_EQ(bills::Resettle(*m_inst.Db(), second).outcome, bills::ResettleOutcome::ChangedElsewhere);
    EXPECT_EQ(Header(), QStringLiteral("1|100.00|100.00|15.00|45.00|20.00|15.00|5.00|"));
    EXPECT_EQ(m_inst.Log().size(), 2);
}

TEST_P(ResettleTest, BrokenAtAnyStatementLeavesNothingThenSavesOnce)
{
    bills::ResettleInput input = Input();
    input.typed.cash = 40;
    input.typed.bankCard = 15;
    bool saved = false;
    for (int step = 1; step < 20 && !saved; ++step) {
        tablor::testing::FailStatement(step);
        const bills::ResettleOutcome outcome = bills::Resettle(*m_inst.Db(), input).outcome;
        tablor::testing::ClearFaults();
        saved = outcome == bills::ResettleOutcome::Saved;
        if (!saved) {
            EXPECT_EQ(outcome, bills::ResettleOutcome::Failed) << step;
            EXPECT_EQ(Header(), QStringLiteral("1|100.00|100.00|10.00|50.00|20.00|15.00|5.00|")) << step;
            EXPECT_TRUE(m_inst.Log().isEmpty()) << step;
        }
    }
    ASSERT_TRUE(saved);
    EXPECT_EQ(m_inst.Log().size(), 2);
}

TEST_P(ResettleTest, ALineEditIsStoredOnceAndLogged)
{
    const int id = m_inst.Count(QStringLiteral("select nxfjlsy from tbl_jz_bkxfb"));
    bills::LineEditInput edit{QStringLiteral("B1"), id, QStringLiteral("茶水"), 20, 2, 25, 3, 1, kNow};
    ASSERT_EQ(bills::EditLine(*m_inst.Db(), edit).outcome, bills::ResettleOutcome::Saved);
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select fjg,fsm from tbl_jz_bkxfb")), QStringList{QStringLiteral("25.00|3.00")});
    EXPECT_EQ(m_inst.Log(), QStringList{QStringLiteral("反打单B1,茶水 单价:20.00->25.00 数量:2.00->3.00")});
    // The same edit from a second workstation finds the line changed.
    EXPECT_EQ(bills::EditLine(*m_inst.Db(), edit).outcome, bills::ResettleOutcome::ChangedElsewhere);
    edit.lineId = id + 100;
    EXPECT_EQ(bills::EditLine(*m_inst.Db(), edit).outcome, bills::ResettleOutcome::BillMissing);
}

INSTANTIATE_TEST_SUITE_P(Engines, ResettleTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

// ---- Lists that can hold years of rows ------------------------------------------

// The bills of a long list's day: L0000, L0001, ... closed a hundred to an
// hour from 10:00, each with one stay of a guest 张<i> in a number A<i % 7>.
constexpr int kLongListRows = 2 * roomreport::kListPage + 17;

QString LongListBill(int i)
{
    return QStringLiteral("L%1").arg(i, 4, 10, QLatin1Char('0'));
}

void AddLongListDay(BillsInstallation& inst)
{
    inst.Db()->RunInTransaction([&] {
        for (int i = 0; i < kLongListRows; ++i) {
            const QString bill = LongListBill(i);
            // Several bills share a close time: the number orders them.
            const QByteArray closed = QStringLiteral("2026-05-01 %1:00:00").arg(10 + i / 100).toLatin1();
            inst.AddBill(bill, 1, {10, 0, 10}, closed.constData());
            inst.AddUsage(bill, QStringLiteral("A%1").arg(i % 7), 1, 0, 0, "2026-05-01 10:00:00",
                          "2026-05-01 12:00:00", QStringLiteral("张%1").arg(i));
        }
    });
}

class LongListTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (!m_inst.Make(GetParam()))
            GTEST_SKIP() << "no database for this engine";
        AddLongListDay(m_inst);
    }
    static constexpr int kRows = kLongListRows;
    BillsInstallation m_inst;
};

TEST_P(LongListTest, PagesReadInTurnGiveTheWholeListOnce)
{
    const QDateTime start = At("2026-05-01 09:00:00");
    const QDateTime end = At("2026-05-02 09:00:00");
    const int kind = m_inst.App().m_nVenueKind;
    struct LongList {
        const char* name;
        std::function<std::vector<QStringList>(int, int)> read;
        // The rows the whole list ends with after its pages.
        std::function<std::vector<QStringList>()> tail;
    };
    const LongList lists[] = {
        {"settled bills",
         [&](int offset, int limit) { return bills::SettledBills(*m_inst.Db(), start, end, kind, offset, limit); },
         [] { return std::vector<QStringList>(); }},
        {"guest history",
         [&](int offset, int limit) {
             return bills::GuestStays(*m_inst.Db(), kind, 1, QStringLiteral("张"), QString(), QString(), offset, limit);
         },
         [] { return std::vector<QStringList>(); }},
        {"bill query",
         [&](int offset, int limit) { return bills::BillQuery(*m_inst.Db(), start, end, kind, offset, limit); },
         [&] { return std::vector<QStringList>{bills::BillQueryTotal(*m_inst.Db(), start, end, kind)}; }},
    };
    for (const LongList& list : lists) {
        const std::vector<QStringList> whole = list.read(0, 0);
        const std::vector<QStringList> tail = list.tail();
        ASSERT_EQ(whole.size(), size_t(kRows) + tail.size()) << list.name;
        std::vector<QStringList> paged;
        for (int offset = 0;; offset += roomreport::kListPage) {
            const std::vector<QStringList> page = list.read(offset, roomreport::kListPage);
            ASSERT_LE(page.size(), size_t(roomreport::kListPage)) << list.name;
            paged.insert(paged.end(), page.begin(), page.end());
            if (page.size() < size_t(roomreport::kListPage))
                break;
        }
        paged.insert(paged.end(), tail.begin(), tail.end());
        EXPECT_EQ(paged, whole) << list.name;
    }
    EXPECT_EQ(bills::BillQueryTotal(*m_inst.Db(), start, end, kind).mid(0, 6).join(u'|'),
              QStringLiteral("汇总||||%1.00|0.00").arg(10 * kRows));
}

// The bill query's pages read on from the last bill shown and its "汇总"
// sums the bills shown: what another desk settles between the pages (a
// bill after the last one shown, one before it, one not yet shown changed)
// leaves a list that adds up, each bill once. A page that cannot be read
// throws, and the next try reads that page.
TEST_P(LongListTest, BillQueryPagesAddUpWhatAnotherDeskSettlesBetweenThem)
{
    const QDateTime start = At("2026-05-01 09:00:00");
    const QDateTime end = At("2026-05-02 09:00:00");
    const int kind = m_inst.App().m_nVenueKind;
    bills::BillQueryPages pages(start, end, kind);
    std::vector<QStringList> rows = pages.Next(*m_inst.Db(), roomreport::kListPage);
    ASSERT_EQ(rows.size(), size_t(roomreport::kListPage));

    CADODatabase other;
    ASSERT_EQ(other.Open(m_inst.MainConnectionString()), 1);
    for (const char* bill : {"L0000A", "L9999"}) {
        CADORecordset rs(&other);
        rs.Execute(QStringLiteral("insert into tbl_jz_kdjl (strkdh,dtkdsj,nzdzt,nlxbh,fzk,fjzje,fxszr,ffkje,fxj,fdjq,fhyk,"
                                  "fyhk,fySq,dtjzsj,nzhindex,strdlzh,strbz,nxtlbIndex,nlblx) "
                                  "values (?,?,1,0,1,7,0,7,7,0,0,0,0,?,1,'admin','',?,0)"),
                   {QString::fromLatin1(bill), At("2026-05-01 10:00:00"), At("2026-05-01 20:00:00"), kind});
    }
    {
        CADORecordset rs(&other);
        rs.Execute(QStringLiteral("update tbl_jz_kdjl set ffkje=60, fxj=60 where strkdh=?"),
                   {QStringLiteral("L%1").arg(kRows - 1, 4, 10, QLatin1Char('0'))});
    }
    other.Close();

    {
        platform::MessageBoxScript boxes;
        tablor::testing::ClearFaults();
        tablor::testing::FailStatement(1);
        EXPECT_THROW(pages.Next(*m_inst.Db(), roomreport::kListPage), CAdoError);
        tablor::testing::ClearFaults();
        ASSERT_EQ(boxes.Texts().size(), 1u);
        EXPECT_TRUE(boxes.Texts()[0].contains(QStringLiteral("Injected fault"))) << boxes.Texts()[0].toStdString();
    }
    for (;;) {
        const std::vector<QStringList> page = pages.Next(*m_inst.Db(), roomreport::kListPage);
        rows.insert(rows.end(), page.begin(), page.end());
        if (page.size() < size_t(roomreport::kListPage))
            break;
    }
    // Every bill of the query's moment once, the one settled after the last
    // shown too; the one before it is not shown and not counted.
    ASSERT_EQ(rows.size(), size_t(kRows) + 1);
    std::set<QString> bills;
    qint64 paid = 0, cash = 0;
    for (const QStringList& row : rows) {
        EXPECT_TRUE(bills.insert(row[0]).second) << row[0].toStdString();
        paid += qRound64(row[4].toDouble() * 100);
        cash += qRound64(row[6].toDouble() * 100);
    }
    EXPECT_EQ(rows.back()[0], QStringLiteral("L9999"));
    const QStringList total = pages.Total();
    EXPECT_EQ(total[0], QStringLiteral("汇总"));
    EXPECT_EQ(qRound64(total[4].toDouble() * 100), paid);
    EXPECT_EQ(qRound64(total[6].toDouble() * 100), cash);
    EXPECT_EQ(paid, (10 * (kRows - 1) + 60 + 7) * 100);
}

INSTANTIATE_TEST_SUITE_P(Engines, LongListTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

// The bill query lists every bill settled in its period in number order,
// those opened long before it among them, whichever way it is read: whole,
// its first page and the rest after it, or a page at a time.
class BillQueryOrderTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (!m_inst.Make(GetParam()))
            GTEST_SKIP() << "no database for this engine";
        m_inst.Db()->RunInTransaction([&] {
            for (int i = 1; i <= 5; ++i) {
                const QByteArray opened = QStringLiteral("2026-05-01 10:0%1:00").arg(i).toLatin1();
                const QByteArray closed = QStringLiteral("2026-05-01 12:0%1:00").arg(i).toLatin1();
                m_inst.AddBill(QStringLiteral("202605010200000%1").arg(i), 1, {10, 0, 10}, closed.constData(), 0, -1,
                               opened.constData());
            }
            // Opened months and a night before the period, settled in it.
            m_inst.AddBill(QStringLiteral("2025123102000007"), 1, {30, 0, 30}, "2026-05-01 20:00:00", 0, -1,
                           "2025-12-31 21:00:00");
            m_inst.AddBill(QStringLiteral("2026043002000042"), 2, {40, 0, 40}, "2026-05-01 09:30:00", 0, -1,
                           "2026-04-30 23:00:00");
            // Opened before the period and settled after it, and settled before it.
            m_inst.AddBill(QStringLiteral("2026042002000003"), 1, {50, 0, 50}, "2026-05-02 10:00:00", 0, -1,
                           "2026-04-20 10:00:00");
            m_inst.AddBill(QStringLiteral("2026042002000004"), 1, {60, 0, 60}, "2026-04-21 10:00:00", 0, -1,
                           "2026-04-20 11:00:00");
        });
    }
    static QStringList Numbers(const std::vector<QStringList>& rows)
    {
        QStringList numbers;
        for (const QStringList& row : rows)
            numbers << row.front();
        return numbers;
    }
    const QDateTime m_start = At("2026-05-01 09:00:00");
    const QDateTime m_end = At("2026-05-02 09:00:00");
    BillsInstallation m_inst;
};

TEST_P(BillQueryOrderTest, BillsOpenedBeforeThePeriodComeInNumberOrderWithTheRest)
{
    const QStringList expected{QStringLiteral("2025123102000007"), QStringLiteral("2026043002000042"),
                               QStringLiteral("2026050102000001"), QStringLiteral("2026050102000002"),
                               QStringLiteral("2026050102000003"), QStringLiteral("2026050102000004"),
                               QStringLiteral("2026050102000005")};
    const int kind = m_inst.App().m_nVenueKind;
    CADODatabase& db = *m_inst.Db();
    std::vector<QStringList> whole = bills::BillQuery(db, m_start, m_end, kind);
    ASSERT_FALSE(whole.empty());
    const QStringList total = whole.back();
    whole.pop_back();
    EXPECT_EQ(Numbers(whole), expected);
    EXPECT_EQ(total[4], QStringLiteral("120.00"));

    for (const int firstPage : {1, 3, 7}) {
        std::vector<QStringList> rows = bills::BillQueryFirstPage(db, m_start, m_end, kind, firstPage);
        ASSERT_EQ(rows.size(), size_t(std::min<qsizetype>(firstPage, expected.size())));
        const qint64 rest = bills::BillQueryRest(db, m_start, m_end, kind, rows.back().front(),
                                                 [&](QStringList&& row) { rows.push_back(std::move(row)); });
        EXPECT_EQ(rest, qint64(expected.size()) - qint64(firstPage)) << firstPage;
        EXPECT_EQ(rows, whole) << firstPage;

        bills::BillQueryPages pages(m_start, m_end, kind);
        std::vector<QStringList> paged = pages.Next(db, firstPage);
        pages.Rest(db, [&](QStringList&& row) { paged.push_back(std::move(row)); });
        EXPECT_EQ(paged, whole) << firstPage;
        EXPECT_EQ(pages.Total(), total) << firstPage;
    }
    bills::BillQueryPages pages(m_start, m_end, kind);
    std::vector<QStringList> paged;
    for (std::vector<QStringList> page; !(page = pages.Next(db, 2)).empty();)
        paged.insert(paged.end(), page.begin(), page.end());
    EXPECT_EQ(paged, whole);
    EXPECT_EQ(pages.Total(), total);
}

// The rest read in the read snapshot of the first page shows that page's
// moment: a bill another desk settles after it is not listed. A rest that
// cannot be read throws, having given nothing.
TEST_P(BillQueryOrderTest, TheRestReadInTheFirstPagesSnapshotShowsItsMoment)
{
    const int kind = m_inst.App().m_nVenueKind;
    CADODatabase& db = *m_inst.Db();
    ASSERT_TRUE(db.BeginReadSnapshot());
    std::vector<QStringList> rows = bills::BillQueryFirstPage(db, m_start, m_end, kind, 3);
    {
        CADODatabase other;
        ASSERT_EQ(other.Open(m_inst.MainConnectionString()), 1);
        CADORecordset rs(&other);
        rs.Execute(QStringLiteral("update tbl_jz_kdjl set dtjzsj=? where strkdh=?"),
                   {At("2026-05-01 21:00:00"), QStringLiteral("2026042002000003")});
    }
    bills::BillQueryRest(
        db, m_start, m_end, kind, rows.back().front(), [&](QStringList&& row) { rows.push_back(std::move(row)); },
        CADORecordset::ForwardRead::Alone);
    db.RollbackTrans();
    EXPECT_EQ(Numbers(rows).size(), 7);
    EXPECT_FALSE(Numbers(rows).contains(QStringLiteral("2026042002000003")));

    platform::MessageBoxScript boxes;
    tablor::testing::ClearFaults();
    tablor::testing::FailStatement(1);
    qint64 given = 0;
    EXPECT_THROW(bills::BillQueryRest(db, m_start, m_end, kind, rows.front().front(), [&](QStringList&&) { ++given; }),
                 CAdoError);
    tablor::testing::ClearFaults();
    EXPECT_EQ(given, 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, BillQueryOrderTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

// ---- The paged lists show the result of their 查询's moment --------------------------

// A paged list dialog of the long list's day, queried.
struct QueriedList {
    std::unique_ptr<QDialog> dialog;
    platform::RowListView* list = nullptr;
    platform::ResultList* pager = nullptr;
};

template <class Dialog>
QueriedList QueryLongListDay()
{
    auto dialog = std::make_unique<Dialog>();
    dialog->m_dtStart = At("2026-05-01 09:00:00");
    dialog->m_dtEnd = At("2026-05-02 09:00:00");
    dialog->UpdateData(false);
    dialog->OnQuery();
    testsupport::ShowFirstPages(dialog.get());
    QueriedList queried{nullptr, dialog->List(), dialog->Pager()};
    queried.dialog = std::move(dialog);
    return queried;
}

QueriedList QueryLongListGuests()
{
    auto dialog = std::make_unique<CDlgCxZdkr>();
    dialog->m_nMode = 1;
    dialog->OnInitDialog();
    dialog->m_strGuestName = QStringLiteral("张");
    dialog->UpdateData(false);
    dialog->OnQuery();
    testsupport::ShowFirstPages(dialog.get());
    QueriedList queried{nullptr, dialog->List(), dialog->Pager()};
    queried.dialog = std::move(dialog);
    return queried;
}

struct PagedScreen {
    const char* name;
    std::function<QueriedList()> query;
};

const PagedScreen kPagedScreens[] = {
    {"SettledBills", &QueryLongListDay<CDlgFdd>},
    {"GuestHistory", &QueryLongListGuests},
    {"BillQuery", &QueryLongListDay<CDlgGkZdcx>},
};

// What another desk does to the day's bills and stays while a list is
// scrolled: bills settled that sort into the first page and after the last,
// an amount changed, a bill renumbered to sort last, close times moved
// back into the first page and out of it, bills and stays deleted before
// and behind the first page's end, a stay added, renamed out of the query
// and moved to another number.
void AnotherDeskWorksOnTheDay(BillsInstallation& inst)
{
    CADODatabase other;
    ASSERT_EQ(other.Open(inst.MainConnectionString()), 1);
    const auto run = [&other](const char* sql, const QVariantList& params) {
        CADORecordset rs(&other);
        ASSERT_TRUE(rs.Execute(QString::fromUtf8(sql), params)) << sql;
    };
    const int kind = inst.App().m_nVenueKind;
    const char* const addBill = "insert into tbl_jz_kdjl (strkdh,dtkdsj,nzdzt,nlxbh,fzk,fjzje,fxszr,ffkje,fxj,fdjq,fhyk,"
                                "fyhk,fySq,dtjzsj,nzhindex,strdlzh,strbz,nxtlbIndex,nlblx) "
                                "values (?,?,1,0,1,7,0,7,7,0,0,0,0,?,1,'admin','',?,0)";
    run(addBill, {QStringLiteral("L0000A"), At("2026-05-01 09:30:00"), At("2026-05-01 10:00:00"), kind});
    run(addBill, {QStringLiteral("L9999"), At("2026-05-01 09:30:00"), At("2026-05-01 20:00:00"), kind});
    run("update tbl_jz_kdjl set ffkje=60, fxj=60 where strkdh=?", {LongListBill(kLongListRows - 1)});
    run("update tbl_jz_kdjl set strkdh=? where strkdh=?", {QStringLiteral("L9998"), LongListBill(5)});
    run("update tbl_jz_kdjl set dtjzsj=? where strkdh=?", {At("2026-05-01 18:00:00"), LongListBill(10)});
    run("update tbl_jz_kdjl set dtjzsj=? where strkdh=?", {At("2026-05-01 10:00:00"), LongListBill(350)});
    run("delete from tbl_jz_kdjl where strkdh=? or strkdh=?", {LongListBill(2), LongListBill(300)});
    run("insert into tbl_jz_kdbhsyb (nlxbh,strkdh,nbhIndex,strbhname,dtkssj,dtjssj,nztbz,nxtlbIndex,strname,strzjhm,"
        "fjg,nfs,nddrs,fzdxf) values (0,'L9999',0,'A1',?,?,1,?,?,'',0,0,0,0)",
        {At("2026-05-01 10:00:00"), At("2026-05-01 12:00:00"), kind, QStringLiteral("张新")});
    run("delete from tbl_jz_kdbhsyb where strkdh=? or strkdh=?", {LongListBill(4), LongListBill(360)});
    run("update tbl_jz_kdbhsyb set strname=? where strkdh=?", {QStringLiteral("王380"), LongListBill(380)});
    run("update tbl_jz_kdbhsyb set strbhname=? where strkdh=?", {QStringLiteral("Z9"), LongListBill(370)});
}

// Every "汇总" row equals the sum of the bill rows above it, in cents.
void ExpectTotalsOfRows(const QStringList& rows)
{
    std::vector<qint64> sums(8);
    for (const QString& row : rows) {
        const QStringList cells = row.split(u'|');
        if (cells.value(0) != QStringLiteral("汇总")) {
            for (size_t c = 0; c < sums.size(); ++c)
                sums[c] += qRound64(cells.value(int(4 + c)).toDouble() * 100);
            continue;
        }
        for (size_t c = 0; c < sums.size(); ++c)
            EXPECT_EQ(qRound64(cells.value(int(4 + c)).toDouble() * 100), sums[c]) << row.toStdString();
    }
}

class QueryMomentTest : public ::testing::TestWithParam<std::tuple<Engine, size_t>> {
protected:
    void SetUp() override
    {
        if (!m_inst.Make(std::get<0>(GetParam())))
            GTEST_SKIP() << "no database for this engine";
        AddLongListDay(m_inst);
    }
    const PagedScreen& Screen() const { return kPagedScreens[std::get<1>(GetParam())]; }
    // The whole list a 查询 gives on a quiet database.
    QStringList QuietList() const
    {
        const QueriedList quiet = Screen().query();
        quiet.pager->FetchAll();
        return ListRows(quiet.list);
    }
    // The sessions of the main database idle inside a transaction, of
    // this process (PostgreSQL).
    int IdleTransactions()
    {
        return m_inst.Count(QStringLiteral("select count(*) from pg_stat_activity where datname=current_database() "
                                           "and state like 'idle in transaction%' and application_name = ?"),
                            {testsupport::ProcessSessionName()});
    }
    BillsInstallation m_inst;
};

// 查询 shows a page; another desk adds, changes, renumbers, moves and
// deletes rows before the rest of the result is read; scrolled to its end
// the list is what a quiet 查询 gave just before: every row of the moment
// once, as it was, none added since, and "汇总" equals the rows; no
// transaction stays open behind it.
TEST_P(QueryMomentTest, WhatAnotherDeskChangesAfterTheQueryIsNotInTheList)
{
    const QStringList quiet = QuietList();
    ASSERT_GE(quiet.size(), kLongListRows);
    ExpectTotalsOfRows(quiet);

    platform::MessageBoxScript boxes;
    varnik::testing::ResultReadHold hold;
    const QueriedList queried = Screen().query();
    ASSERT_EQ(queried.list->RowCount(), roomreport::kListPage);
    // The read's snapshot, held behind the first page.
    if (std::get<0>(GetParam()) == Engine::PostgreSQL) {
        EXPECT_EQ(IdleTransactions(), 1);
    }
    AnotherDeskWorksOnTheDay(m_inst);
    hold.Release();
    while (queried.pager->FetchMore()) {
    }
    EXPECT_EQ(ListRows(queried.list), quiet);
    EXPECT_EQ(boxes.Texts(), std::vector<QString>());
    // Read whole, the list holds no transaction open while it idles, once
    // the read's closing steps, behind its last row, are done.
    ASSERT_TRUE(queried.pager->WaitForRead(20000));
    if (std::get<0>(GetParam()) == Engine::PostgreSQL) {
        EXPECT_EQ(IdleTransactions(), 0);
    }

    // The next 查询 is of its own moment.
    const QStringList after = QuietList();
    EXPECT_NE(after, quiet);
    ExpectTotalsOfRows(after);
}

// The read behind the first page cut off: told once, the list keeps the
// first page and ends in the row that says it is incomplete, with no
// "汇总" over rows it does not show; the next 查询 reads the list whole.
TEST_P(QueryMomentTest, AReadCutOffBehindTheFirstPageIsToldOnceAndTheListSaysItIsIncomplete)
{
    const QStringList quiet = QuietList();
    platform::MessageBoxScript boxes;
    varnik::testing::ResultReadHold hold;
    const QueriedList queried = Screen().query();
    const QStringList first = ListRows(queried.list);
    ASSERT_EQ(first.size(), roomreport::kListPage);

    tablor::testing::ClearFaults();
    tablor::testing::FailStatement(1);
    hold.Release();
    queried.pager->WaitForRead();
    tablor::testing::ClearFaults();
    while (queried.pager->FetchMore()) {
    }
    QCoreApplication::processEvents();
    const QStringList rows = ListRows(queried.list);
    ASSERT_EQ(rows.size(), first.size() + 1);
    EXPECT_EQ(rows.mid(0, first.size()), first);
    EXPECT_EQ(queried.list->Text(first.size(), 0), platform::ResultList::IncompleteText());
    const std::vector<QString> told = boxes.Texts();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("查询失败：读取数据时出错。"))) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("Injected fault"))) << told[0].toStdString();

    ASSERT_TRUE(QMetaObject::invokeMethod(queried.dialog.get(), "OnQuery"));
    testsupport::ShowFirstPages(queried.dialog.get());
    queried.pager->FetchAll();
    EXPECT_EQ(ListRows(queried.list), quiet);
    EXPECT_EQ(boxes.Texts().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Screens, QueryMomentTest,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()),
                                            ::testing::Range(size_t(0), std::size(kPagedScreens))),
                         [](const auto& info) {
                             return testsupport::EngineName(std::get<0>(info.param)) + "_"
                                    + kPagedScreens[std::get<1>(info.param)].name;
                         });

class BillQueryExportTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (!m_inst.Make(GetParam()))
            GTEST_SKIP() << "no database for this engine";
        AddLongListDay(m_inst);
    }
    BillsInstallation m_inst;
};

// 账单查询's 导出 clicked right after 查询, while the rest is still read,
// after another desk worked on the day: the workbook holds the bills the
// list shows once scrolled to its end, "汇总" included, written from the
// result and not through the list, which keeps its first page; that
// result read, another 导出 sends no statement.
TEST_P(BillQueryExportTest, AnExportRightAfterTheQueryWritesTheResultAndLeavesTheListAsItWas)
{
    std::vector<QStringList> quiet;
    {
        const QueriedList queried = QueryLongListDay<CDlgGkZdcx>();
        queried.pager->FetchAll();
        for (const QString& row : ListRows(queried.list))
            quiet.push_back(row.split(u'|'));
    }
    ASSERT_EQ(quiet.size(), size_t(kLongListRows) + 1);
    platform::MessageBoxScript boxes;
    varnik::testing::ResultReadHold hold;
    const QueriedList queried = QueryLongListDay<CDlgGkZdcx>();
    AnotherDeskWorksOnTheDay(m_inst);
    hold.Release();
    QTemporaryDir folder;
    Sablune::ExportCapture capture(folder.path());
    ASSERT_TRUE(QMetaObject::invokeMethod(queried.dialog.get(), "OnExport"));
    ASSERT_EQ(capture.Files().size(), 1u);
    testsupport::ExpectSheetRows(testsupport::ReadXlsxSheet(capture.Files().front()), 5, quiet);
    EXPECT_EQ(queried.list->RowCount(), roomreport::kListPage);

    queried.pager->WaitForRead();
    tablor::testing::ClearFaults();
    tablor::testing::FailStatement(1);
    ASSERT_TRUE(QMetaObject::invokeMethod(queried.dialog.get(), "OnExport"));
    EXPECT_EQ(tablor::testing::StatementsRun(), 0);
    tablor::testing::ClearFaults();
    ASSERT_EQ(capture.Files().size(), 2u);
    testsupport::ExpectSheetRows(testsupport::ReadXlsxSheet(capture.Files().back()), 5, quiet);
    EXPECT_EQ(boxes.Texts(), std::vector<QString>());
}

INSTANTIATE_TEST_SUITE_P(Engines, BillQueryExportTest, ::testing::ValuesIn(testsupport::AllEngines()),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

// ---- The list and the dialogs on SQLite ---------------------------------------------

class SettledBillScreensTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_inst.Make(Engine::SQLite)); }
    // `bills` settled bills P0000, P0001, ... of the day the lists query.
    void AddBillsOfTheDay(int bills)
    {
        m_inst.Db()->RunInTransaction([&] {
            for (int i = 0; i < bills; ++i)
                m_inst.AddBill(QStringLiteral("P%1").arg(i, 4, 10, QLatin1Char('0')), 1, {10, 0, 10});
        });
    }
    // The bill query of that day, queried, its first page shown.
    static void QueryTheDay(CDlgGkZdcx& dlg)
    {
        dlg.m_dtStart = At("2026-05-01 09:00:00");
        dlg.m_dtEnd = At("2026-05-02 09:00:00");
        dlg.UpdateData(false);
        dlg.OnQuery();
        testsupport::ShowFirstPages(dlg);
    }
    BillsInstallation m_inst;
};

TEST_F(SettledBillScreensTest, TheListShowsClosedBillsOfTheVenueKindWithBothEndsIncluded)
{
    m_inst.AddBill(QStringLiteral("OPEN"), 0, {}, "2026-05-01 11:00:00");
    m_inst.AddBill(QStringLiteral("ATSTART"), 1, {10, 0, 10}, "2026-05-01 09:00:00");
    m_inst.AddBill(QStringLiteral("ATEND"), 2, {20, 0, 20}, "2026-05-02 09:00:00");
    m_inst.AddBill(QStringLiteral("OTHER"), 1, {5, 0, 5}, "2026-05-01 11:00:00", 0, 3);
    m_inst.AddBill(QStringLiteral("VOID"), 4, {}, "2026-05-01 12:00:00");
    CDlgFdd dlg;
    dlg.m_dtStart = At("2026-05-01 09:00:00");
    dlg.m_dtEnd = At("2026-05-02 09:00:00");
    dlg.UpdateData(false);
    dlg.OnQuery();
    testsupport::ShowFirstPages(dlg);
    EXPECT_EQ(ListRows(dlg.List()),
              (QStringList{
                  QStringLiteral("ATSTART|2026-05-01 09:00:00|10.00|1.00|10.00|0.00|10.00|0.00|0.00|0.00|admin|结账"),
                  QStringLiteral("VOID|2026-05-01 12:00:00|0.00|1.00|0.00|0.00|0.00|0.00|0.00|0.00|admin|退单"),
                  QStringLiteral("ATEND|2026-05-02 09:00:00|20.00|1.00|20.00|0.00|20.00|0.00|0.00|0.00|admin|挂账")}));
}

// Queries a day of `bills` bills in a paged list dialog: a page shows, the
// rest comes when the list is scrolled to its end, then `tail` rows.
template <class Dialog>
void ExpectPagesOnScroll(int bills, int tail)
{
    Dialog dlg;
    dlg.m_dtStart = At("2026-05-01 09:00:00");
    dlg.m_dtEnd = At("2026-05-02 09:00:00");
    dlg.UpdateData(false);
    dlg.show();
    dlg.OnQuery();
    testsupport::ShowFirstPages(dlg);
    platform::RowListView* list = dlg.List();
    EXPECT_EQ(list->RowCount(), roomreport::kListPage);
    EXPECT_TRUE(dlg.Pager()->HasMore());
    list->doItemsLayout();
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    // The scroll shows the rows read so far, the rest as they come.
    const QDeadlineTimer deadline(20000);
    while ((list->RowCount() < bills + tail || dlg.Pager()->HasMore()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(list->RowCount(), bills + tail);
    EXPECT_FALSE(dlg.Pager()->HasMore());
    EXPECT_EQ(list->Text(bills - 1, 0), QStringLiteral("P%1").arg(bills - 1, 4, 10, QLatin1Char('0')));
}

TEST_F(SettledBillScreensTest, TheListsShowAPageAndReadTheNextWhenScrolledToTheirEnd)
{
    const int bills = roomreport::kListPage + 30;
    AddBillsOfTheDay(bills);
    ExpectPagesOnScroll<CDlgFdd>(bills, 0);
    // The bill query's "汇总" follows its last page.
    ExpectPagesOnScroll<CDlgGkZdcx>(bills, 1);
}

// Close times another tool stored with a fraction of a second (SQLite
// keeps the text as it was written, where the list shows whole seconds):
// the rest of 反打单 goes on from its first page's last bill as it is
// stored, so scrolled to its end the list holds every bill once, in the
// order of those times and then of the numbers.
TEST_F(SettledBillScreensTest, TheSettledBillListShowsEachBillOnceWhateverFractionOfASecondItsCloseTimeCarries)
{
    const int bills = roomreport::kListPage + 30;
    AddBillsOfTheDay(bills);
    const char* fractions[] = {".250", "", ".750"};
    std::vector<std::pair<QString, QString>> expected; // close time as stored, bill
    for (int i = 0; i < bills; ++i) {
        const QString bill = QStringLiteral("P%1").arg(i, 4, 10, QLatin1Char('0'));
        const QString closed = QStringLiteral("2026-05-01 12:29:00") + QString::fromLatin1(fractions[i % 3]);
        m_inst.Run(QStringLiteral("update tbl_jz_kdjl set dtjzsj=? where strkdh=?"), {closed, bill});
        expected.push_back({closed, bill});
    }
    std::sort(expected.begin(), expected.end());
    CDlgFdd dlg;
    dlg.m_dtStart = At("2026-05-01 09:00:00");
    dlg.m_dtEnd = At("2026-05-02 09:00:00");
    dlg.UpdateData(false);
    dlg.OnQuery();
    testsupport::ShowFirstPages(dlg);
    ASSERT_EQ(dlg.List()->RowCount(), roomreport::kListPage);
    dlg.Pager()->FetchAll();
    QStringList shown;
    for (int r = 0; r < dlg.List()->RowCount(); ++r)
        shown << dlg.List()->Text(r, 0);
    QStringList order;
    for (const auto& [closed, bill] : expected)
        order << bill;
    EXPECT_EQ(shown, order);
}

// The bill query whose read is cut behind its first page: told once, the
// list ends in the row that says it is incomplete, not in "汇总"; 导出
// writes no workbook over it and says why, the list left as it was; the
// next 查询 reads the list whole, "汇总" summing every bill.
TEST_F(SettledBillScreensTest, TheBillQueryCutBehindItsFirstPageExportsNothingAndIsReadWholeByTheNextQuery)
{
    const int bills = roomreport::kListPage + 30;
    AddBillsOfTheDay(bills);
    platform::MessageBoxScript boxes;
    CDlgGkZdcx dlg;
    platform::RowListView* list = dlg.List();
    {
        varnik::testing::ResultReadHold hold;
        QueryTheDay(dlg);
        ASSERT_EQ(list->RowCount(), roomreport::kListPage);
        tablor::testing::ClearFaults();
        tablor::testing::FailStatement(1);
        hold.Release();
        dlg.Pager()->WaitForRead();
        tablor::testing::ClearFaults();
    }
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_TRUE(boxes.Texts()[0].startsWith(QStringLiteral("查询失败：读取数据时出错。")))
        << boxes.Texts()[0].toStdString();
    EXPECT_TRUE(boxes.Texts()[0].contains(QStringLiteral("Injected fault"))) << boxes.Texts()[0].toStdString();

    QTemporaryDir folder;
    Sablune::ExportCapture capture(folder.path());
    dlg.OnExport();
    EXPECT_TRUE(capture.Files().empty());
    ASSERT_EQ(boxes.Texts().size(), 2u);
    EXPECT_TRUE(boxes.Texts()[1].startsWith(QStringLiteral("导出失败：读取数据时出错。")))
        << boxes.Texts()[1].toStdString();
    EXPECT_EQ(list->RowCount(), roomreport::kListPage);
    dlg.Pager()->FetchAll();
    ASSERT_EQ(list->RowCount(), roomreport::kListPage + 1);
    EXPECT_EQ(list->Text(roomreport::kListPage, 0), platform::ResultList::IncompleteText());

    dlg.OnQuery();
    testsupport::ShowFirstPages(dlg);
    dlg.Pager()->FetchAll();
    ASSERT_EQ(list->RowCount(), bills + 1);
    EXPECT_EQ(list->Text(bills, 0), QStringLiteral("汇总"));
    EXPECT_EQ(list->Text(bills, 4), QStringLiteral("%1.00").arg(10 * bills));
    EXPECT_EQ(boxes.Texts().size(), 2u);
}

// The bill query, the front desk's one paged list that exports: the
// workbook holds every bill of the period, also those never scrolled to.
TEST_F(SettledBillScreensTest, TheBillQueryExportsEveryBillPastItsFirstPage)
{
    const int bills = 2 * roomreport::kListPage + 30;
    AddBillsOfTheDay(bills);
    CDlgGkZdcx dlg;
    QueryTheDay(dlg);
    ASSERT_EQ(dlg.List()->RowCount(), roomreport::kListPage);
    QTemporaryDir folder;
    Sablune::ExportCapture capture(folder.path());
    dlg.OnExport();
    ASSERT_EQ(capture.Files().size(), 1u);
    const auto cells = testsupport::ReadXlsxSheet(capture.Files().front());
    EXPECT_EQ(cells.value(QStringLiteral("A%1").arg(4 + bills)).value,
              QStringLiteral("P%1").arg(bills - 1, 4, 10, QLatin1Char('0')));
    EXPECT_EQ(cells.value(QStringLiteral("A%1").arg(5 + bills)).value, QStringLiteral("汇总"));
}

TEST_F(SettledBillScreensTest, ModifyWithoutARowAsksForOneAndTheLogFollowsOnlyASave)
{
    platform::MessageBoxScript boxes;
    platform::ModalScript modal;
    m_inst.AddBill(QStringLiteral("B1"), 1, {10, 0, 10});
    CDlgFdd dlg;
    dlg.OnModify();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("请选择需要修改的账单"));

    dlg.m_dtStart = At("2026-05-01 09:00:00");
    dlg.m_dtEnd = At("2026-05-02 09:00:00");
    dlg.UpdateData(false);
    dlg.OnQuery();
    testsupport::ShowFirstPages(dlg);
    dlg.List()->SetCurrentRow(0);
    modal.On<CDlgFddcl>([](CDlgFddcl& d) {
        EXPECT_EQ(d.m_strKdh, QStringLiteral("B1"));
        return IDCANCEL;
    });
    dlg.OnModify();
    EXPECT_TRUE(m_inst.Log().isEmpty());
    modal.On<CDlgFddcl>([](CDlgFddcl&) { return IDOK; });
    dlg.OnDblclkList();
    EXPECT_EQ(m_inst.Log(), QStringList{QStringLiteral("反打单B1")});
}

TEST_F(SettledBillScreensTest, TheNumberReSettleShowsTheBillAndStoresATypedSplit)
{
    platform::MessageBoxScript boxes;
    m_inst.AddBill(QStringLiteral("B1"), 1, {100, 0, 100});
    m_inst.AddUsage(QStringLiteral("B1"), QStringLiteral("A01"), 1);
    m_inst.AddUsage(QStringLiteral("B1"), QStringLiteral("A02"), 0);
    m_inst.AddLine(QStringLiteral("B1"), {QStringLiteral("A02"), QStringLiteral("果盘"), 30, 1, 1, 0, 1});
    m_inst.AddLine(QStringLiteral("B1"), {QStringLiteral("A01"), QStringLiteral("赠茶"), 10, 1, 1, 1});
    m_inst.AddLine(QStringLiteral("B1"), {QStringLiteral("A02"), QStringLiteral("茶水"), 20, 2, 0.9, 0, 0, 1});
    CDlgFddcl dlg;
    dlg.m_strKdh = QStringLiteral("B1");
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(&dlg);
    EXPECT_EQ(dlg.Tree()->topLevelItem(0)->child(0)->text(0), QStringLiteral("A01(已走)"));
    EXPECT_EQ(dlg.Tree()->topLevelItem(0)->child(1)->text(0), QStringLiteral("A02"));
    EXPECT_EQ(ListRows(dlg.List()),
              (QStringList{QStringLiteral("茶水|20.00|2.00|0.90|是|消费|2026-05-01 12:00:00|A02|admin"),
                           QStringLiteral("果盘|30.00|1.00|1.00|否|消费|2026-05-01 12:00:00|A02|admin"),
                           QStringLiteral("赠茶|10.00|1.00|1.00|否|赠送|2026-05-01 12:00:00|A01|admin")}));

    Type(dlg, 1140, QStringLiteral("60"));
    Type(dlg, 1141, QStringLiteral("abc"));
    dlg.OnSettle();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(dlg.result(), 0);
    Type(dlg, 1141, QStringLiteral("30"));
    dlg.OnSettle();
    EXPECT_EQ(boxes.Boxes().back().text, QStringLiteral("账务不平衡"));
    Type(dlg, 1141, QStringLiteral("40"));
    dlg.OnSettle();
    EXPECT_EQ(dlg.result(), int(IDOK));
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select fxj,fdjq from tbl_jz_kdjl")), QStringList{QStringLiteral("60.00|40.00")});
}

TEST_F(SettledBillScreensTest, ALineEditThroughTheDialogChangesTheRowAndTheList)
{
    platform::ModalScript modal;
    m_inst.AddBill(QStringLiteral("B1"), 1, {40, 0, 40});
    m_inst.AddLine(QStringLiteral("B1"), {QStringLiteral("A01"), QStringLiteral("茶水"), 20, 2});
    CDlgFddcl dlg;
    dlg.m_strKdh = QStringLiteral("B1");
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(&dlg);
    dlg.List()->setCurrentItem(dlg.List()->topLevelItem(0));
    modal.On<CDlgFddxgsj>([](CDlgFddxgsj& edit) {
        EXPECT_EQ(edit.m_strName, QStringLiteral("茶水"));
        edit.m_fPrice = 18;
        edit.m_fQty = 3;
        return IDOK;
    });
    dlg.OnDblclkList();
    EXPECT_TRUE(ListRows(dlg.List()).value(0).startsWith(QStringLiteral("茶水|18.00|3.00|")));
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select fjg,fsm from tbl_jz_bkxfb")), QStringList{QStringLiteral("18.00|3.00")});
    // The header keeps its amounts.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select ffkje,fxj from tbl_jz_kdjl")), QStringList{QStringLiteral("40.00|40.00")});
}

TEST_F(SettledBillScreensTest, TheReprintRefusesAnUnbalancedSplitAndPrintsTheNarrowLayout)
{
    platform::MessageBoxScript boxes;
    m_inst.AddBill(QStringLiteral("B1"), 1, {66, 6, 50, 10});
    m_inst.AddUsage(QStringLiteral("B1"), QStringLiteral("A01"), 1);
    m_inst.AddUsage(QStringLiteral("B1"), QStringLiteral("A02"), 1);
    m_inst.AddLine(QStringLiteral("B1"), {QStringLiteral("A01"), QStringLiteral("茶水"), 20, 2, 0.9});
    m_inst.AddLine(QStringLiteral("B1"), {QStringLiteral("A02"), QStringLiteral("特级大红袍功夫茶"), 12345.5, 1});
    m_inst.AddLine(QStringLiteral("B1"), {QStringLiteral("A02"), QStringLiteral("果盘"), 10, 2, 0.8, 1});
    CDlgFddcl dlg;
    dlg.m_strKdh = QStringLiteral("B1");
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(&dlg);
    Type(dlg, 1140, QStringLiteral("49.99"));
    dlg.OnPrint();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("账单不平衡，不能打印"));
    EXPECT_TRUE(m_inst.PrintedBytes().isEmpty());
    Type(dlg, 1140, QStringLiteral("50"));
    dlg.OnPrint();
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    QByteArray printed = m_inst.PrintedBytes();
    // The print time is the fixed server time.
    ExpectGolden(printed, "reprint-narrow.prn");
    // The bill is unchanged.
    EXPECT_EQ(m_inst.Count(QStringLiteral("select ndycs from tbl_jz_kdjl")), 0);
}

// A pre-authorisation stored on a number bill is neither shown nor edited by
// its re-settle dialog, so neither the settle nor the reprint counts it.
struct HiddenPreAuthCase {
    const char* name;
    const char* cash;
    bool balances;
};

class HiddenPreAuthTest : public SettledBillScreensTest, public ::testing::WithParamInterface<HiddenPreAuthCase> {};

TEST_P(HiddenPreAuthTest, TheSplitOnScreenDecides)
{
    platform::MessageBoxScript boxes;
    m_inst.AddBill(QStringLiteral("B1"), 1, {100, 10, 60, 0, 0, 30, 25});
    m_inst.AddUsage(QStringLiteral("B1"), QStringLiteral("A01"), 1);
    m_inst.AddLine(QStringLiteral("B1"), {QStringLiteral("A01"), QStringLiteral("茶水"), 50, 2});
    CDlgFddcl dlg;
    dlg.m_strKdh = QStringLiteral("B1");
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(&dlg);
    Type(dlg, 1140, QString::fromLatin1(GetParam().cash));

    dlg.OnPrint();
    EXPECT_EQ(!m_inst.PrintedBytes().isEmpty(), GetParam().balances);
    dlg.OnSettle();
    EXPECT_EQ(dlg.result() == int(IDOK), GetParam().balances);
    if (GetParam().balances) {
        EXPECT_TRUE(boxes.Boxes().empty());
    } else {
        EXPECT_EQ(boxes.Texts(), std::vector<QString>({QStringLiteral("账单不平衡，不能打印"),
                                                       QStringLiteral("账务不平衡")}));
    }
    // The hidden pre-authorisation is kept as stored; a refused split writes nothing.
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select fxj,fySq from tbl_jz_kdjl")), QStringList{QStringLiteral("60.00|25.00")});
}

INSTANTIATE_TEST_SUITE_P(Splits, HiddenPreAuthTest,
                         ::testing::Values(HiddenPreAuthCase{"addsUpOnScreen", "60", true},
                                           HiddenPreAuthCase{"oneCentShortOnScreen", "59.99", false},
                                           HiddenPreAuthCase{"addsUpOnlyWithThePreAuthorisation", "35", false}),
                         [](const ::testing::TestParamInfo<HiddenPreAuthCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ReceiptRowTest, AmountsWidenAndNamesAreCutAtACharacter)
{
    // A name of more than ten bytes loses whole characters only.
    EXPECT_EQ(bills::ReceiptRow({{QStringLiteral("特级大红袍功夫茶"), 10, false}, {QStringLiteral("1.00"), 6, true}}, 34),
              QStringList{QStringLiteral("特级大红袍1.00")});
    // An amount wider than its column keeps every digit.
    EXPECT_EQ(bills::ReceiptRow({{QStringLiteral("茶"), 10, false},
                                 {QStringLiteral("12345.50"), 6, true},
                                 {QStringLiteral("1.00"), 6, true}},
                                34),
              QStringList{QStringLiteral("茶        12345.50 1.00")});
    // A row that would pass the line puts the amounts on a line of their own.
    EXPECT_EQ(bills::ReceiptRow({{QStringLiteral("茶"), 10, false},
                                 {QStringLiteral("1234567.50"), 6, true},
                                 {QStringLiteral("1234567.50"), 6, true},
                                 {QStringLiteral("1.00"), 6, true},
                                 {QStringLiteral("0.90"), 6, true}},
                                34),
              (QStringList{QStringLiteral("茶"), QStringLiteral("1234567.50 1234567.50 1.00 0.90")}));
}

// ---- Room bills --------------------------------------------------------------------

class RoomResettleTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_inst.Make(Engine::SQLite, 1)); }
    BillsInstallation m_inst;
};

TEST_F(RoomResettleTest, TheBalanceCountsTheStoredValueTheRoomCheckoutWrote)
{
    platform::MessageBoxScript boxes;
    // 300 paid: 100 cash, 150 POS and 50 from a member's stored value.
    m_inst.AddBill(QStringLiteral("R1"), 1, {300, 0, 100, 0, 50, 150}, "2026-05-01 12:30:00", 2);
    m_inst.AddLine(QStringLiteral("R1"), {QStringLiteral("101"), QStringLiteral("房费"), 168, 1});
    CDlgFddKf dlg;
    dlg.m_strKdh = QStringLiteral("R1");
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(&dlg);
    EXPECT_EQ(dlg.m_nGuestKind, 2);
    Type(dlg, 1263, QStringLiteral("50"));
    Type(dlg, 1124, QStringLiteral("200"));
    dlg.OnSettle();
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(dlg.result(), int(IDOK));
    EXPECT_EQ(m_inst.Rows(QStringLiteral("select fxj,fyhk,fhyk,nlblx from tbl_jz_kdjl")),
              QStringList{QStringLiteral("50.00|200.00|50.00|2")});
    EXPECT_EQ(m_inst.Log(), (QStringList{QStringLiteral("反打单R1,现金:100.00->50.00"),
                                         QStringLiteral("反打单R1,POS:150.00->200.00")}));
}

struct PageCase {
    const char* name;
    int lines;
    int pages;
};

class RoomPageCountTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(RoomPageCountTest, FirstPageThirteenThenFourteen)
{
    BillsInstallation inst;
    ASSERT_TRUE(inst.Make(Engine::SQLite, 1));
    inst.AddBill(QStringLiteral("R1"), 1, {});
    for (int line = 0; line < GetParam().lines; ++line)
        inst.AddLine(QStringLiteral("R1"), {QStringLiteral("101"), QStringLiteral("房费"), 168, 1});
    QTemporaryDir folder;
    platform::PrintCapture capture(folder.path());
    CDlgFddKf dlg;
    dlg.m_strKdh = QStringLiteral("R1");
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(&dlg);
    dlg.OnPrintBill();
    EXPECT_EQ(dlg.PrintPages(), GetParam().pages);
    ASSERT_EQ(capture.Jobs().size(), 1u);
    EXPECT_EQ(capture.Jobs()[0].pageCount, GetParam().pages);
    EXPECT_TRUE(capture.Jobs()[0].directPrint);
    // Every line is printed once, numbered from 0.
    ASSERT_EQ(int(dlg.PrintData().rows.size()), GetParam().lines);
    if (GetParam().lines > 0) {
        EXPECT_EQ(dlg.PrintData().rows.back().value(0), QString::number(GetParam().lines - 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, RoomPageCountTest,
                         ::testing::Values(PageCase{"None", 0, 1}, PageCase{"Thirteen", 13, 1},
                                           PageCase{"Fourteen", 14, 2}, PageCase{"TwentySeven", 27, 2},
                                           PageCase{"TwentyEight", 28, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RoomResettleTest, ChosenLinesNeedATickAndPreviewWhenTheSettingSaysSo)
{
    platform::MessageBoxScript boxes;
    m_inst.SetPrintSetting("preview", 1);
    m_inst.AddBill(QStringLiteral("R1"), 1, {});
    m_inst.AddLine(QStringLiteral("R1"), {QStringLiteral("101"), QStringLiteral("房费"), 168, 1});
    m_inst.AddLine(QStringLiteral("R1"), {QStringLiteral("101"), QStringLiteral("洗衣"), 20, 2});
    QTemporaryDir folder;
    platform::PrintCapture capture(folder.path());
    CDlgFddKf dlg;
    dlg.m_strKdh = QStringLiteral("R1");
    dlg.OnInitDialog();
    testsupport::AwaitOpeningReads(&dlg);
    dlg.OnPrintSelected();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("请选择需要打印的项目"));
    dlg.List()->topLevelItem(1)->setCheckState(0, Qt::Checked);
    dlg.OnPrintSelected();
    ASSERT_EQ(capture.Jobs().size(), 1u);
    EXPECT_FALSE(capture.Jobs()[0].directPrint);
    EXPECT_EQ(capture.Jobs()[0].title, QStringLiteral("反打单"));
    EXPECT_EQ(dlg.PrintData().selectedTotal, 40.0);
    EXPECT_EQ(dlg.PrintData().rows.size(), 1u);
}

// ---- What is typed while a bill is read ---------------------------------------------

// 反打单, 客房反打单 and 已挂帐单结账 opened on a bill whose read is under
// way: the payment the cashier types meanwhile stays once the bill shows,
// the other fields showing what was read, and is what the bill is settled
// with.
struct TypedWhileReadCase {
    const char* name;
    int venueKind;
    std::function<void(BillsInstallation&)> prepare;
    std::function<std::unique_ptr<QDialog>()> open;
    std::vector<std::tuple<int, const char*, const char*>> typed; // typed while the bill is read, and shown once it is
    std::vector<std::pair<int, const char*>> read;  // shown from the bill once read
    std::function<void(QDialog&)> settle;           // none: not settled here
    const char* stored;                             // fxj|fdjq|fyhk of the bill once settled
};

void PrintTo(const TypedWhileReadCase& c, std::ostream* out)
{
    *out << c.name;
}

template <class Dialog>
std::function<std::unique_ptr<QDialog>()> OpenOn(const char* billNo, QString Dialog::*field)
{
    return [billNo, field] {
        auto dlg = std::make_unique<Dialog>();
        (*dlg).*field = QString::fromLatin1(billNo);
        dlg->OnInitDialog();
        return std::unique_ptr<QDialog>(std::move(dlg));
    };
}

const TypedWhileReadCase kTypedWhileRead[] = {
    {"numberBillResettled", 2,
     [](BillsInstallation& inst) {
         inst.AddBill(QStringLiteral("B1"), 1, {100, 0, 100});
         inst.AddLine(QStringLiteral("B1"), {QStringLiteral("A01"), QStringLiteral("茶水"), 50, 2});
     },
     OpenOn<CDlgFddcl>("B1", &CDlgFddcl::m_strKdh), {{1140, "60", "60"}, {1141, "40", "40"}}, {{1178, "100.00"}, {1142, "0.00"}},
     [](QDialog& dlg) { As<CDlgFddcl>(dlg).OnSettle(); }, "60.00|40.00|0.00"},
    {"roomBillResettled", 1,
     [](BillsInstallation& inst) {
         inst.AddBill(QStringLiteral("R1"), 1, {168, 0, 168}, "2026-05-01 12:30:00", 0, 1);
         inst.AddLine(QStringLiteral("R1"), {QStringLiteral("101"), QStringLiteral("房费"), 168, 1});
     },
     OpenOn<CDlgFddKf>("R1", &CDlgFddKf::m_strKdh), {{1263, "100", "100"}, {1124, "68", "68"}}, {{1178, "168.00"}, {1146, "0.00"}},
     [](QDialog& dlg) { As<CDlgFddKf>(dlg).OnSettle(); }, "100.00|0.00|68.00"},
    {"onAccountSettled", 2,
     [](BillsInstallation& inst) {
         inst.AddBill(QStringLiteral("G1"), 2, {30, 0, 30});
         inst.AddUsage(QStringLiteral("G1"), QStringLiteral("A01"), 1);
         inst.AddLine(QStringLiteral("G1"), {QStringLiteral("A01"), QStringLiteral("茶水"), 20, 2});
     },
     OpenOn<CDlgYgzdJeiZhang>("G1", &CDlgYgzdJeiZhang::m_strBillNoArg), {{1140, "100", "100.00"}},
     {{1062, "40.00"}, {1069, "30.00"}, {1141, "0.00"}}, nullptr, nullptr},
};

class TypedWhileTheBillIsRead : public ::testing::TestWithParam<TypedWhileReadCase> {};

TEST_P(TypedWhileTheBillIsRead, StaysOnceTheBillShowsAndIsSettled)
{
    const TypedWhileReadCase& c = GetParam();
    BillsInstallation inst;
    ASSERT_TRUE(inst.Make(Engine::SQLite, c.venueKind));
    c.prepare(inst);
    platform::MessageBoxScript boxes;
    std::unique_ptr<QDialog> dlg;
    {
        const testsupport::HeldStatements held(QStringLiteral("select * from tbl_jz_kdjl where strkdh"), 1);
        dlg = c.open();
        ASSERT_TRUE(held.WaitUntilHeld(1, 30000));
        for (const auto& typed : c.typed) {
            auto* edit = dlg->findChild<QLineEdit*>(QString::number(std::get<0>(typed)));
            ASSERT_NE(edit, nullptr) << std::get<0>(typed);
            edit->selectAll();
            QTest::keyClicks(edit, QString::fromLatin1(std::get<1>(typed)));
        }
    }
    testsupport::AwaitOpeningReads(dlg);
    for (const auto& typed : c.typed)
        EXPECT_EQ(dlg->findChild<QLineEdit*>(QString::number(std::get<0>(typed)))->text(),
                  QString::fromLatin1(std::get<2>(typed)))
            << std::get<0>(typed);
    for (const auto& [id, text] : c.read)
        EXPECT_EQ(dlg->findChild<QLineEdit*>(QString::number(id))->text(), QString::fromLatin1(text)) << id;
    EXPECT_TRUE(boxes.Texts().empty()) << boxes.Texts().front().toStdString();
    if (!c.settle)
        return;
    c.settle(*dlg);
    EXPECT_EQ(inst.Rows(QStringLiteral("select fxj,fdjq,fyhk from tbl_jz_kdjl")), QStringList{QString::fromLatin1(c.stored)});
}

INSTANTIATE_TEST_SUITE_P(Dialogs, TypedWhileTheBillIsRead, ::testing::ValuesIn(kTypedWhileRead),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
