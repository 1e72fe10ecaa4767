/*
 * Tests the board view as a whole: a temporary installation is filled with a few numbers, a real
 * view is built over it, and keys, clicks and commands are sent to it. What comes back is read
 * from the widgets, from the list of dialogs asked for and from the recorded message boxes. The
 * order matters: Make fills the database first, rights are set next, and then MakeView builds the
 * view, which reads both. Later changes to the database go in through m_install, as if another
 * workstation had made them, and a test then checks which action makes the board notice. The
 * parameterised suites run the same steps over tables of venue kinds, commands, rights and window
 * sizes.
 */
#include "BoardFixture.h"

#include <board/LobbixView.h>
#include <common/BillLock.h>

#include <Tablor/FaultInjection.h>
#include <board/TileListCtrl.h>
#include <panels/FormStat.h>

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

using boardtest::kNow;

// Records every dialog the board asks for as "class|handed-in text".
struct DialogRecorder {
    // Registers one handler for each name in AllNames, so in this registry no command is held back
    // for want of a screen. The handlers capture `this` and append to `opened`, so the recorder
    // has to stay at its address for as long as the registry is in use. A dialog asked for without
    // a number is recorded with nothing after the bar, as in "CDlgCfhbzd|".
    DialogRecorder()
    {
        for (const QString& name : BoardDialogs::AllNames())
            dialogs.Register(name, [this, name](const QString& text) { opened << name + QLatin1Char('|') + text; });
    }
    BoardDialogs dialogs;
    QStringList opened;
};

// A venue of each kind with a number in each NumberState, one of them
// reserved, and an occupied one with two bill lines.
class BoardView : public ::testing::Test {
protected:
    // Call it first and wrap it in ASSERT_TRUE: it returns false when the installation cannot be
    // made, and nothing after that would mean much. The fifth argument of AddNumber is not always
    // given, but the fourth is the state: 0 vacant, 1 occupied, 2 under repair, 3 dirty. Many
    // expected values below follow from this set, so adding a number or a type here changes the
    // counts, filter entries and tile positions in several tests.
    bool Make(int venueKind)
    {
        if (!m_install.Make(testsupport::Engine::SQLite, venueKind))
            return false;
        m_kind = venueKind;
        const int standard = m_install.AddType(QStringLiteral("标准间"), venueKind);
        const int suite = m_install.AddType(QStringLiteral("套房"), venueKind);
        m_install.AddNumber(QStringLiteral("101"), standard, venueKind, 0);
        const int occupied = m_install.AddNumber(QStringLiteral("102"), standard, venueKind, 1, QStringLiteral("B1"));
        m_install.Occupy(occupied, QStringLiteral("102"), venueKind, QStringLiteral("B1"), 0,
                         QDateTime(kNow.date(), QTime(9, 0)));
        m_install.AddLine(QStringLiteral("B1"), QStringLiteral("102"), QStringLiteral("房费"), 288, 1,
                          QDateTime(kNow.date(), QTime(9, 0)), 0, 1);
        m_install.AddLine(QStringLiteral("B1"), QStringLiteral("102"), QStringLiteral("茶水"), 20, 2,
                          QDateTime(kNow.date(), QTime(9, 30)), 1, 1);
        m_install.AddNumber(QStringLiteral("103"), standard, venueKind, 2, QString(), QStringLiteral("空调漏水"));
        m_install.AddNumber(QStringLiteral("104"), standard, venueKind, 3);
        const int reserved = m_install.AddNumber(QStringLiteral("201"), suite, venueKind, 0);
        // Counted from the real date and not from kNow, so the end of the reservation lies ahead
        // of the clock on whatever day the test runs. The value is kept because the double-click
        // test builds its expected text from it.
        m_keepUntil = QDateTime(QDate::currentDate().addDays(2), QTime(18, 0));
        m_install.AddReservation(reserved, venueKind, m_keepUntil, QStringLiteral("东方公司"), 2);
        return true;
    }

    // The view receives the recorder before it is shown, and it is given a fixed size so that
    // positions and widths can be compared. A test that needs another registry replaces this one
    // with SetDialogs afterwards.
    std::unique_ptr<CLobbixView> MakeView()
    {
        auto view = std::make_unique<CLobbixView>();
        view->SetDialogs(&m_recorder.dialogs);
        view->resize(1280, 720);
        view->show();
        return view;
    }

    // Looks the tile up by name, since its index changes with the filters and with the numbers
    // added. Gives -1 when no tile on the board has the name; Select hands that on to SelectTile
    // unchecked, so ask for names the board is showing.
    int IndexOf(CLobbixView& view, const QString& name)
    {
        for (int i = 0; i < view.TileList()->GetItemCount(); ++i)
            if (view.TileList()->GetItemData(i)->strbhname == name)
                return i;
        return -1;
    }
    void Select(CLobbixView& view, const QString& name) { view.SelectTile(IndexOf(view, name)); }

    // Logs in an account holding exactly `rights`.
    void LoginWith(std::initializer_list<int> rights)
    {
        // Tests that skip this keep the account the installation starts with. Call it before
        // MakeView, because the buttons' enabled state is checked on the freshly built view.
        g_mainGlobal.m_nzhindex = m_install.AddAccount(QStringLiteral("clerk"), rights);
    }

    // The members outlive the views, which are locals of the test bodies. That is needed because a
    // view keeps working with the registry inside m_recorder until it is destroyed.
    boardtest::BoardInstallation m_install;
    DialogRecorder m_recorder;
    platform::MessageBoxScript m_boxes;
    int m_kind = 0;
    QDateTime m_keepUntil;
};

TEST_F(BoardView, InitialUpdateOfRooms)
{
    ASSERT_TRUE(Make(1));
    QStringList statTexts;
    auto view = MakeView();

    EXPECT_EQ(view->Tabs()->tabText(0), QStringLiteral("状态"));
    EXPECT_EQ(view->Tabs()->tabText(1), QStringLiteral("便签"));
    // The entry for all types plus the two types that Make adds, in the order they were added.
    ASSERT_EQ(view->TypeFilter()->count(), 3);
    EXPECT_EQ(view->TypeFilter()->itemText(0), QStringLiteral("全部类型"));
    EXPECT_EQ(view->TypeFilter()->itemText(2), QStringLiteral("套房"));
    EXPECT_EQ(view->StateFilter()->count(), 4);
    EXPECT_EQ(view->TileList()->GetItemCount(), 5);
    // Five numbers give these counts: 101 is the free standard room, 201 the free suite, and 102,
    // 103 and 104 are one each in use, under repair and dirty. The reservation on 201 does not
    // take it out of the available ones.
    EXPECT_EQ(view->StatText(),
              QStringLiteral("今日来宾：1\r\n可用：\r\n  标准间1;\r\n  套房1;\r\n使用：1;\r\n维修：1;\r\n脏房：1;\r\n"));
    EXPECT_EQ(view->Button(1014)->text(), QStringLiteral("预收押金(F6)"));
    EXPECT_EQ(view->Button(1008)->text(), QStringLiteral("更换房间(F4)"));

    QStringList headers;
    for (int i = 0; i < view->BillList()->columnCount(); ++i)
        headers << view->BillList()->headerItem()->text(i);
    EXPECT_EQ(headers, QStringList({"项目", "价格", "数目", "时间", "房号", "赠送", "账号", "折扣", "特殊要求"}));
    EXPECT_EQ(view->BillList()->columnWidth(8), 200);
    EXPECT_TRUE(view->BoardTimer()->isActive());
    EXPECT_EQ(view->BoardTimer()->interval(), 60000);

    // The two blocks: the suite starts a new block 85 lower.
    EXPECT_EQ(view->TileList()->GetItemPosition(0), QPoint(5, 5));
    // Index 4 is the suite 201, after the four standard rooms. Its x goes back to 5 and its y is 5
    // + 85 = 90.
    EXPECT_EQ(view->TileList()->GetItemPosition(4), QPoint(5, 90));

    // A panel that arrives later gets the counts at once, then every update.
    view->SetStatTextSink([&](const QString& text) { statTexts << text; });
    EXPECT_EQ(statTexts, QStringList({view->StatText()}));
    view->UpdateStatistics();
    EXPECT_EQ(statTexts, QStringList({view->StatText(), view->StatText()}));
}

// Every command button is wide enough for its caption in every venue kind,
// and the row keeps its order without overlaps.
class BoardButtonWidths : public BoardView, public ::testing::WithParamInterface<int> {};

// Captions differ between venue kinds, so a width that suits one kind may cut off another; hence
// the run over several kinds.
TEST_P(BoardButtonWidths, CommandButtonsShowTheirWholeCaption)
{
    ASSERT_TRUE(Make(GetParam()));
    auto view = MakeView();
    int right = 0;
    // The ids stand in their order on the screen from left to right, which is why 1014 comes
    // between 1009 and 1010. A new command button has to be entered at its place in the row.
    for (int id : {1006, 1007, 1008, 1009, 1014, 1010, 1011, 1013}) {
        QPushButton* button = view->Button(id);
        ASSERT_NE(button, nullptr) << id;
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
        // QRect::right() is the last column inside the button, so "greater than" lets two buttons
        // touch but not share a column. As `right` starts at 0, the first button must also keep
        // clear of the left edge.
        EXPECT_GT(button->x(), right) << button->text().toStdString();
        right = button->geometry().right();
    }
    EXPECT_LE(right, view->width());
    // The refresh button is not part of the row, so its width is checked but not its place.
    QPushButton* refresh = view->Button(1012);
    EXPECT_GE(refresh->width(), refresh->sizeHint().width());
}

INSTANTIATE_TEST_SUITE_P(Kinds, BoardButtonWidths, ::testing::Values(1, 2, 6));

// The dialog handler stands in for a check-in screen that changes the database while it is open.
// It turns 101 from vacant to dirty, so the dirty count goes from 1 (just 104) to 2. No timer tick
// or refresh happens in between: the recount has to come from OnCommand itself once the dialog
// returns.
TEST_F(BoardView, TheStatisticsFollowADialogAtOnce)
{
    ASSERT_TRUE(Make(1));
    BoardDialogs dialogs;
    dialogs.Register(QStringLiteral("CDlgKfnewLbdj"), [&](const QString&) {
        m_install.Run(QStringLiteral("update tbl_base_bhsz set nbhzt=3 where strbhname='101'"));
    });
    auto view = MakeView();
    // Replaces the recorder that MakeView installed. The local registry is declared before the
    // view and so is destroyed after it.
    view->SetDialogs(&dialogs);
    EXPECT_TRUE(view->StatText().contains(QStringLiteral("脏房：1;"))) << view->StatText().toStdString();
    view->OnCommand(1006);
    EXPECT_TRUE(view->StatText().contains(QStringLiteral("脏房：2;"))) << view->StatText().toStdString();
}

// The heading of the fifth bill column and the caption of button 1014 depend on the venue kind;
// compare the room values in InitialUpdateOfRooms.
TEST_F(BoardView, NumbersNameTheirColumnAfterTheNumber)
{
    ASSERT_TRUE(Make(3));
    auto view = MakeView();
    EXPECT_EQ(view->BillList()->headerItem()->text(4), QStringLiteral("牌号"));
    EXPECT_EQ(view->Button(1014)->text(), QStringLiteral("重新登记(F6)"));
}

// Changing a filter must leave the five tiles as they are until the board is read again. Both ways
// of refreshing are used, F10 for the state filter and command 1012 for the type filter. The state
// filter goes back to entry 0, all states, before the type is chosen; otherwise both would apply,
// and the vacant 201 would be filtered out.
TEST_F(BoardView, FiltersTakeEffectOnRefreshOnly)
{
    ASSERT_TRUE(Make(1));
    auto view = MakeView();
    view->StateFilter()->setCurrentIndex(2); // 使用
    EXPECT_EQ(view->TileList()->GetItemCount(), 5);
    QTest::keyClick(view->TileList(), Qt::Key_F10);
    ASSERT_EQ(view->TileList()->GetItemCount(), 1);
    EXPECT_EQ(view->TileList()->GetItemData(0)->strbhname, QStringLiteral("102"));

    view->StateFilter()->setCurrentIndex(0);
    view->TypeFilter()->setCurrentIndex(2); // 套房
    view->OnCommand(1012);
    ASSERT_EQ(view->TileList()->GetItemCount(), 1);
    EXPECT_EQ(view->TileList()->GetItemData(0)->strbhname, QStringLiteral("201"));
}

TEST_F(BoardView, ShopStaysEmptyUntilF10)
{
    ASSERT_TRUE(Make(6));
    auto view = MakeView();
    EXPECT_FALSE(view->TypeFilter()->isEnabled());
    EXPECT_FALSE(view->StateFilter()->isEnabled());
    EXPECT_EQ(view->TypeFilter()->count(), 0);
    EXPECT_EQ(view->TileList()->GetItemCount(), 0);
    EXPECT_TRUE(view->StatText().isEmpty());
    // The refresh button is disabled in the shop, yet the F10 key further down still loads the
    // tiles. The key therefore must not be made to depend on the button's enabled state.
    EXPECT_FALSE(view->Button(1012)->isEnabled());

    m_install.App().m_nDbbh = 1;
    // F2 and F6 are left out because they do open screens in the shop, as the end of this test
    // shows.
    for (int key : {Qt::Key_F3, Qt::Key_F4, Qt::Key_F5, Qt::Key_F7, Qt::Key_F8, Qt::Key_F9})
        QTest::keyClick(view->TileList(), Qt::Key(key));
    EXPECT_TRUE(m_recorder.opened.isEmpty()) << m_recorder.opened.join(QLatin1Char(',')).toStdString();

    QTest::keyClick(view->TileList(), Qt::Key_F10);
    EXPECT_EQ(view->TileList()->GetItemCount(), 5);
    EXPECT_TRUE(view->StatText().startsWith(QStringLiteral("今日来宾：1")));

    Select(*view, QStringLiteral("101"));
    QTest::keyClick(view->TileList(), Qt::Key_F2);
    QTest::keyClick(view->TileList(), Qt::Key_F6);
    // Both screens are opened without a number although 101 is selected and m_nDbbh is 1. In a
    // room venue the same state would hand the name to the check-in.
    EXPECT_EQ(m_recorder.opened, QStringList({"CDlgCsLbdj|", "CDlgCfcxdj|"}));
}

// ---- Commands by venue kind ------------------------------------------------------

struct DispatchCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // characters that googletest accepts there: letters, digits and underscores.
    const char* name;
    int venueKind;
    int key;      // a function key, or 0 to send `command`
    int command;
    // Goes into m_nDbbh before the view is built. With 1 a function key that takes a number hands
    // over the selected tile's name; with 0 the dialog still opens, but with an empty text.
    int dbbh;
    bool select;  // select tile "102" first
    const char* opened; // "class|text", or "" for nothing
};

class BoardDispatch : public BoardView, public ::testing::WithParamInterface<DispatchCase> {};

// Sends one key or one command and compares the whole list of opened dialogs, so a second dialog
// or a wrong text fails as well as a missing one.
TEST_P(BoardDispatch, OpensTheDialogWithTheNumber)
{
    const DispatchCase& c = GetParam();
    ASSERT_TRUE(Make(c.venueKind));
    m_install.App().m_nDbbh = c.dbbh;
    auto view = MakeView();
    if (c.select)
        Select(*view, QStringLiteral("102"));
    if (c.key)
        QTest::keyClick(view->TileList(), Qt::Key(c.key));
    else
        view->OnCommand(c.command);
    // An empty `opened` must become an empty list. A list holding one empty string would never
    // equal what the recorder has when nothing was opened.
    const QStringList expected = QString::fromUtf8(c.opened).isEmpty() ? QStringList()
                                                                      : QStringList({QString::fromUtf8(c.opened)});
    EXPECT_EQ(m_recorder.opened, expected);
}

// The rows pin down when the number is handed over. F2 with 102 selected gives
// "CDlgKfnewLbdj|102", and loses the name if either dbbh is 0 or nothing is selected. Merging and
// splitting get no number even with both. The menu commands 32818 to 32820 pass the name with dbbh
// at 0, and 32818 without a selection opens nothing at all. For kind 2, F5 and F6 have no effect.
INSTANTIATE_TEST_SUITE_P(
    Table, BoardDispatch,
    ::testing::Values(
        DispatchCase{"roomCheckInByF2", 1, Qt::Key_F2, 0, 1, true, "CDlgKfnewLbdj|102"},
        DispatchCase{"roomCheckInWithoutDbbh", 1, Qt::Key_F2, 0, 0, true, "CDlgKfnewLbdj|"},
        DispatchCase{"roomCheckInWithoutSelection", 1, Qt::Key_F2, 0, 1, false, "CDlgKfnewLbdj|"},
        DispatchCase{"roomCheckoutByF3", 1, Qt::Key_F3, 0, 1, true, "CDlgKfMulbjz|102"},
        DispatchCase{"roomChangeByF4", 1, Qt::Key_F4, 0, 1, true, "CDlgGhbh|102"},
        DispatchCase{"roomExtendByF5", 1, Qt::Key_F5, 0, 1, true, "CDlgBkxf|102"},
        DispatchCase{"roomDepositByF6", 1, Qt::Key_F6, 0, 1, true, "CDlgKfysyj|102"},
        DispatchCase{"mergeByF7", 1, Qt::Key_F7, 0, 1, true, "CDlgCfhbzd|"},
        DispatchCase{"splitByF8", 1, Qt::Key_F8, 0, 1, true, "CDlgCffczd|"},
        DispatchCase{"roomConsumptionByF9", 1, Qt::Key_F9, 0, 1, true, "CDlgXiaofeidengji|102"},
        DispatchCase{"copyConsumptionMenu", 1, 0, 32831, 1, true, "CDlgXfCopy|102"},
        DispatchCase{"roomStatesMenu", 1, 0, 32796, 0, false, "CDlgKfftgl|"},
        DispatchCase{"extendStayMenuIgnoresDbbh", 1, 0, 32818, 0, true, "CDlgBkxf|102"},
        DispatchCase{"extendStayMenuNeedsASelection", 1, 0, 32818, 1, false, ""},
        DispatchCase{"changeRegistrationMenu", 1, 0, 32819, 0, true, "CDlgKfnewsGhdj|102"},
        DispatchCase{"guestKeyCardMenu", 1, 0, 32820, 0, true, "GuestKeyCard|102"},
        DispatchCase{"numberCheckIn", 3, Qt::Key_F2, 0, 1, true, "CDlgCflbdj|102"},
        DispatchCase{"numberCheckout", 4, Qt::Key_F3, 0, 1, true, "CDlgCflbjz|102"},
        DispatchCase{"numberChangeRegistration", 5, Qt::Key_F5, 0, 1, true, "CDlgCfGhdj|102"},
        DispatchCase{"numberReRegisterHandsNothing", 3, Qt::Key_F6, 0, 1, true, "CDlgCfcxdj|"},
        DispatchCase{"kindTwoF5DoesNothing", 2, Qt::Key_F5, 0, 1, true, ""},
        DispatchCase{"kindTwoF6DoesNothing", 2, Qt::Key_F6, 0, 1, true, ""}),
    [](const ::testing::TestParamInfo<DispatchCase>& info) { return std::string(info.param.name); });

// TranslateKey returns false for a key the board does not take, which leaves it to others. A
// function key with Ctrl or Shift counts as such a key, and so does F11.
TEST_F(BoardView, ModifiedFunctionKeysAreLeftAlone)
{
    ASSERT_TRUE(Make(1));
    auto view = MakeView();
    QTest::keyClick(view->TileList(), Qt::Key_F2, Qt::ControlModifier);
    EXPECT_FALSE(view->TranslateKey(Qt::Key_F2, Qt::ShiftModifier));
    EXPECT_FALSE(view->TranslateKey(Qt::Key_F11));
    EXPECT_TRUE(m_recorder.opened.isEmpty());
}

TEST_F(BoardView, BoardKeysWinOverTheFramesShortcuts)
{
    ASSERT_TRUE(Make(1));
    m_install.App().m_nDbbh = 1;
    QWidget frame;
    int frameF9 = 0;
    auto* action = new QAction(&frame);
    action->setShortcut(QKeySequence(Qt::Key_F9));
    frame.addAction(action);
    QObject::connect(action, &QAction::triggered, [&] { ++frameF9; });
    int frameF11 = 0;
    auto* other = new QAction(&frame);
    other->setShortcut(QKeySequence(Qt::Key_F11));
    frame.addAction(other);
    QObject::connect(other, &QAction::triggered, [&] { ++frameF11; });
    // The frame is the parent and deletes the view, so there is no unique_ptr here. The view is
    // declared after the frame's actions, and MakeView is not used because it builds a view
    // without a parent.
    auto* view = new CLobbixView(&frame);
    view->SetDialogs(&m_recorder.dialogs);
    frame.resize(1280, 720);
    frame.show();
    frame.activateWindow();
    // Qt matches shortcuts of this kind only in the active window. Without the wait, frameF9 could
    // stay at 0 just because the frame was not active yet, and the F11 check would fail.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    Select(*view, QStringLiteral("102"));
    view->TileList()->setFocus();
    QTest::keyClick(view->TileList(), Qt::Key_F9);
    EXPECT_EQ(m_recorder.opened, QStringList({"CDlgXiaofeidengji|102"}));
    EXPECT_EQ(frameF9, 0);
    // Keys that are not the board's still reach the frame.
    QTest::keyClick(view->TileList(), Qt::Key_F11);
    EXPECT_EQ(frameF11, 1);
}

// ---- Rights ------------------------------------------------------------------------

TEST_F(BoardView, WithoutTheCheckoutRightNoPathReachesTheCheckout)
{
    ASSERT_TRUE(Make(1));
    // The full set used in these tests, less right 7, the checkout.
    LoginWith({6, 8, 9, 10, 11, 12, 90});
    auto view = MakeView();
    EXPECT_FALSE(view->Button(1007)->isEnabled());
    EXPECT_FALSE(view->Button(1014)->isEnabled()); // the deposit needs the checkout right too
    Select(*view, QStringLiteral("102"));
    // Four ways are tried on the occupied room: the key, the command, the double-click and the
    // deposit command. A disabled button alone is not enough, since OnCommand can be reached
    // without it. The refusal is silent here, whereas the menu commands in BoardRefusal answer
    // with a message box.
    QTest::keyClick(view->TileList(), Qt::Key_F3);
    view->OnCommand(1007);
    view->OnDblclkTile();
    view->OnCommand(1014);
    EXPECT_TRUE(m_recorder.opened.isEmpty()) << m_recorder.opened.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(m_boxes.Boxes().empty());

    // The check-in is still there.
    Select(*view, QStringLiteral("101"));
    view->OnDblclkTile();
    EXPECT_EQ(m_recorder.opened, QStringList({"CDlgKfnewLbdj|101"}));
}

struct RefusalCase {
    const char* name;
    int command;
    int missingRight;
    const char* text;
};

class BoardRefusal : public BoardView, public ::testing::WithParamInterface<RefusalCase> {};

// Gives the account every right in the list but one, so a refusal can only come from the right
// under test and not from another that happens to be absent.
TEST_P(BoardRefusal, MenuCommandWithoutItsRight)
{
    ASSERT_TRUE(Make(1));
    std::vector<int> rights;
    for (int r : {6, 7, 8, 9, 10, 11, 12, 90})
        if (r != GetParam().missingRight)
            rights.push_back(r);
    // Rights are stored as a string of flags in which right r sits at index r - 1: right 6 sets
    // text[5], and with right 90 missing text[89] stays '0'. The account is inserted by hand
    // because LoginWith takes an initializer_list, which cannot be made from a vector filled at
    // run time.
    QString text(100, QLatin1Char('0'));
    for (int r : rights)
        text[r - 1] = QLatin1Char('1');
    m_install.Run(QStringLiteral("insert into tbl_system_zhm (strdlzh, strdlkl, strName, strqx) values ('c', '', 'c', ?)"),
                  {text});
    g_mainGlobal.m_nzhindex = m_install.LastKey(QStringLiteral("tbl_system_zhm"), QStringLiteral("nzhindex"));
    auto view = MakeView();
    Select(*view, QStringLiteral("102"));
    view->OnCommand(GetParam().command);
    EXPECT_TRUE(m_recorder.opened.isEmpty());
    // Asserts the count before the first box is read, since indexing an empty list would crash the
    // run instead of failing the test.
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, QString::fromUtf8(GetParam().text));
    EXPECT_EQ(m_boxes.Boxes()[0].caption, QStringLiteral("提示"));
}

// Extending a stay and making a guest card both hang on right 6, so they give the same text.
INSTANTIATE_TEST_SUITE_P(Table, BoardRefusal,
                         ::testing::Values(RefusalCase{"roomStates", 32796, 90, "没有房态管理权限"},
                                           RefusalCase{"extendStay", 32818, 6, "没有登记权限"},
                                           RefusalCase{"changeRegistration", 32819, 9, "没有更换登记权限"},
                                           RefusalCase{"guestKeyCard", 32820, 6, "没有登记权限"}),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// ---- Double-click and click ----------------------------------------------------------

TEST_F(BoardView, DoubleClickOnRooms)
{
    ASSERT_TRUE(Make(1));
    auto view = MakeView();

    Select(*view, QStringLiteral("201"));
    view->OnDblclkTile();
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    // The reservation was made with a 2 as its last argument, and the period shown starts 7200
    // seconds, or two hours, before its end: kept until 18:00 means kept from 16:00.
    EXPECT_EQ(m_boxes.Boxes()[0].text,
              QStringLiteral("预定人:李四\r\n协议单位:东方公司\r\n预定时间:2026-04-20 10:00:00\r\n保留开始:%1\r\n保留结束:%2")
                  .arg(m_keepUntil.addSecs(-7200).toString(format), m_keepUntil.toString(format)));
    EXPECT_EQ(m_boxes.Boxes()[0].caption, QStringLiteral("提示"));
    EXPECT_TRUE(m_recorder.opened.isEmpty());

    // The tile's name goes in whatever Dbbh says.
    m_install.App().m_nDbbh = 0;
    Select(*view, QStringLiteral("101"));
    view->OnDblclkTile();
    Select(*view, QStringLiteral("102"));
    view->OnDblclkTile();
    Select(*view, QStringLiteral("104")); // dirty: nothing
    view->OnDblclkTile();
    EXPECT_EQ(m_recorder.opened, QStringList({"CDlgKfnewLbdj|101", "CDlgKfMulbjz|102"}));

    Select(*view, QStringLiteral("103"));
    view->OnDblclkTile();
    ASSERT_EQ(m_boxes.Boxes().size(), 2u);
    // The text is the remark that Make stored with number 103; a number under repair shows it
    // instead of opening a screen.
    EXPECT_EQ(m_boxes.Boxes()[1].text, QStringLiteral("空调漏水"));

    // A number whose row has gone does nothing.
    m_install.Run(QStringLiteral("delete from tbl_base_bhsz where strbhname='101'"));
    // The tile is still on the board because nothing has read the tiles since the delete. The
    // double-click thus has to look the row up again and stop when it finds none; acting on the
    // tile's own data would open a check-in for 101.
    Select(*view, QStringLiteral("101"));
    view->OnDblclkTile();
    EXPECT_EQ(m_recorder.opened.size(), 2);
    EXPECT_EQ(m_boxes.Boxes().size(), 2u);
}

// In this venue kind an occupied number leads to consumption, where a room leads to the checkout.
// A real double-click is sent to the viewport, so the way from the mouse event to the tile is
// covered too, unlike in the tests that call OnDblclkTile.
TEST_F(BoardView, DoubleClickOnAnOccupiedNumberTakesConsumption)
{
    ASSERT_TRUE(Make(3));
    auto view = MakeView();
    view->ArrangeTiles();
    const QRect rect = view->TileList()->GetItemRect(IndexOf(*view, QStringLiteral("102")));
    QTest::mouseDClick(view->TileList()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    EXPECT_EQ(m_recorder.opened, QStringList({"CDlgXiaofeidengji|102"}));
}

TEST_F(BoardView, ClickShowsTheBillLines)
{
    ASSERT_TRUE(Make(1));
    auto view = MakeView();
    // Tiles are put in their places before their rectangles are asked for, because the clicks go
    // to the centre of those rectangles.
    view->ArrangeTiles();
    auto clickOn = [&](const QString& name) {
        const QRect rect = view->TileList()->GetItemRect(IndexOf(*view, name));
        QTest::mouseClick(view->TileList()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    };
    clickOn(QStringLiteral("102"));
    EXPECT_EQ(view->SelectedName(), QStringLiteral("102"));
    ASSERT_EQ(view->BillList()->topLevelItemCount(), 2);
    QStringList second;
    for (int i = 0; i < 9; ++i)
        second << view->BillList()->topLevelItem(1)->text(i);
    // Price, quantity and discount are shown with two decimals, so the 20 and 2 given in Make
    // appear as "20.00" and "2.00". Row 1 is the later of the two lines, entered at 9:30 after the
    // room charge at 9:00.
    EXPECT_EQ(second, QStringList({"茶水", "20.00", "2.00", "2026-05-01 09:30:00", "102", "赠送", "admin", "1.00", ""}));

    // 101 has no bill, so selecting it has to empty the list and not leave the lines of 102
    // standing.
    clickOn(QStringLiteral("101"));
    EXPECT_EQ(view->BillList()->topLevelItemCount(), 0);

    // A click beside the tiles leaves no selection and the list as it was.
    clickOn(QStringLiteral("102"));
    QTest::mouseClick(view->TileList()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(1000, 400));
    EXPECT_EQ(view->TileList()->GetSelectionMark(), -1);
    EXPECT_EQ(view->BillList()->topLevelItemCount(), 2);
}

// ---- Painting ----------------------------------------------------------------------

TEST_F(BoardView, PaintingReadsNothingTheNextReadShowsAnotherWorkstationsChange)
{
    ASSERT_TRUE(Make(1));
    auto view = MakeView();
    view->ArrangeTiles();
    const int index = IndexOf(*view, QStringLiteral("101"));
    const QRect rect = view->TileList()->GetItemRect(index);
    // Renders the viewport at once and takes one pixel 8 to the right of and 20 below the tile's
    // corner, a spot where the fill shows. If the drawing of a tile changes so that text or an
    // icon covers that point, this offset has to move.
    auto fillAt = [&] {
        const QImage image = view->TileList()->viewport()->grab().toImage();
        return image.pixelColor(rect.topLeft() + QPoint(8, 20));
    };
    EXPECT_EQ(fillAt(), QColor(164, 238, 108));
    // Occupied by another workstation: paints show what the board read,
    // without a statement; the next read of the tiles shows it.
    m_install.Run(QStringLiteral("update tbl_base_bhsz set nbhzt=1, strkdh='B1' where strbhname='101'"));
    m_install.AddUsage(view->TileList()->GetItemData(index)->nbhIndex, QStringLiteral("101"), 1, QStringLiteral("B1"),
                       kNow);
    // Resets the statement count. It has to stand after the changes made through m_install and
    // directly before the paint, so that the zero below speaks of the painting alone.
    tablor::testing::ClearFaults();
    EXPECT_EQ(fillAt(), QColor(164, 238, 108));
    EXPECT_EQ(tablor::testing::StatementsRun(), 0);

    // Each of these calls must bring the change to the screen by itself.
    const std::pair<const char*, std::function<void()>> reads[] = {
        {"board timer", [&] { view->OnTimer(); }},
        {"a board command's dialog", [&] { view->RepaintTiles(); }},
        {"refresh", [&] { view->OnRefresh(); }},
    };
    for (const auto& [what, read] : reads) {
        m_install.Run(QStringLiteral("update tbl_base_bhsz set nbhzt=1 where strbhname='101'"));
        read();
        EXPECT_EQ(fillAt(), QColor(235, 135, 135)) << what;
        // Puts the room back to vacant and reads again, so the next entry starts from a board that
        // shows vacant. Without this the second entry would pass on the colour left by the first.
        m_install.Run(QStringLiteral("update tbl_base_bhsz set nbhzt=0 where strbhname='101'"));
        view->RepaintTiles();
        EXPECT_EQ(fillAt(), QColor(164, 238, 108)) << what;
    }
}

// A read of the tiles that fails draws no state on them (never vacant) and
// is told once, however often the timer reads again, until a read succeeds.
TEST_F(BoardView, AFailedReadOfTheTilesShowsNoStateAndIsToldOnceUntilAReadSucceeds)
{
    ASSERT_TRUE(Make(1));
    auto view = MakeView();
    view->ArrangeTiles();
    const QRect rect = view->TileList()->GetItemRect(IndexOf(*view, QStringLiteral("101")));
    const auto fillAt = [&] {
        const QImage image = view->TileList()->viewport()->grab().toImage();
        return image.pixelColor(rect.topLeft() + QPoint(8, 20));
    };
    const QColor vacant(164, 238, 108);
    ASSERT_EQ(fillAt(), vacant);
    // Drops any box shown so far, so that the counts below are those of the failed reads.
    m_boxes.Clear();
    const auto failedRead = [&] {
        // Makes the first statement of the next read fail; the fault is cleared right after so
        // that it cannot reach later statements.
        tablor::testing::FailStatement(1);
        view->RepaintTiles();
        tablor::testing::ClearFaults();
    };
    for (int tick = 0; tick < 3; ++tick) {
        failedRead();
        EXPECT_NE(fillAt(), vacant) << tick;
    }
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    // Only the beginning is compared: the fixed text and a line break. What follows is left open
    // here.
    EXPECT_TRUE(m_boxes.Texts().front().startsWith(lobbix::StatesReadFailedText(QString()) + QLatin1Char('\n')))
        << m_boxes.Texts().front().toStdString();

    // A successful read does two things: the state is drawn again, and the next failure is told
    // anew. So the total goes from one box after three failures to two after the fourth.
    view->OnTimer();
    EXPECT_EQ(fillAt(), vacant);
    failedRead();
    EXPECT_EQ(m_boxes.Texts().size(), 2u);
}

// Guards against a query per tile. The statements of one read are counted with five tiles and
// again with twenty-five, and the two counts must be equal; one extra statement for each added
// room would raise the second by 20.
TEST_F(BoardView, OneReadOfTheTilesWhateverTheirNumber)
{
    ASSERT_TRUE(Make(1));
    auto view = MakeView();
    const auto statementsOfARead = [&] {
        // The first read is not counted, so anything done once after a change does not distort the
        // number. ClearFaults then resets the count for the second read.
        view->RepaintTiles();
        tablor::testing::ClearFaults();
        view->RepaintTiles();
        const int statements = tablor::testing::StatementsRun();
        tablor::testing::ClearFaults();
        return statements;
    };
    const int few = statementsOfARead();
    const int tiles = view->TileList()->GetItemCount();
    const int type = m_install.AddType(QStringLiteral("大床房"), 1);
    // Rooms 300 to 319, each occupied with a bill of its own, so that the data looked up for
    // occupied numbers grows along with the tiles.
    for (int room = 0; room < 20; ++room) {
        const QString name = QStringLiteral("3%1").arg(room, 2, 10, QLatin1Char('0'));
        const QString bill = QStringLiteral("B3%1").arg(room);
        const int number = m_install.AddNumber(name, type, 1, 1, bill);
        m_install.Occupy(number, name, 1, bill, 0, QDateTime(kNow.date(), QTime(9, 0)));
    }
    view->OnRefresh();
    ASSERT_EQ(view->TileList()->GetItemCount(), tiles + 20);
    EXPECT_EQ(statementsOfARead(), few);
}

TEST_F(BoardView, ContextMenuFollowsTheLockSetting)
{
    ASSERT_TRUE(Make(1));
    auto view = MakeView();
    EXPECT_EQ(view->ContextMenuItems().size(), 10u);
    m_install.App().m_nLockKind = 1;
    // The same view gives the longer menu, so the items are put together on each call from the
    // current setting and not kept from the time the view was built.
    EXPECT_EQ(view->ContextMenuItems().size(), 11u);
    EXPECT_EQ(view->ContextMenuItems().back().text, QStringLiteral("宾客制卡"));
}

// ---- Screens that do not exist yet ------------------------------------------------

TEST_F(BoardView, CommandsWhoseScreenDoesNotExistAreDisabledOnButtonsKeysAndMenu)
{
    ASSERT_TRUE(Make(2));
    m_install.App().m_nDbbh = 1;
    QStringList opened;
    BoardDialogs onlyCheckIn;
    onlyCheckIn.Register(QStringLiteral("CDlgCflbdj"), [&](const QString& text) { opened << text; });
    auto view = MakeView();
    view->SetDialogs(&onlyCheckIn);

    EXPECT_TRUE(view->Button(1006)->isEnabled());
    // 1009 and 1014 are missing from the list because this venue kind does not use them whatever
    // screens exist. F5 and F6 are left out of the keys below for the same reason.
    for (int id : {1007, 1008, 1010, 1011, 1013})
        EXPECT_FALSE(view->Button(id)->isEnabled()) << id;
    EXPECT_TRUE(view->Button(1012)->isEnabled()) << "the refresh needs no screen";

    Select(*view, QStringLiteral("102"));
    for (int key : {Qt::Key_F3, Qt::Key_F4, Qt::Key_F7, Qt::Key_F8, Qt::Key_F9})
        QTest::keyClick(view->TileList(), Qt::Key(key));
    view->OnCommand(32831); // 复制消费 from the menu
    view->OnDblclkTile();   // consumption of the occupied number
    EXPECT_TRUE(opened.isEmpty()) << opened.join(QLatin1Char(',')).toStdString();
    // A command without a screen is dropped quietly, with no message box; the reason is given in
    // the button's tip.
    EXPECT_TRUE(m_boxes.Boxes().empty());
    QTest::keyClick(view->TileList(), Qt::Key_F2);
    EXPECT_EQ(opened, QStringList({"102"}));

    for (const BoardMenuItem& item : view->ContextMenuItems())
        EXPECT_EQ(item.enabled, item.command == 1006) << item.text.toStdString();

    EXPECT_EQ(view->Button(1007)->toolTip(), QStringLiteral("此功能尚未提供"));

    // A registry that opens them all enables them again, but for the two
    // the hand-tag venue does not use, as on their buttons.
    view->SetDialogs(&m_recorder.dialogs);
    EXPECT_TRUE(view->Button(1007)->isEnabled());
    EXPECT_TRUE(view->Button(1007)->toolTip().isEmpty());
    for (const BoardMenuItem& item : view->ContextMenuItems())
        EXPECT_EQ(item.enabled, item.command != 1009 && item.command != 1014) << item.text.toStdString();
}

// One button that must be disabled and the tip that explains it. The reasons are of two sorts: the
// venue kind does not use the command, or the account lacks the right.
struct DisabledCase {
    const char* name;
    int venueKind;
    bool clerk; // an account with only the rights 6 and 7; else the administrator
    int button;
    const char* reason;
};

class BoardDisabledReason : public BoardView, public ::testing::WithParamInterface<DisabledCase> {};

TEST_P(BoardDisabledReason, TheButtonAndItsMenuItemAreDisabledAndTheButtonSaysWhy)
{
    const DisabledCase& c = GetParam();
    ASSERT_TRUE(Make(c.venueKind));
    // Rights 6 and 7 still allow the check-in, which the last two checks need enabled, but not the
    // merge.
    if (c.clerk)
        g_mainGlobal.m_nzhindex = m_install.AddAccount(QStringLiteral("clerk"), {6, 7});
    auto view = MakeView();
    QPushButton* button = view->Button(c.button);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), QString::fromUtf8(c.reason));
    for (const BoardMenuItem& item : view->ContextMenuItems())
        if (item.command == c.button) {
            EXPECT_FALSE(item.enabled) << item.text.toStdString();
        }
    // Enabled buttons carry no such tip.
    EXPECT_TRUE(view->Button(1006)->isEnabled());
    EXPECT_TRUE(view->Button(1006)->toolTip().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoardDisabledReason,
    ::testing::Values(DisabledCase{"HandTagsChangeRegistration", 2, false, 1009, "手牌场所不使用此功能"},
                      DisabledCase{"HandTagsReRegister", 2, false, 1014, "手牌场所不使用此功能"},
                      DisabledCase{"ShopConsumption", 6, false, 1013, "超市不使用此功能"},
                      DisabledCase{"MergeWithoutItsRight", 2, true, 1010, "当前用户没有此项权限"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Pay-TV charges that could not be posted ----------------------------------------

TEST_F(BoardView, PendingPayTvChargesShowUnderTheStatistics)
{
    ASSERT_TRUE(Make(1));
    auto view = MakeView();
    const QString statistics = view->StatText();
    QStringList shown;
    view->SetStatTextSink([&](const QString& text) { shown << text; });
    // Setting the sink delivers the current text at once; that delivery is discarded so that the
    // next one can be counted.
    shown.clear();

    view->SetPendingVod(QStringLiteral("点播未入账: 101 电影(旧片) 2026-05-01 09:00:00 7.00\n"
                                       "点播未入账: 105 电影(新片) 2026-05-01 10:00:00 9.00"));
    // The lines come in separated by "\n" and without a final break. They are shown with "\r\n"
    // after each, the last included, to match the statistics above them.
    EXPECT_EQ(view->StatText(), statistics + QStringLiteral("点播未入账: 101 电影(旧片) 2026-05-01 09:00:00 7.00\r\n"
                                                            "点播未入账: 105 电影(新片) 2026-05-01 10:00:00 9.00\r\n"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.last(), view->StatText());

    // Still there after the counts are rebuilt, gone once posted.
    view->UpdateStatistics();
    EXPECT_TRUE(view->StatText().endsWith(QStringLiteral("9.00\r\n")));
    view->SetPendingVod(QString());
    EXPECT_EQ(view->StatText(), statistics);
    EXPECT_EQ(shown.last(), statistics);
}

// ---- The left panel -------------------------------------------------------------------

class BoardLeftPanel : public BoardView, public ::testing::WithParamInterface<QSize> {};

TEST_P(BoardLeftPanel, MessageListAndEntryLineFitInsideTheTab)
{
    ASSERT_TRUE(Make(2));
    auto view = MakeView();
    FormStatSetup setup;
    // The addresses are loopback ones and the listen port 0 asks the system for any free port, so
    // the test does not depend on a particular port being unused. The voice factory returns null,
    // so there is no speech output either.
    setup.endpoint = BroadcastEndpointOf(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), 9);
    setup.endpoint.listenPort = 0;
    setup.voice = []() -> std::unique_ptr<ISpeechVoice> { return nullptr; };
    auto* panel = new CFormStat(view.get(), setup);
    view->SetMessagePanel(panel);
    view->resize(GetParam());
    // A resize reaches nested widgets through the event loop. Measuring without this pause could
    // read the geometry from before the new size.
    QTest::qWait(50);
    QCoreApplication::processEvents();

    const QRect page = view->Tabs()->currentWidget()->rect();
    const auto inPage = [&](QWidget* control) {
        // The control may sit several levels below the page, so its own coordinates say nothing
        // about the page. mapTo brings them into the page's system, and contains() then asks for
        // the whole rectangle to be inside, not just a part.
        const QRect rect(control->mapTo(view->Tabs()->currentWidget(), QPoint(0, 0)), control->size());
        return page.contains(rect);
    };
    EXPECT_TRUE(inPage(panel->MessageList())) << "list outside the tab page";
    EXPECT_TRUE(inPage(panel->SendEdit())) << "entry line outside the tab page";
    EXPECT_GE(panel->MessageList()->height(), 40);
    EXPECT_GE(panel->SendEdit()->height(), panel->SendEdit()->minimumSizeHint().height());
    EXPECT_TRUE(view->rect().contains(view->Tabs()->geometry()));
}

INSTANTIATE_TEST_SUITE_P(Sizes, BoardLeftPanel,
                         ::testing::Values(QSize(1024, 600), QSize(1280, 720), QSize(1920, 1000)),
                         [](const auto& info) {
                             // Gives names such as "1024x600", which tell the failing size at a
                             // glance and hold no character googletest rejects.
                             return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

} // namespace
