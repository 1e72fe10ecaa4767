// The main frame: the status bar's login pane, clock and progress bar, and
// the menu that mirrors the launcher.

#include "../BackOfficeFixture.h"

#include <app/LauncherTable.h>
#include <app/MainFrm.h>
#include <pages/PageRegistry.h>

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>

#include <gtest/gtest.h>

namespace {

// The registry starts empty, so launcher entries are grey until a test registers a page and calls
// UpdateCommands. The status bar tests call the frame's handlers directly, without waiting for the
// timer or for a running task.
class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!m_office.Available())
            GTEST_SKIP();
        m_frame = std::make_unique<CMainFrame>(m_registry);
    }
    backoffice::BackOffice m_office;
    CPageRegistry m_registry;
    std::unique_ptr<CMainFrame> m_frame;
};

TEST_F(MainFrameTest, StatusBarShowsTheStoredLoginAndTicks)
{
    // Only the start is compared, because the login time after it changes from run to run.
    EXPECT_TRUE(m_frame->UserPane()->text().startsWith(QStringLiteral("用户:admin 登录时间:")));
    EXPECT_EQ(m_frame->ClockTimer().interval(), 1000);
    // Cleared first, so that the text checked below must come from OnTimer. Eight characters is
    // the length of a time such as 09:05:07.
    m_frame->ClockPane()->clear();
    m_frame->OnTimer();
    EXPECT_EQ(m_frame->ClockPane()->text().size(), 8);
}

TEST_F(MainFrameTest, ProgressBarFollowsTheStatusProgressRequests)
{
    QProgressBar* bar = m_frame->Progress();
    EXPECT_TRUE(bar->isHidden());
    m_frame->OnStatusProgress(0, 0);
    EXPECT_FALSE(bar->isHidden());
    // Request 4 sets the range from one packed number, with the maximum in the high 16 bits and
    // the minimum in the low 16: (200 << 16) | 10 gives 10 to 200.
    m_frame->OnStatusProgress(4, (200 << 16) | 10);
    EXPECT_EQ(bar->minimum(), 10);
    EXPECT_EQ(bar->maximum(), 200);
    m_frame->OnStatusProgress(2, 50);
    EXPECT_EQ(bar->value(), 50);
    // Request 3 moves the bar one step of 10, from 50 to 60. The unknown request 9 after it
    // changes nothing.
    m_frame->OnStatusProgress(3, 0);
    EXPECT_EQ(bar->value(), 60);
    m_frame->OnStatusProgress(9, 0);
    EXPECT_EQ(bar->value(), 60);
    // Request 1 finishes: the bar jumps to its maximum of 200 and is hidden.
    m_frame->OnStatusProgress(1, 0);
    EXPECT_EQ(bar->value(), 200);
    EXPECT_TRUE(bar->isHidden());
}

TEST_F(MainFrameTest, MenuHasOneEntryPerItemGreyWithoutAPage)
{
    QStringList menus;
    for (QAction* action : m_frame->menuBar()->actions())
        menus << action->text();
    EXPECT_EQ(menus, (QStringList{QStringLiteral("文件(&F)"), QStringLiteral("打印报表"), QStringLiteral("数据分析"),
                                  QStringLiteral("客户中心"), QStringLiteral("基础数据"), QStringLiteral("库存管理"),
                                  QStringLiteral("系统管理"), QStringLiteral("帮助(&H)")}));
    for (const LauncherFolder& folder : LauncherFolders()) {
        for (const LauncherItem& item : folder.items) {
            ASSERT_NE(m_frame->Action(item.command), nullptr) << item.command;
            EXPECT_EQ(m_frame->Action(item.command)->text(), item.caption);
            EXPECT_FALSE(m_frame->Action(item.command)->isEnabled()) << item.command;
        }
    }
    // Registered after the frame was built, which works because the frame looks pages up in this
    // same registry; the entry changes once UpdateCommands runs.
    m_registry.Register(LauncherFolderKind::System, 4, [](QWidget* parent) { return new QWidget(parent); });
    m_frame->UpdateCommands();
    EXPECT_TRUE(m_frame->Action(32815)->isEnabled());
    EXPECT_EQ(m_frame->Action(57607)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
}

TEST(LauncherTable, HasTheFortyFourItemsWithTheirCommands)
{
    int items = 0;
    // A set drops duplicates and sorts. 44 distinct values from 32773 to 32816 also leave no gap,
    // as 32816 - 32773 + 1 = 44.
    std::set<int> commands;
    for (const LauncherFolder& folder : LauncherFolders()) {
        items += int(folder.items.size());
        for (const LauncherItem& item : folder.items)
            commands.insert(item.command);
    }
    EXPECT_EQ(items, 44);
    EXPECT_EQ(commands.size(), 44u);
    EXPECT_EQ(*commands.begin(), 32773);
    EXPECT_EQ(*commands.rbegin(), 32816);
    LauncherFolderKind kind;
    int code = -1;
    // Fatal on failure, because kind has no value until the lookup succeeds.
    ASSERT_TRUE(FindLauncherCommand(32816, kind, code));
    // The highest command belongs to a folder in the middle of the bar, so the folder cannot be
    // worked out from the command's order.
    EXPECT_EQ(kind, LauncherFolderKind::Customers);
    EXPECT_EQ(code, 3);
    EXPECT_FALSE(FindLauncherCommand(57665, kind, code));
}

} // namespace
