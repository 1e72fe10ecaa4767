// What a front-desk dialog reads as it opens, on PostgreSQL, for a few
// dialogs of each kind (消费登记's item list, 押金管理's list, 会员管理's
// grades on the member database, 来宾登记's room types): the dialog opens at
// once and the window's thread answers while another session holds the
// table its read needs (an upgrade's ALTER TABLE) and while the connection
// of its read has gone silent, its control showing no entries meanwhile;
// the entries show once the lock goes or the network answers; a read that
// fails says so in Chinese in the place of the entries.

#include "../FrontDeskInstallation.h"

#include <bills/DlgCzYjgl.h>
#include <consumption/DlgXiaofeidengji.h>
#include <consumption/ItemPickers.h>
#include <common/ControlLibrary.h>
#include <members/DlgMemmage.h>
#include <rooms/DlgKfnewLbdj.h>

#include <DatabaseTest.h>
#include <PostgresProxy.h>
#include <TestSupport.h>
#include <WindowGaps.h>

#include <Varnik/Global.h>

#include <platform/AbandonedWork.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/OpeningRead.h>
#include <platform/OpeningReadControls.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

namespace {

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

// The entries a read put in a list: none while it shows a failed read.
int ListEntries(const QTreeWidget* list)
{
    return platform::ListReadFailed(list) ? 0 : list->topLevelItemCount();
}

// The entries a read put in a combo after the `own` it has without one.
int ComboEntries(const QComboBox* combo, int own)
{
    return platform::ComboReadFailed(combo) ? 0 : combo->count() - own;
}

QString ListFailure(const QTreeWidget* list)
{
    return platform::ListReadFailed(list) ? list->topLevelItem(0)->toolTip(0) : QString();
}

// One dialog: the table and the statement of what it reads as it opens, on
// which database, how it opens, and what its control shows.
struct OpeningCase {
    const char* name;
    int venueKind;
    bool memberDatabase;
    const char* table;
    const char* statement; // its start up to its first value, as the proxy finds it
    std::function<std::unique_ptr<QDialog>()> open;
    std::function<int(QDialog&)> entries;     // what the read put in the control
    std::function<QString(QDialog&)> failure; // the control's tip when it shows a failed read; empty when not
};

void PrintTo(const OpeningCase& c, std::ostream* os)
{
    *os << c.name;
}

const OpeningCase kCases[] = {
    {"consumptionItems", 2, false, "tbl_base_xfxm", "SELECT * FROM tbl_base_xfxm WHERE lower(strxmjp)",
     [] {
         auto dlg = std::make_unique<CDlgXiaofeidengji>();
         dlg->OnInitDialog();
         return std::unique_ptr<QDialog>(std::move(dlg));
     },
     [](QDialog& dlg) { return ListEntries(static_cast<CDlgXiaofeidengji&>(dlg).PinyinPicker()->List()); },
     [](QDialog& dlg) { return ListFailure(static_cast<CDlgXiaofeidengji&>(dlg).PinyinPicker()->List()); }},
    {"depositList", 1, false, "tbl_cz_yjgl", "SELECT * FROM tbl_cz_yjgl",
     [] {
         auto dlg = std::make_unique<CDlgCzYjgl>();
         dlg->OnQuery();
         return std::unique_ptr<QDialog>(std::move(dlg));
     },
     [](QDialog& dlg) { return ListEntries(static_cast<CDlgCzYjgl&>(dlg).List()); },
     [](QDialog& dlg) { return ListFailure(static_cast<CDlgCzYjgl&>(dlg).List()); }},
    {"memberGrades", 2, true, "tbl_MemberGrade_Manage", "select * from tbl_MemberGrade_Manage",
     [] {
         auto dlg = std::make_unique<CDlgMemmage>();
         dlg->OnInitDialog();
         return std::unique_ptr<QDialog>(std::move(dlg));
     },
     [](QDialog& dlg) { return ComboEntries(dlg.findChild<QComboBox*>(QStringLiteral("1017")), 0); },
     [](QDialog& dlg) {
         const QComboBox* grades = dlg.findChild<QComboBox*>(QStringLiteral("1017"));
         return platform::ComboReadFailed(grades) ? grades->toolTip() : QString();
     }},
    {"roomTypes", 1, false, "tbl_base_leixing", "select * from tbl_base_leixing where nxtlbIndex=",
     [] {
         auto dlg = std::make_unique<CDlgKfnewLbdj>();
         dlg->OnInitDialog();
         return std::unique_ptr<QDialog>(std::move(dlg));
     },
     // After 24小时房 and 钟点房.
     [](QDialog& dlg) { return ComboEntries(dlg.findChild<QComboBox*>(QStringLiteral("1244")), 2); },
     [](QDialog& dlg) {
         const QComboBox* types = dlg.findChild<QComboBox*>(QStringLiteral("1244"));
         return platform::ComboReadFailed(types) ? types->toolTip() : QString();
     }},
};

class FrontDeskOpeningReads : public ::testing::TestWithParam<OpeningCase> {
protected:
    void SetUp() override
    {
        if (!m_desk.Make({testsupport::Engine::PostgreSQL, GetParam().venueKind, true}, kNow))
            GTEST_SKIP() << "no PostgreSQL test cluster";
        CLobbixApp& app = m_desk.App();
        app.m_nMemberCardKind = 0;
        app.m_strCardReaderPort = m_desk.Folder() + QStringLiteral("/no-card-reader");
    }
    void TearDown() override
    {
        // Reads let go end before the contexts go back to their databases.
        EXPECT_TRUE(platform::WaitForAbandonedWork(60000));
        if (!m_direct.isEmpty())
            Context().InitGlobal(m_direct);
    }

    CGlobal& Context() { return GetParam().memberDatabase ? g_memberGlobal : g_mainGlobal; }
    QString Connection()
    {
        return GetParam().memberDatabase ? m_desk.MemberConnectionString() : m_desk.MainConnectionString();
    }
    // The dialog's context reaches its database through `proxy` until the test ends.
    void ThroughProxy(const testsupport::PostgresProxy& proxy)
    {
        m_direct = Connection();
        ASSERT_EQ(Context().InitGlobal(proxy.ConnectionString()), 1);
    }
    // Opens the dialog and checks it was there at once.
    std::unique_ptr<QDialog> OpenAtOnce()
    {
        QElapsedTimer opening;
        opening.start();
        std::unique_ptr<QDialog> dlg = GetParam().open();
        EXPECT_LT(opening.elapsed(), 2000) << "the dialog waited for its read as it opened";
        return dlg;
    }

    FrontDeskInstallation m_desk;
    platform::MessageBoxScript m_boxes;
    platform::ModalScript m_modals;
    QString m_direct;
};

// Another session holds the table whole: the dialog is there at once, the
// window answering while the read waits for the lock and nothing shown in
// its place; once the lock goes the entries show.
TEST_P(FrontDeskOpeningReads, TheDialogOpensAtOnceBehindALockedTableAndFillsOnceTheLockGoes)
{
    const OpeningCase& c = GetParam();
    CADODatabase upgrade;
    ASSERT_EQ(upgrade.Open(Connection()), 1);
    CADODatabase watcher;
    ASSERT_EQ(watcher.Open(Connection()), 1);
    upgrade.BeginTrans();
    testsupport::RunStatement(&upgrade, QStringLiteral("lock table %1 in access exclusive mode").arg(c.table));

    const WindowGaps gaps;
    std::unique_ptr<QDialog> dlg = OpenAtOnce();
    ASSERT_TRUE(RunUntil([&] {
        return testsupport::LockWaitedFor(&watcher);
    })) << "no read waited for the table";
    KeepWorking(300);
    EXPECT_TRUE(platform::OpeningReadsPending(dlg.get()));
    EXPECT_EQ(c.entries(*dlg), 0);
    EXPECT_TRUE(c.failure(*dlg).isEmpty());
    EXPECT_LT(gaps.Longest(), 2000) << "the window's thread waited for the read";

    upgrade.RollbackTrans();
    testsupport::AwaitOpeningReads(dlg.get());
    EXPECT_GT(c.entries(*dlg), 0);
    EXPECT_TRUE(c.failure(*dlg).isEmpty()) << c.failure(*dlg).toStdString();
    EXPECT_TRUE(m_boxes.Texts().empty()) << m_boxes.Texts().front().toStdString();
}

// The connection of the read goes silent once its statement is sent: the
// dialog is there at once and the window answers, nothing shown in the
// control's place; once the network answers the entries show.
TEST_P(FrontDeskOpeningReads, TheDialogOpensAtOnceBehindASilentConnectionAndFillsOnceItAnswers)
{
    const OpeningCase& c = GetParam();
    testsupport::PostgresProxy proxy(Connection());
    ThroughProxy(proxy);
    proxy.Arm(Fault::Silence, QString::fromLatin1(c.statement));

    const WindowGaps gaps;
    std::unique_ptr<QDialog> dlg = OpenAtOnce();
    ASSERT_TRUE(RunUntil([&] { return proxy.Struck() == 1; })) << "the read's statement was not sent";
    KeepWorking(300);
    EXPECT_TRUE(platform::OpeningReadsPending(dlg.get()));
    EXPECT_EQ(c.entries(*dlg), 0);
    EXPECT_TRUE(c.failure(*dlg).isEmpty());
    EXPECT_LT(gaps.Longest(), 2000) << "the window's thread waited for the read";

    proxy.Resume();
    testsupport::AwaitOpeningReads(dlg.get());
    EXPECT_GT(c.entries(*dlg), 0);
    EXPECT_TRUE(c.failure(*dlg).isEmpty()) << c.failure(*dlg).toStdString();
    EXPECT_TRUE(m_boxes.Texts().empty()) << m_boxes.Texts().front().toStdString();
}

// The connection is cut as the read's statement is sent: the control says
// so in Chinese, the reason as its tip, never an empty list as if there
// were nothing; no box stands in front of the desk.
TEST_P(FrontDeskOpeningReads, AReadThatFailsSaysSoInChineseInThePlaceOfTheEntries)
{
    const OpeningCase& c = GetParam();
    testsupport::PostgresProxy proxy(Connection());
    ThroughProxy(proxy);
    proxy.Arm(Fault::Reset, QString::fromLatin1(c.statement));

    std::unique_ptr<QDialog> dlg = OpenAtOnce();
    testsupport::AwaitOpeningReads(dlg.get());
    EXPECT_EQ(proxy.Struck(), 1);
    EXPECT_EQ(c.entries(*dlg), 0);
    EXPECT_TRUE(c.failure(*dlg).startsWith(QStringLiteral("读取失败："))) << c.failure(*dlg).toStdString();
    EXPECT_TRUE(m_boxes.Texts().empty()) << m_boxes.Texts().front().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Dialogs, FrontDeskOpeningReads, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<OpeningCase>& info) { return std::string(info.param.name); });

} // namespace
