// What a front-desk dialog loads or writes as it opens (消费登记's 开单, the
// checkouts of rooms, numbers and the earlier hand tags, 结账修改, 冲值挂帐结帐,
// 会员挂账账单 and the shop's 来宾结账), on PostgreSQL: the dialog is there at
// once and the window's thread answers while another session holds a table
// its load reads (an upgrade's ALTER TABLE) and while the connection of its
// load has gone silent, saying "读取中…" with the presses that act on it off
// meanwhile; once the lock goes or the network answers, it shows what it
// loaded and its presses are live. Held past the opening's bound, the lock
// or the silence is told in Chinese in the dialog, its presses staying off.
// An opening's write is taken once: opened again after its answer was lost,
// the dialog finds what the first opening wrote and writes nothing more.
// Shown before its load, a dialog whose load gives a field the focus takes
// the keys then typed there in place of the value it shows, on both engines.

#include "../FrontDeskInstallation.h"

#include <bills/DlgFddcl.h>
#include <bills/DlgYgzdJeiZhang.h>
#include <consumption/DlgCsLbdj.h>
#include <consumption/DlgCsLbjz.h>
#include <consumption/DlgXiaofeidengji.h>
#include <oldtags/DlgCzgzjz.h>
#include <oldtags/DlgGkjzRep.h>
#include <oldtags/DlgGukejiezhang.h>
#include <oldtags/DlgHuiyuanguazhangdan.h>
#include <rooms/DlgKfMulbjz.h>
#include <tags/DlgCflbjz.h>

#include <DatabaseTest.h>
#include <PostgresProxy.h>
#include <TestSupport.h>
#include <WindowGaps.h>

#include <Tablor/AdoError.h>
#include <Tablor/BusyWait.h>
#include <Tablor/FaultInjection.h>
#include <Tablor/StatementObserver.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningBound.h>

#include <platform/AbandonedWork.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/OpeningLoadNotice.h>
#include <platform/Money.h>
#include <platform/OpeningRead.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <ostream>
#include <tuple>
#include <vector>

namespace {

using testsupport::Engine;
using testsupport::WindowGaps;
using Fault = testsupport::PostgresProxy::Fault;

const QDateTime kNow(QDate(2026, 5, 1), QTime(14, 0, 0));

// Runs the window's events until `done`, within a generous bound.
bool RunUntil(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Runs the window's events for a while, as a desk goes on working.
void KeepWorking(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

const platform::OpeningLoadNotice* Notice(const QDialog& dlg)
{
    return dlg.findChild<const platform::OpeningLoadNotice*>(platform::OpeningLoadNotice::ObjectName());
}

// ---- What each dialog loads ----------------------------------------------------------------

// Tag `name` of the earlier model in use on `bill` since two hours ago with
// a line of 10.00, its bill opened when not there yet.
void OldTag(FrontDeskInstallation& desk, const QString& name, const QString& bill)
{
    desk.Run(QStringLiteral("insert into tbl_Base_menpiao (strName, fdanjia) values ('普通浴资', 25)"));
    const int ticket = desk.Count(QStringLiteral("select max(nmenpiaoid) from tbl_Base_menpiao"));
    desk.Run(QStringLiteral("insert into tbl_Base_ShouPai (strSpName, nSpstate, strSpkaidanhao, nsfbz, iSex) "
                            "values (?, 1, ?, ?, 0)"),
             {name, bill, ticket});
    const int tag = desk.Count(QStringLiteral("select max(ishoupaiid) from tbl_Base_ShouPai"));
    const QDateTime start = kNow.addSecs(-7200);
    desk.Run(QStringLiteral("insert into tbl_Guest_KaiDan_Record (strKaiDanID, strBeiZhu, dtKaiDanTime, dtStopTime, "
                            "nRecordUserID, nJieZhangState, fjiesuanjine, fxiaofeijine, fXJ, fDJQ, fXYK, strsjdh, "
                            "fhyk, strhuiyuankakao, nshoukuanUserID, bjiezhang, fmenpiao) "
                            "values (?, '', ?, ?, 1, 0, 0, 0, 0, 0, 0, '', 0, '', 0, 0, 0)"),
             {bill, start, start});
    desk.Run(QStringLiteral("insert into tbl_Guest_KaiDan_bxlist (ishoupaiid, strKaiDanID, nmenpiaoid, dtKaiDanTime, "
                            "dtStopTime, nbossbz, nstop, fhuiyuanzhekou) values (?, ?, ?, ?, ?, 0, 0, 1)"),
             {tag, bill, ticket, start, start});
    desk.Run(QStringLiteral("insert into tbl_Guest_ConsumeList (strG_CL_ID, strKaiDanbxID, ishoupaiid, nCommodityID, "
                            "strCommodityName, fUnitPrice, fCount, fspzhkou, fhuiyuanzhekou, nzhengsong, fzuidixiaofei, "
                            "strnumbername, nEmployeeID, nUserID, nTollStationID, nbumenid, dtRecordTime) "
                            "values ('l1', ?, ?, 1, '茶', 10, 1, 1, 1, 0, 0, '', 0, 1, 0, 0, ?)"),
             {bill, tag, start});
}

// Room 201 occupied on open bill B1 since yesterday at 238.00 a day, with
// a line of 茶水 20.00 on it.
void OccupyRoom(FrontDeskInstallation& desk)
{
    desk.Run(QStringLiteral("insert into tbl_jz_kdjl (strkdh, dtkdsj, nzdzt, nlxbh, fzk, strzkyy, fjzje, ffkje, fxj, "
                            "fhyk, fkh, fyhk, strdjh, dtjzsj, nzhindex, strdlzh, strbz, nxtlbIndex, fyj, nlblx) "
                            "values ('B1', ?, 0, 0, 1, '', 0, 0, 0, 0, '', 0, '', ?, 1, 'admin', '', 1, 0, 0)"),
             {kNow.addDays(-1), kNow.addDays(-1)});
    desk.Run(QStringLiteral("insert into tbl_jz_kdbhsyb (nlxbh, strkdh, nbhIndex, strbhname, dtkssj, dtjssj, nbossbz, "
                            "nztbz, nxtlbIndex, strname, strzjhm, fjg, nfs, nbjsbjf, nddrs, strbmmc) "
                            "select 1, 'B1', nbhIndex, strbhname, ?, ?, 0, 0, 1, '王五', '', 238, 2, 0, 1, strbmmc "
                            "from tbl_base_bhsz where strbhname='201' and nxtlbIndex=1"),
             {kNow.addDays(-1), kNow.addDays(1)});
    desk.Run(QStringLiteral("update tbl_base_bhsz set nbhzt=1, strkdh='B1' where strbhname='201' and nxtlbIndex=1"));
    desk.Run(QStringLiteral("insert into tbl_jz_bkxfb (nlxbh,strbhname,strkdh,nbhIndex,nxfxmIndex,strxfxmname,fjg,fsm,"
                            "dtjlsj,nzs,nzhindex,strdlzh,nxtlbIndex,nybdz,fxfzkl,nbjrzdxf) "
                            "select 0,strbhname,'B1',nbhIndex,1,'茶水',20,1,?,0,1,'admin',1,0,1,0 "
                            "from tbl_base_bhsz where strbhname='201' and nxtlbIndex=1"),
             {kNow.addSecs(-3600)});
}

// Bill b1 of the earlier model, checked out paid 57.00 in cash.
void CheckedOutOldBill(FrontDeskInstallation& desk)
{
    desk.Run(QStringLiteral("insert into tbl_Guest_KaiDan_Record (strKaiDanID, strBeiZhu, dtKaiDanTime, dtStopTime, "
                            "nRecordUserID, nJieZhangState, fjiesuanjine, fxiaofeijine, fXJ, fDJQ, fXYK, strsjdh, "
                            "fhyk, strhuiyuankakao, nshoukuanUserID, bjiezhang, fmenpiao) "
                            "values ('b1', '', ?, ?, 1, 1, 57, 0, 57, 0, 0, '', 0, '', 1, 1, 25)"),
             {kNow.addSecs(-7200), kNow.addSecs(-3600)});
}

// A recharge of 100.00 of member G001 (张三, made when not there yet) put
// on account; its record.
int RechargeOnAccount(FrontDeskInstallation& desk)
{
    if (desk.Count(QStringLiteral("select count(*) from tbl_Member_Manage where strMemberNumber='G001'"), {},
                   desk.MemberDb())
        == 0)
        desk.Run(QStringLiteral("insert into tbl_Member_Manage (strMemberNumber, strMemberName, fRemainMoney, "
                                "fIntegral, iMemberGradeID) values ('G001', '张三', 0, 0, 0)"),
                 {}, desk.MemberDb());
    const int member = desk.Count(QStringLiteral("select nMemberID from tbl_Member_Manage where strMemberNumber='G001'"),
                                  {}, desk.MemberDb());
    desk.Run(QStringLiteral("insert into tbl_Member_Consume_Record (nMemberID, strMemberNumber, strMemberName, strcz, "
                            "fChangeMoney, fRemainMoney, dtConsumeTime, nUserID, strdlzh, strdm, bguazhang, fxianjin, "
                            "fxinyongka) values (?, '', '', '冲值', 100, 0, ?, 0, '', '', 1, 0, 0)"),
             {member, kNow.addDays(-1)}, desk.MemberDb());
    return desk.Count(QStringLiteral("select max(nMCR_RecordID) from tbl_Member_Consume_Record"), {}, desk.MemberDb());
}

// The record a case put on account, read before any table is held.
int g_record = 0;

// One dialog: what stands before it opens, the table and the statement of
// what it loads (on which database), how it opens, what it shows once it
// loaded, and the presses that act on that.
struct LoadCase {
    const char* name;
    int venueKind;
    bool lockOnMember;
    const char* table;
    bool silenceOnMember;
    const char* statement; // its start up to its first value, as the proxy finds it
    std::function<void(FrontDeskInstallation&)> prepare;
    std::function<std::unique_ptr<QDialog>(FrontDeskInstallation&)> open;
    std::function<bool(QDialog&)> shown;
    std::vector<const char*> presses;
};

void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.name;
}

const LoadCase kCases[] = {
    {"consumptionOpenBill", 2, false, "tbl_base_bhsz", false, "select * from tbl_base_bhsz where strbhname",
     [](FrontDeskInstallation& desk) { desk.CheckInTags({QStringLiteral("001")}, 1); },
     [](FrontDeskInstallation&) {
         auto dlg = std::make_unique<CDlgXiaofeidengji>();
         dlg->m_strNumber = QStringLiteral("001");
         dlg->OnInitDialog();
         return std::unique_ptr<QDialog>(std::move(dlg));
     },
     [](QDialog& dlg) { return As<CDlgXiaofeidengji>(dlg).Loaded() && !As<CDlgXiaofeidengji>(dlg).BillNo().isEmpty(); },
     {"1011", "1036"}},
    {"numberCheckout", 2, false, "tbl_base_bhsz", false, "select * from tbl_base_bhsz where strbhname",
     [](FrontDeskInstallation& desk) { desk.CheckInTags({QStringLiteral("001")}, 1); },
     [](FrontDeskInstallation&) {
         auto dlg = std::make_unique<CDlgCflbjz>();
         dlg->m_strNumber = QStringLiteral("001");
         dlg->OnInitDialog();
         return std::unique_ptr<QDialog>(std::move(dlg));
     },
     [](QDialog& dlg) { return As<CDlgCflbjz>(dlg).BillLoaded(); }, {"1053"}},
    {"roomCheckout", 1, false, "tbl_base_bhsz", false, "select strkdh from tbl_base_bhsz where strbhname", OccupyRoom,
     [](FrontDeskInstallation&) {
         auto dlg = std::make_unique<CDlgKfMulbjz>();
         dlg->m_strRoom = QStringLiteral("201");
         dlg->OnInitDialog();
         return std::unique_ptr<QDialog>(std::move(dlg));
     },
     [](QDialog& dlg) { return As<CDlgKfMulbjz>(dlg).m_strBillNo == QStringLiteral("B1"); }, {"1053"}},
    {"oldTagCheckout", 2, false, "tbl_Base_ShouPai", false, "select ishoupaiid,strSpkaidanhao from tbl_Base_ShouPai",
     [](FrontDeskInstallation& desk) { OldTag(desk, QStringLiteral("A01"), QStringLiteral("k1")); },
     [](FrontDeskInstallation&) {
         auto dlg = std::make_unique<CDlgGukejiezhang>();
         dlg->m_strBillId = QStringLiteral("k1");
         dlg->OnInitDialog();
         return std::unique_ptr<QDialog>(std::move(dlg));
     },
     [](QDialog& dlg) {
         return As<CDlgGukejiezhang>(dlg).m_strBillId == QStringLiteral("k1")
                && dlg.findChild<QTreeWidget*>(QStringLiteral("1189"))->topLevelItemCount() > 0;
     },
     {"1053"}},
    {"settlementChange", 2, false, "tbl_Guest_KaiDan_Record", false,
     "SELECT * FROM tbl_Guest_KaiDan_Record WHERE strKaiDanID", CheckedOutOldBill,
     [](FrontDeskInstallation&) {
         auto dlg = std::make_unique<CDlgGkjzRep>();
         dlg->m_strBillId = QStringLiteral("b1");
         dlg->OnInitDialog();
         return std::unique_ptr<QDialog>(std::move(dlg));
     },
     [](QDialog& dlg) {
         return !As<CDlgGkjzRep>(dlg).m_strSerialText.isEmpty() && As<CDlgGkjzRep>(dlg).m_fCash == 57.0;
     },
     {"1"}},
    {"rechargeSettlement", 2, true, "tbl_Member_Consume_Record", true,
     "select * from tbl_Member_Consume_Record where nMCR_RecordID",
     [](FrontDeskInstallation& desk) { g_record = RechargeOnAccount(desk); },
     [](FrontDeskInstallation&) {
         auto dlg = std::make_unique<CDlgCzgzjz>();
         dlg->m_nRecordId = g_record;
         dlg->OnInitDialog();
         return std::unique_ptr<QDialog>(std::move(dlg));
     },
     [](QDialog& dlg) { return As<CDlgCzgzjz>(dlg).m_fAmount == 100.0; }, {"1"}},
    {"rechargesOnAccount", 2, true, "tbl_Member_Consume_Record", true,
     "SELECT * FROM tbl_Member_Consume_Record where bguazhang",
     [](FrontDeskInstallation& desk) { RechargeOnAccount(desk); },
     [](FrontDeskInstallation&) {
         auto dlg = std::make_unique<CDlgHuiyuanguazhangdan>();
         dlg->OnInitDialog();
         return std::unique_ptr<QDialog>(std::move(dlg));
     },
     [](QDialog& dlg) { return As<CDlgHuiyuanguazhangdan>(dlg).List()->topLevelItemCount() == 1; }, {"1048"}},
    {"shopCheckout", 6, false, "tbl_jz_kdhscb", true, "Select GetDate()", [](FrontDeskInstallation&) {},
     [](FrontDeskInstallation&) {
         auto dlg = std::make_unique<CDlgCsLbjz>();
         dlg->OnInitDialog();
         return std::unique_ptr<QDialog>(std::move(dlg));
     },
     [](QDialog& dlg) { return !As<CDlgCsLbjz>(dlg).m_strBillNo.isEmpty(); }, {"1053", "1054"}},
};

class FrontDeskOpeningLoads : public ::testing::TestWithParam<LoadCase> {
protected:
    void SetUp() override
    {
        testsupport::InstallationSetup setup;
        setup.engine = Engine::PostgreSQL;
        setup.venueKind = GetParam().venueKind;
        if (!m_desk.Make(setup, kNow))
            GTEST_SKIP() << "no PostgreSQL test cluster";
        CLobbixApp& app = m_desk.App();
        app.m_nMemberCardKind = 0;
        app.m_strCardReaderPort = m_desk.Folder() + QStringLiteral("/no-card-reader");
        GetParam().prepare(m_desk);
    }
    void TearDown() override
    {
        // Work let go ends before the contexts go back to their databases.
        EXPECT_TRUE(platform::WaitForAbandonedWork(60000));
        if (!m_direct.isEmpty())
            m_proxied->InitGlobal(m_direct);
        if (m_bounded) {
            tablor::SetDatabaseBusyWait(m_bound);
            varnik::testing::CloseKeptReadConnections();
        }
    }

    QString Connection(bool member) const
    {
        return member ? m_desk.MemberConnectionString() : m_desk.MainConnectionString();
    }
    // The context of the case's silent statement reaches its database
    // through `proxy` until the test ends.
    void ThroughProxy(const testsupport::PostgresProxy& proxy)
    {
        m_proxied = GetParam().silenceOnMember ? &g_memberGlobal : &g_mainGlobal;
        m_direct = Connection(GetParam().silenceOnMember);
        ASSERT_EQ(m_proxied->InitGlobal(proxy.ConnectionString()), 1);
    }
    // Every wait of an opening bounded by `milliseconds` in all, until the test ends.
    void BoundOpenings(int milliseconds)
    {
        m_bounded = true;
        m_bound = tablor::DatabaseBusyWait();
        tablor::SetDatabaseBusyWait({std::min(milliseconds, m_bound.attemptMilliseconds), milliseconds});
        varnik::testing::CloseKeptReadConnections();
    }
    // Opens the dialog and checks it was there at once.
    std::unique_ptr<QDialog> OpenAtOnce()
    {
        QElapsedTimer opening;
        opening.start();
        std::unique_ptr<QDialog> dlg = GetParam().open(m_desk);
        EXPECT_LT(opening.elapsed(), 2000) << "the dialog waited for its load as it opened";
        return dlg;
    }
    // Whether the presses that act on what the dialog loads are live.
    static void ExpectPresses(QDialog& dlg, bool live)
    {
        for (const char* press : GetParam().presses) {
            const auto* button = dlg.findChild<QAbstractButton*>(QString::fromLatin1(press));
            ASSERT_NE(button, nullptr) << press;
            EXPECT_EQ(button->isEnabled(), live) << press;
        }
    }
    // The dialog waits for its load: "读取中…", nothing of it shown, its presses off.
    static void ExpectLoading(QDialog& dlg)
    {
        EXPECT_TRUE(platform::OpeningReadsPending(&dlg));
        ASSERT_NE(Notice(dlg), nullptr);
        EXPECT_TRUE(Notice(dlg)->ShowsLoading());
        EXPECT_EQ(Notice(dlg)->text(), QStringLiteral("读取中…"));
        EXPECT_FALSE(GetParam().shown(dlg));
        ExpectPresses(dlg, false);
    }
    // The dialog shows what it loaded, its presses live, nothing told.
    void ExpectShown(QDialog& dlg)
    {
        EXPECT_TRUE(GetParam().shown(dlg));
        EXPECT_FALSE(Notice(dlg)->isVisibleTo(&dlg)) << Notice(dlg)->text().toStdString();
        ExpectPresses(dlg, true);
        EXPECT_TRUE(m_boxes.Texts().empty()) << m_boxes.Texts().front().toStdString();
    }

    FrontDeskInstallation m_desk;
    platform::MessageBoxScript m_boxes;
    platform::ModalScript m_modals;
    CGlobal* m_proxied = nullptr;
    QString m_direct;
    bool m_bounded = false;
    tablor::BusyWait m_bound;
};

// Another session holds the table whole: the dialog is there at once, the
// window answering while the load waits for the lock, "读取中…" shown and
// its presses off; once the lock goes it shows what it loaded.
TEST_P(FrontDeskOpeningLoads, TheDialogOpensAtOnceBehindALockedTableAndFillsOnceTheLockGoes)
{
    const LoadCase& c = GetParam();
    CADODatabase upgrade;
    ASSERT_EQ(upgrade.Open(Connection(c.lockOnMember)), 1);
    CADODatabase watcher;
    ASSERT_EQ(watcher.Open(Connection(c.lockOnMember)), 1);
    upgrade.BeginTrans();
    testsupport::RunStatement(&upgrade, QStringLiteral("lock table %1 in access exclusive mode").arg(c.table));

    const WindowGaps gaps;
    std::unique_ptr<QDialog> dlg = OpenAtOnce();
    ASSERT_TRUE(RunUntil([&] {
        return testsupport::LockWaitedFor(&watcher);
    })) << "no load waited for the table";
    KeepWorking(300);
    ExpectLoading(*dlg);
    EXPECT_LT(gaps.Longest(), 2000) << "the window's thread waited for the load";

    upgrade.RollbackTrans();
    testsupport::AwaitOpeningReads(dlg.get());
    ExpectShown(*dlg);
}

// The connection of the load goes silent once its statement is sent: the
// dialog is there at once and the window answers, "读取中…" shown and its
// presses off; once the network answers it shows what it loaded.
TEST_P(FrontDeskOpeningLoads, TheDialogOpensAtOnceBehindASilentConnectionAndFillsOnceItAnswers)
{
    const LoadCase& c = GetParam();
    testsupport::PostgresProxy proxy(Connection(c.silenceOnMember));
    ThroughProxy(proxy);
    proxy.Arm(Fault::Silence, QString::fromLatin1(c.statement));

    const WindowGaps gaps;
    std::unique_ptr<QDialog> dlg = OpenAtOnce();
    ASSERT_TRUE(RunUntil([&] { return proxy.Struck() == 1; })) << "the load's statement was not sent";
    KeepWorking(300);
    ExpectLoading(*dlg);
    EXPECT_LT(gaps.Longest(), 2000) << "the window's thread waited for the load";

    proxy.Resume();
    testsupport::AwaitOpeningReads(dlg.get());
    ExpectShown(*dlg);
}

// The lock held past the opening's bound: the load gives up within it and
// the dialog says so in Chinese, the database busy, its presses staying off.
TEST_P(FrontDeskOpeningLoads, ALockHeldPastTheBoundIsToldInChineseAndItsPressesStayOff)
{
    const LoadCase& c = GetParam();
    BoundOpenings(1000);
    CADODatabase upgrade;
    ASSERT_EQ(upgrade.Open(Connection(c.lockOnMember)), 1);
    upgrade.BeginTrans();
    testsupport::RunStatement(&upgrade, QStringLiteral("lock table %1 in access exclusive mode").arg(c.table));

    const WindowGaps gaps;
    QElapsedTimer waited;
    waited.start();
    std::unique_ptr<QDialog> dlg = OpenAtOnce();
    ASSERT_TRUE(RunUntil([&] { return !platform::OpeningReadsPending(dlg.get()); }));
    EXPECT_LT(waited.elapsed(), 1000 + varnik::kOpeningRanOutGrace.count() + 2000) << "the bound was not kept";
    EXPECT_LT(gaps.Longest(), 2000) << "the window's thread waited for the load";
    upgrade.RollbackTrans();

    EXPECT_FALSE(c.shown(*dlg));
    ExpectPresses(*dlg, false);
    const QString told = Notice(*dlg)->text();
    EXPECT_TRUE(Notice(*dlg)->isVisibleTo(dlg.get()));
    EXPECT_TRUE(told.contains(tablor::DatabaseBusyText()) || told.startsWith(QStringLiteral("读取失败：等了")))
        << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("请"))) << "what to do is not said: " << told.toStdString();
    ASSERT_FALSE(m_boxes.Texts().empty());
    EXPECT_TRUE(told.startsWith(m_boxes.Texts().back().section(QLatin1Char('\n'), 0, 0))) << told.toStdString();
}

// The connection goes silent past the opening's bound: the dialog says the
// wait ran out, in Chinese, at once, its presses staying off; the load ends
// behind once the network answers.
TEST_P(FrontDeskOpeningLoads, ASilencePastTheBoundIsToldAsRunOutInChinese)
{
    const LoadCase& c = GetParam();
    BoundOpenings(1000);
    testsupport::PostgresProxy proxy(Connection(c.silenceOnMember));
    ThroughProxy(proxy);
    proxy.Arm(Fault::Silence, QString::fromLatin1(c.statement));

    const WindowGaps gaps;
    QElapsedTimer waited;
    waited.start();
    std::unique_ptr<QDialog> dlg = OpenAtOnce();
    ASSERT_TRUE(RunUntil([&] { return !Notice(*dlg)->ShowsLoading(); }));
    EXPECT_LT(waited.elapsed(), 1000 + varnik::kOpeningRanOutGrace.count() + 2000) << "the bound was not kept";
    EXPECT_LT(gaps.Longest(), 2000) << "the window's thread waited for the load";
    EXPECT_EQ(proxy.Struck(), 1);

    EXPECT_FALSE(c.shown(*dlg));
    ExpectPresses(*dlg, false);
    const QString told = Notice(*dlg)->text();
    EXPECT_TRUE(told.startsWith(varnik::OpeningRanOutText(std::chrono::milliseconds(1000)))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("请"))) << "what to do is not said: " << told.toStdString();
    dlg.reset();
    proxy.Resume();
}

INSTANTIATE_TEST_SUITE_P(Dialogs, FrontDeskOpeningLoads, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// ---- A loaded dialog takes what is typed ---------------------------------------------------

// A dialog whose load, shown after the dialog, gives a field the focus:
// what stands before it opens, how it is made (shown, its load started by
// showing it), the field the cashier then types in, what is typed there by
// real keys, and what the dialog reads of that field once typed.
struct TypingCase {
    const char* name;
    int venueKind;
    std::function<void(FrontDeskInstallation&)> prepare;
    std::function<std::unique_ptr<QDialog>()> make;
    const char* field;
    const char* typed;
    std::function<QString(QDialog&)> read;
    const char* expected;
};

void PrintTo(const TypingCase& c, std::ostream* os)
{
    *os << c.name;
}

// The cash of a checkout once typed, as its press reads it.
template <class Dialog>
QString CashRead(QDialog& dlg)
{
    Dialog& checkout = As<Dialog>(dlg);
    return checkout.UpdateData(true) ? money::Format(checkout.m_fCash) : QStringLiteral("refused");
}

// Bill `billNo` of kind 2, on account (nzdzt 2) or settled in cash (1), with one line 茶水 20.00 on A01.
void KindTwoBill(FrontDeskInstallation& desk, const QString& billNo, int state)
{
    desk.Run(QStringLiteral("insert into tbl_jz_kdjl (strkdh,dtkdsj,nzdzt,nlxbh,fzk,fjzje,fxszr,ffkje,fxj,fdjq,fhyk,"
                            "fyhk,fySq,dtjzsj,nzhindex,strdlzh,strbz,nxtlbIndex,nlblx) "
                            "values (?,?,?,0,1,?,0,?,?,0,0,0,0,?,1,'admin','',2,0)"),
             {billNo, kNow.addSecs(-3600), state, state == 1 ? 20 : 0, state == 1 ? 20 : 0, state == 1 ? 20 : 0,
              kNow.addSecs(-1800)});
    desk.Run(QStringLiteral("insert into tbl_jz_kdbhsyb (nlxbh,strkdh,nbhIndex,strbhname,dtkssj,dtjssj,nztbz,"
                            "nxtlbIndex,strname,strzjhm,fjg,nfs,nddrs,fzdxf) "
                            "values (0,?,0,'A01',?,?,1,2,'','',0,0,1,0)"),
             {billNo, kNow.addSecs(-3600), kNow.addSecs(-1800)});
    desk.Run(QStringLiteral("insert into tbl_jz_bkxfb (nlxbh,strbhname,strkdh,nbhIndex,nxfxmIndex,strxfxmname,fjg,"
                            "fsm,dtjlsj,nzs,nzhindex,strdlzh,nxtlbIndex,nybdz,fxfzkl,nbjrzdxf) "
                            "values (0,'A01',?,0,1,'茶水',20,1,?,0,1,'admin',2,0,1,0)"),
             {billNo, kNow.addSecs(-2400)});
}

const TypingCase kTypingCases[] = {
    {"consumptionOpenBill", 2, [](FrontDeskInstallation& desk) { desk.CheckInTags({QStringLiteral("001")}, 1); },
     [] {
         auto dlg = std::make_unique<CDlgXiaofeidengji>();
         dlg->m_strNumber = QStringLiteral("001");
         return std::unique_ptr<QDialog>(std::move(dlg));
     },
     "1035", "cs", [](QDialog& dlg) { return dlg.findChild<QLineEdit*>(QStringLiteral("1035"))->text(); }, "cs"},
    {"numberCheckout", 2, [](FrontDeskInstallation& desk) { desk.CheckInTags({QStringLiteral("002")}, 1); },
     [] {
         auto dlg = std::make_unique<CDlgCflbjz>();
         dlg->m_strNumber = QStringLiteral("002");
         return std::unique_ptr<QDialog>(std::move(dlg));
     },
     "1140", "476", CashRead<CDlgCflbjz>, "476.00"},
    {"roomCheckout", 1, OccupyRoom,
     [] {
         auto dlg = std::make_unique<CDlgKfMulbjz>();
         dlg->m_strRoom = QStringLiteral("201");
         return std::unique_ptr<QDialog>(std::move(dlg));
     },
     "1263", "476", CashRead<CDlgKfMulbjz>, "476.00"},
    {"oldTagCheckout", 2, [](FrontDeskInstallation& desk) { OldTag(desk, QStringLiteral("A01"), QStringLiteral("k1")); },
     [] {
         auto dlg = std::make_unique<CDlgGukejiezhang>();
         dlg->m_strBillId = QStringLiteral("k1");
         return std::unique_ptr<QDialog>(std::move(dlg));
     },
     "1140", "476", CashRead<CDlgGukejiezhang>, "476.00"},
    {"rechargeSettlement", 2, [](FrontDeskInstallation& desk) { g_record = RechargeOnAccount(desk); },
     [] {
         auto dlg = std::make_unique<CDlgCzgzjz>();
         dlg->m_nRecordId = g_record;
         return std::unique_ptr<QDialog>(std::move(dlg));
     },
     "1087", "476", CashRead<CDlgCzgzjz>, "476.00"},
    {"onAccountSettlement", 2, [](FrontDeskInstallation& desk) { KindTwoBill(desk, QStringLiteral("TG1"), 2); },
     [] {
         auto dlg = std::make_unique<CDlgYgzdJeiZhang>();
         dlg->m_strBillNoArg = QStringLiteral("TG1");
         return std::unique_ptr<QDialog>(std::move(dlg));
     },
     "1140", "476", CashRead<CDlgYgzdJeiZhang>, "476.00"},
    {"resettleSplit", 2, [](FrontDeskInstallation& desk) { KindTwoBill(desk, QStringLiteral("TB1"), 1); },
     [] {
         auto dlg = std::make_unique<CDlgFddcl>();
         dlg->m_strKdh = QStringLiteral("TB1");
         return std::unique_ptr<QDialog>(std::move(dlg));
     },
     "1178", "476",
     [](QDialog& dlg) {
         CDlgFddcl& split = As<CDlgFddcl>(dlg);
         return split.UpdateData(true) ? money::Format(split.m_fFkje) : QStringLiteral("refused");
     },
     "476.00"},
};

class LoadedDialogTyping : public ::testing::TestWithParam<std::tuple<Engine, TypingCase>> {
protected:
    // Each case loads rows of its own, so the cases of one engine share its
    // installation.
    void SetUp() override
    {
        const Engine engine = std::get<0>(GetParam());
        if (!s_desk || s_engine != engine) {
            s_desk.reset();
            s_desk = std::make_unique<FrontDeskInstallation>();
            s_engine = engine;
            testsupport::InstallationSetup setup;
            setup.engine = engine;
            if (!s_desk->Make(setup, kNow)) {
                s_desk.reset();
                GTEST_SKIP() << "no database for this engine";
            }
            s_desk->App().m_nMemberCardKind = 0;
            s_desk->App().m_strCardReaderPort = s_desk->Folder() + QStringLiteral("/no-card-reader");
        }
        s_desk->App().m_nVenueKind = std::get<1>(GetParam()).venueKind;
        std::get<1>(GetParam()).prepare(*s_desk);
    }
    void TearDown() override { EXPECT_TRUE(platform::WaitForAbandonedWork(60000)); }
    static void TearDownTestSuite() { s_desk.reset(); }

    static std::unique_ptr<FrontDeskInstallation> s_desk;
    static Engine s_engine;
    platform::MessageBoxScript m_boxes;
    platform::ModalScript m_modals;
};

std::unique_ptr<FrontDeskInstallation> LoadedDialogTyping::s_desk;
Engine LoadedDialogTyping::s_engine = Engine::SQLite;

// The dialog shows first and what it loads after it: the field the cashier
// types first then has the keyboard with its value selected, so the keys
// typed replace what it shows (476 is 476.00, never "0.00476" refused).
TEST_P(LoadedDialogTyping, TheFirstFieldTakesTheKeysTypedOnceTheLoadIsShown)
{
    const TypingCase& c = std::get<1>(GetParam());
    std::unique_ptr<QDialog> dlg = c.make();
    dlg->show();
    testsupport::AwaitOpeningReads(dlg.get());
    // A dialog whose controls each read their own has no notice of its load.
    const platform::OpeningLoadNotice* notice = Notice(*dlg);
    ASSERT_FALSE(notice && notice->ShowsLoading());

    QWidget* focused = dlg->focusWidget();
    ASSERT_NE(focused, nullptr);
    ASSERT_EQ(focused->objectName(), QString::fromLatin1(c.field));
    auto* edit = qobject_cast<QLineEdit*>(focused);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->selectedText(), edit->text());
    QTest::keyClicks(focused, QString::fromLatin1(c.typed));
    EXPECT_EQ(edit->text(), QString::fromLatin1(c.typed));
    EXPECT_EQ(c.read(*dlg), QString::fromLatin1(c.expected));
    EXPECT_TRUE(m_boxes.Texts().empty()) << m_boxes.Texts().front().toStdString();
    dlg->hide();
}

INSTANTIATE_TEST_SUITE_P(Dialogs, LoadedDialogTyping,
                         ::testing::Combine(::testing::ValuesIn(testsupport::AllEngines()),
                                            ::testing::ValuesIn(kTypingCases)),
                         [](const auto& info) {
                             return testsupport::EngineName(std::get<0>(info.param))
                                    + std::string(std::get<1>(info.param).name);
                         });

// ---- An opening's write, taken once ---------------------------------------------------------

class OpeningWriteOnce : public ::testing::TestWithParam<Engine> {
protected:
    void Make(int venueKind)
    {
        testsupport::InstallationSetup setup;
        setup.engine = GetParam();
        setup.venueKind = venueKind;
        if (!m_desk.Make(setup, kNow))
            GTEST_SKIP() << "no database for this engine";
        m_desk.App().m_nMemberCardKind = 0;
        m_desk.App().m_strCardReaderPort = m_desk.Folder() + QStringLiteral("/no-card-reader");
    }
    // Opens `dlg` and shows what it loads as it opens.
    template <class Dialog>
    static void Open(Dialog& dlg)
    {
        dlg.OnInitDialog();
        testsupport::AwaitOpeningReads(dlg);
    }

    FrontDeskInstallation m_desk;
    platform::MessageBoxScript m_boxes;
    platform::ModalScript m_modals;
};

// 结账修改 takes a bill's serial as it opens: the answer to its commit lost
// and its key not readable again, the desk is told the outcome is not
// known; opened again, it finds the serial the first opening took.
TEST_P(OpeningWriteOnce, TheSettlementChangesSerialIsTakenOnceAfterALostAnswer)
{
    Make(2);
    CheckedOutOldBill(m_desk);
    {
        const testsupport::FailFirstStatement lookUp(QStringLiteral("select nCommitted from tbl_jz_Posting"), true,
                                                      testsupport::StatementsOf::AnyThread);
        tablor::testing::LoseCommitAnswer(1);
        CDlgGkjzRep dlg;
        dlg.m_strBillId = QStringLiteral("b1");
        Open(dlg);
        tablor::testing::ClearFaults();
        EXPECT_TRUE(lookUp.Failed());
        EXPECT_TRUE(dlg.m_strSerialText.isEmpty());
        ASSERT_EQ(m_boxes.Texts().size(), 1u);
        EXPECT_EQ(m_boxes.Texts().front(), tablor::ConnectionLostOutcomeUnknownText());
    }
    m_boxes.Clear();
    CDlgGkjzRep again;
    again.m_strBillId = QStringLiteral("b1");
    Open(again);
    EXPECT_TRUE(m_boxes.Texts().empty()) << m_boxes.Texts().front().toStdString();
    EXPECT_TRUE(again.m_strSerialText.endsWith(QStringLiteral("000001"))) << again.m_strSerialText.toStdString();
    EXPECT_EQ(m_desk.Rows(QStringLiteral("select strKaiDanID, nPrintXuhao from tbl_jiezhangxuhaobiao")),
              QStringList{"b1|1"});
    EXPECT_EQ(m_desk.Rows(QStringLiteral("select nxh from tbl_jz_jzxhScb")), QStringList{"2"});

    // Opened once more, it reads the serial and takes nothing.
    CDlgGkjzRep third;
    third.m_strBillId = QStringLiteral("b1");
    Open(third);
    EXPECT_EQ(third.m_strSerialText, again.m_strSerialText);
    EXPECT_EQ(m_desk.Rows(QStringLiteral("select nxh from tbl_jz_jzxhScb")), QStringList{"2"});
}

// The answer to the serial's commit lost, its key found but the serial not
// readable: the desk is told the outcome is not known, never shown an
// empty serial as taken; opened again, it shows the serial taken once.
TEST_P(OpeningWriteOnce, ASerialFoundTakenButNotReadIsNotShownAsTaken)
{
    Make(2);
    CheckedOutOldBill(m_desk);
    {
        std::atomic<bool> keyLookedUp{false};
        std::atomic<bool> readFailed{false};
        const tablor::StatementObserver previous =
            tablor::SetStatementObserver([&](const QString& text, const QVariantList&) {
                if (text.startsWith(QLatin1String("select nCommitted from tbl_jz_Posting")))
                    keyLookedUp = true;
                else if (keyLookedUp && text.startsWith(QLatin1String("SELECT nPrintXuhao,DatePrint"))
                         && !readFailed.exchange(true))
                    throw CAdoError(tablor::ConnectionLostText(), QStringLiteral("08006"));
            });
        tablor::testing::LoseCommitAnswer(1);
        CDlgGkjzRep dlg;
        dlg.m_strBillId = QStringLiteral("b1");
        Open(dlg);
        tablor::testing::ClearFaults();
        tablor::SetStatementObserver(previous);
        EXPECT_TRUE(readFailed);
        EXPECT_TRUE(dlg.m_strSerialText.isEmpty());
        ASSERT_EQ(m_boxes.Texts().size(), 1u);
        EXPECT_EQ(m_boxes.Texts().front(), tablor::ConnectionLostOutcomeUnknownText());
    }
    m_boxes.Clear();
    CDlgGkjzRep again;
    again.m_strBillId = QStringLiteral("b1");
    Open(again);
    EXPECT_TRUE(m_boxes.Texts().empty()) << m_boxes.Texts().front().toStdString();
    EXPECT_TRUE(again.m_strSerialText.endsWith(QStringLiteral("000001"))) << again.m_strSerialText.toStdString();
    EXPECT_EQ(m_desk.Rows(QStringLiteral("select nxh from tbl_jz_jzxhScb")), QStringList{"2"});
}

// The shop's 来宾结账 takes the sale's bill number as it opens: the answer
// to its commit lost and the number kept under its key not readable again,
// the desk is told no number was had and checks out nothing; opened again
// for the same sale, it finds the number the first opening took.
TEST_P(OpeningWriteOnce, TheShopCheckoutsBillNumberIsTakenOnceAfterALostAnswer)
{
    Make(6);
    CDlgCsLbdj sale;
    sale.OnInitDialog();
    testsupport::AwaitOpeningReads(sale);
    {
        const testsupport::FailFirstStatement lookUp(QStringLiteral("select strPostingKey from tbl_jz_Posting"), true,
                                                      testsupport::StatementsOf::AnyThread);
        tablor::testing::LoseCommitAnswer(1);
        CDlgCsLbjz checkout;
        checkout.m_pSaleDlg = &sale;
        Open(checkout);
        tablor::testing::ClearFaults();
        EXPECT_TRUE(lookUp.Failed());
        EXPECT_TRUE(checkout.m_strBillNo.isEmpty());
        EXPECT_FALSE(checkout.findChild<QAbstractButton*>(QStringLiteral("1053"))->isEnabled());
        ASSERT_EQ(m_boxes.Texts().size(), 1u);
        EXPECT_EQ(m_boxes.Texts().front(), tablor::ConnectionLostOutcomeUnknownText());
        EXPECT_TRUE(Notice(checkout)->text().contains(QStringLiteral("没有取到账单号")));
    }
    m_boxes.Clear();
    CDlgCsLbjz again;
    again.m_pSaleDlg = &sale;
    Open(again);
    EXPECT_TRUE(m_boxes.Texts().empty()) << m_boxes.Texts().front().toStdString();
    EXPECT_TRUE(again.m_strBillNo.endsWith(QStringLiteral("06000001"))) << again.m_strBillNo.toStdString();
    EXPECT_TRUE(again.findChild<QAbstractButton*>(QStringLiteral("1053"))->isEnabled());
    EXPECT_EQ(m_desk.Rows(QStringLiteral("select nxh from tbl_jz_kdhscb where nxt=6")), QStringList{"2"});
}

// 冲值挂帐结帐 and 会员挂账账单 complete, as they open, a settlement a stopped
// desk left half-done (its decision kept, the record still on account):
// the answer to that completion's commit lost, the desk is told; opened
// again, the record is found settled and completed nothing more.
TEST_P(OpeningWriteOnce, ASettlementLeftHalfDoneIsCompletedOnceAfterALostAnswer)
{
    Make(2);
    for (const bool list : {false, true}) {
        SCOPED_TRACE(list ? "会员挂账账单" : "冲值挂帐结帐");
        m_boxes.Clear();
        const int record = RechargeOnAccount(m_desk);
        m_desk.Run(QStringLiteral("insert into tbl_jz_Posting (strPostingToken, strPostingKey, nCommitted, dtDecided) "
                                  "values (?, 'attempt;1;10000;0', 1, ?)"),
                   {QStringLiteral("onaccount-recharge:%1").arg(record), kNow.addSecs(-60)});
        const auto open = [&] {
            if (list) {
                CDlgHuiyuanguazhangdan dlg;
                Open(dlg);
                return dlg.List()->topLevelItemCount();
            }
            CDlgCzgzjz dlg;
            dlg.m_nRecordId = record;
            Open(dlg);
            EXPECT_EQ(dlg.result(), QDialog::Rejected);
            return 0;
        };
        tablor::testing::LoseCommitAnswer(1);
        open();
        tablor::testing::ClearFaults();
        ASSERT_FALSE(m_boxes.Texts().empty());
        EXPECT_TRUE(m_boxes.Texts().front().startsWith(tablor::ConnectionLostOutcomeUnknownText()))
            << m_boxes.Texts().front().toStdString();

        m_boxes.Clear();
        EXPECT_EQ(open(), 0);
        if (!list) {
            EXPECT_EQ(m_boxes.Texts(), std::vector<QString>{QStringLiteral("该账单已经结帐")});
        }
        EXPECT_EQ(m_desk.Rows(QStringLiteral("select bguazhang, fxianjin from tbl_Member_Consume_Record "
                                             "where nMCR_RecordID=?"),
                              {record}, m_desk.MemberDb()),
                  QStringList{"0|100.00"});
        EXPECT_EQ(m_desk.Count(QStringLiteral("select count(*) from tbl_Member_Posting where strPostingKey=?"),
                               {QStringLiteral("onaccount-recharge:%1").arg(record)}, m_desk.MemberDb()),
                  1);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, OpeningWriteOnce, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         [](const auto& info) { return testsupport::EngineName(info.param); });

} // namespace
