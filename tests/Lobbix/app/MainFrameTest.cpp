// The main frame on a temporary sample installation: menus pruned by venue
// kind and enabled by rights and by the dialogs that exist, the commands'
// hand-over to the dialog seam, the status bar, the progress bar and the
// timer's clock and once-a-day automatic night audit.

#include <Installation.h>
#include <TestSupport.h>

#include <common/AppContext.h>
#include <common/FrameDialogs.h>
#include <common/LobbixApp.h>
#include <app/MainFrm.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/ServerClock.h>
#include <Varnik/Global.h>

#include <platform/DateTime.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/Profile.h>

#include <QAction>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

using testsupport::Engine;

// Every command of the frame: menu items, then the accelerator-only ones.
const std::vector<int> kMenuCommands = {32794, 57665, 32793, 32786, 32771, 32796, 32797, 32799, 32801, 32802, 32803,
                                        32808, 32811, 32813, 32816, 32830, 32789, 32809, 32810, 32785, 32790, 32814,
                                        32821, 32822, 32823, 32824, 32778, 32781, 32791, 32795, 32798, 32806, 32807,
                                        32825, 32826, 32827, 32828, 32815, 32800, 32817, 32829, 57664};
// Kept apart from kMenuCommands because MenuCaptions must not find these in a menu.
// EnabledCommands also calls isEnabled on them without a null check, so the frame has to create
// their actions whatever it prunes.
const std::vector<int> kAcceleratorCommands = {32774, 32772, 32773, 32776};

// One dialog opened through the seam.
struct OpenedDialog {
    QString name;
    QWidget* parent = nullptr;
    bool modeless = false;
    // A copy taken before onOpen runs, so it keeps what the frame passed in and not what the test
    // wrote back.
    std::vector<int> values;
};

// A seam with every dialog registered: each call is recorded, answered with
// `result`, and may change the values the frame reads back.
class RecordingDialogs {
public:
    RecordingDialogs()
    {
        for (const QString& name : FrameDialogs::AllNames())
            Register(name);
    }
    // The opener captures this, so the object must stay at its address for as long as a frame uses
    // its dialogs.
    void Register(const QString& name)
    {
        dialogs.Register(name, [this, name](FrameDialogCall& call) {
            // Recording comes before onOpen on purpose: a callback that overwrites call.values
            // must not alter the recorded input. If the frame passes {0, 30} and the callback
            // writes {1, 45}, the record still shows {0, 30}.
            opened.push_back({name, call.parent, call.modeless, call.values});
            if (onOpen)
                onOpen(name, call);
            // Read at the time of the call, so a test can change the answer between two commands
            // without registering the dialogs again.
            return result;
        });
    }
    int Count(const QString& name) const
    {
        int count = 0;
        for (const OpenedDialog& dialog : opened)
            count += dialog.name == name ? 1 : 0;
        return count;
    }

    FrameDialogs dialogs;
    std::vector<OpenedDialog> opened;
    // Cancel is the default answer, so a test that expects a dialog's values to be taken over has
    // to set IDOK first.
    int result = IDCANCEL;
    // Runs while the frame's command is still waiting for the dialog to return, which lets a test
    // look at state that exists just during that time or write values for the frame to read back.
    std::function<void(const QString&, FrameDialogCall&)> onOpen;
};

// A sample installation of one venue kind, opened on both contexts, its
// settings read into a current application object, the administrator
// logged in.
class FrameInstallation {
public:
    // A failure here does not throw; it leaves m_ready false and returns. Tests therefore assert
    // Ready() before they touch the application, the databases or a frame.
    explicit FrameInstallation(int venueKind)
        : m_installation(std::make_unique<testsupport::TemporaryInstallation>(
              testsupport::InstallationSetup{Engine::SQLite, venueKind, true}))
    {
        if (!m_installation->Available())
            return;
        m_app.InitAppDir();
        m_app.ReadInstallSettings();
        m_app.ReadSettings();
        // The frame takes no application argument, so the current application has to be set before
        // MakeFrame builds one.
        SetCurrentLobbixApp(&m_app);
        // InitGlobal reports success as 1. The member database is not tried when the main one has
        // already failed.
        if (g_mainGlobal.InitGlobal(m_installation->MainConnectionString()) != 1
            || g_memberGlobal.InitGlobal(m_installation->MemberConnectionString()) != 1) {
            ADD_FAILURE() << "cannot open the databases";
            return;
        }
        m_app.m_pMainDatabase = g_mainGlobal.GetConnection();
        // The application's server date is taken through the member connection, so that connection
        // must be open before anything asks for the time.
        m_app.m_serverDate = [](QDateTime& moment) { g_memberGlobal.GetServerDate(moment); };
        // Account 1 is the administrator of the sample data. Tests for restricted accounts replace
        // this number before they build the frame, and they expect the number of an added account
        // to be above 1.
        g_mainGlobal.m_nzhindex = 1;
        m_ready = true;
    }

    // Runs for an installation that never became ready too, because the constructor returns early
    // instead of throwing.
    ~FrameInstallation()
    {
        // The frame goes first, while the application pointer and both connections still exist.
        // Left to the member destructors it would be destroyed after this body, when they are
        // already gone.
        m_frame.reset();
        SetCurrentLobbixApp(nullptr);
        g_mainGlobal.m_nzhindex = 0;
        g_mainGlobal.GetConnection()->Close();
        g_memberGlobal.GetConnection()->Close();
        // The server clock is set through free functions and so outlives this object. Without the
        // release, a time fixed by the night audit tests would carry over into later tests.
        tablor::ReleaseServerClock();
    }

    bool Ready() const { return m_ready; }
    CLobbixApp& App() { return m_app; }
    QString SettingsPath() const { return m_installation->SettingsPath(); }

    // Builds the frame on the recording seam; its own timer is stopped so
    // only the test ticks it.
    CMainFrame& MakeFrame()
    {
        // Tests set the lock kind, the settings and the account before this call, since menus and
        // panes are built from them. A second call replaces the first frame, and references to
        // that one become invalid.
        m_frame = std::make_unique<CMainFrame>();
        m_frame->FrameTimer()->stop();
        m_frame->SetDialogs(&m_recording.dialogs);
        return *m_frame;
    }
    // Valid after MakeFrame; before that the pointer is null and must not be dereferenced.
    CMainFrame& Frame() { return *m_frame; }
    RecordingDialogs& Recording() { return m_recording; }

    // A second account with the rights text `strqx`; returns its number.
    int AddAccount(const QString& login, const QString& strqx)
    {
        CADORecordset rs(g_mainGlobal.GetConnection());
        // EXPECT is used because the fatal ASSERT macros return without a value and cannot stand
        // in a function that returns int. A failed insert is therefore reported here, and the
        // lookup below then yields 0.
        EXPECT_EQ(rs.Open(QStringLiteral("insert into tbl_system_zhm (strdlzh,strdlkl,strName,strqx) values (?,?,?,?)"),
                          {login, CGlobal::AccountPasswordHash(QStringLiteral("pw")), login, strqx}),
                  1);
        // The number is assigned by the database, so it is read back by login name. No row gives
        // 0, which the callers' check for a number above 1 catches.
        CADORecordset find(g_mainGlobal.GetConnection());
        if (!find.Open(QStringLiteral("select nzhindex from tbl_system_zhm where strdlzh=?"), {login}) || find.IsEOF())
            return 0;
        return find.FieldInt(0);
    }

private:
    // Declared first, so it is constructed before the other members and destroyed after them; the
    // script is in place while databases and frame come and go.
    platform::MessageBoxScript m_boxes;
    std::unique_ptr<testsupport::TemporaryInstallation> m_installation;
    CLobbixApp m_app;
    RecordingDialogs m_recording;
    // Declared after m_recording because the frame holds a pointer to its dialogs and must not
    // outlive them.
    std::unique_ptr<CMainFrame> m_frame;
    bool m_ready = false;
};

// A rights text granting exactly `rights` (right n is character n).
QString RightsText(const std::set<int>& rights, int length = 92)
{
    // Starts with no right granted and then sets single characters. Right n sits at index n - 1,
    // so RightsText({1, 3}, 4) gives "1010".
    QString text(length, QLatin1Char('0'));
    for (int right : rights) {
        // Rights outside 1 to length are skipped, which keeps the index inside the text.
        if (right >= 1 && right <= length)
            text[right - 1] = QLatin1Char('1');
    }
    return text;
}

// The upper end 92 matches the default length of RightsText, so the two together make a text with
// a single '0': AllRightsBut(87) leaves index 86 unset. A number outside 1 to 92 removes nothing.
std::set<int> AllRightsBut(int missing)
{
    std::set<int> rights;
    for (int right = 1; right <= 92; ++right) {
        if (right != missing)
            rights.insert(right);
    }
    return rights;
}

// Collects the state of the actions themselves, which the rights test also compares with the
// frame's own IsCommandEnabled.
std::set<int> EnabledCommands(const CMainFrame& frame)
{
    std::set<int> enabled;
    for (int command : kMenuCommands) {
        // A command pruned for the venue kind has no action, so null counts as not enabled.
        if (QAction* action = frame.Action(command); action && action->isEnabled())
            enabled.insert(command);
    }
    for (int command : kAcceleratorCommands) {
        if (frame.Action(command)->isEnabled())
            enabled.insert(command);
    }
    return enabled;
}

// Walks the menu bar in display order and expects each top-level entry to carry a menu. Whatever
// action sits in a menu is counted, so an unexpected separator would show up in the size checks.
QStringList MenuCaptions(const CMainFrame& frame)
{
    QStringList captions;
    for (QAction* top : frame.menuBar()->actions()) {
        for (QAction* item : top->menu()->actions())
            captions << top->text() + QStringLiteral(" > ") + item->text();
    }
    return captions;
}

} // namespace

// ---- Menus by venue kind -------------------------------------------------

struct VenueCase {
    const char* name;
    int venueKind;
    // Written over the value read from the settings, before the frame is built.
    int lockKind;
    std::set<int> removed;   // items the kind does without
    std::set<int> disabled;  // for the administrator with every dialog built
    QString printReport;     // the dialog of 查询 > 打印报表
};

// GoogleTest finds this overload through the namespace of the argument type and prints the case
// name in failure messages instead of the raw bytes of the struct.
void PrintTo(const VenueCase& c, std::ostream* out)
{
    *out << c.name;
}

class MainFrameVenueTest : public ::testing::TestWithParam<VenueCase> {};

// Sorts the menu commands into removed (no action) and disabled (action present but grey). With
// the administrator logged in and the dialogs registered, what is disabled here comes from the
// venue kind and not from a right or an absent dialog.
TEST_P(MainFrameVenueTest, PrunesAndEnablesTheMenuForTheVenueKind)
{
    const VenueCase& c = GetParam();
    FrameInstallation inst(c.venueKind);
    ASSERT_TRUE(inst.Ready());
    // Confirms that the kind written into the installation came back through the settings, before
    // the results are blamed on the menu code.
    ASSERT_EQ(inst.App().m_nVenueKind, c.venueKind);
    inst.App().m_nLockKind = c.lockKind;
    CMainFrame& frame = inst.MakeFrame();

    std::set<int> removed;
    std::set<int> disabled;
    for (int command : kMenuCommands) {
        QAction* action = frame.Action(command);
        if (!action)
            removed.insert(command);
        else if (!action->isEnabled())
            disabled.insert(command);
    }
    EXPECT_EQ(removed, c.removed);
    EXPECT_EQ(disabled, c.disabled);
    EXPECT_EQ(frame.CommandDialog(32798), c.printReport);
    // Removed items are gone from the menus themselves, not only hidden.
    EXPECT_EQ(MenuCaptions(frame).size(), static_cast<qsizetype>(kMenuCommands.size() - c.removed.size()));
}

// Shared by venue kinds 3 and 5. Kinds 2 and 4 keep these seven items in the menu but disable
// three of them: 32795, 32799 and 32811.
const std::set<int> kNumberKindRemovals = {32795, 32799, 32808, 32806, 32807, 32811, 32817};

// In guest-room venues 32817 survives with lock kind 2 alone, so kinds 0, 1 and 3 each leave 41 of
// the 42 menu items. Venue kinds 3 and 5 lose seven items and keep 35.
INSTANTIATE_TEST_SUITE_P(
    MainFrameKinds, MainFrameVenueTest,
    ::testing::Values(
        VenueCase{"GuestRoomsWithoutLock", 1, 0, {32817}, {32771, 32799}, QStringLiteral("CDlgKfcxPrintReport")},
        VenueCase{"GuestRoomsLockKind1", 1, 1, {32817}, {32771, 32799}, QStringLiteral("CDlgKfcxPrintReport")},
        VenueCase{"GuestRoomsLockKind2", 1, 2, {}, {32771, 32799}, QStringLiteral("CDlgKfcxPrintReport")},
        VenueCase{"GuestRoomsLockKind3", 1, 3, {32817}, {32771, 32799}, QStringLiteral("CDlgKfcxPrintReport")},
        // The night audit posts room rent: guest rooms only.
        VenueCase{"NumbersKind2", 2, 0, {}, {32795, 32799, 32811}, QStringLiteral("CDlgCxPrintReport")},
        VenueCase{"NumbersKind3", 3, 0, kNumberKindRemovals, {}, QStringLiteral("CDlgCxPrintReport")},
        VenueCase{"NumbersKind4", 4, 0, {}, {32795, 32799, 32811}, QStringLiteral("CDlgCxPrintReport")},
        VenueCase{"NumbersKind5", 5, 0, kNumberKindRemovals, {}, QStringLiteral("CDlgCxPrintReport")},
        VenueCase{"Shop", 6, 0, {}, {32786, 32771, 32795, 32799, 32811}, QStringLiteral("CDlgCxPrintReport")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MainFrameMenuTest, CaptionsAndIdsFollowTheResourceOrder)
{
    // Venue kind 2 removes no item, so a caption's position equals its command's position in
    // kMenuCommands. Position 40, for instance, is command 32829.
    FrameInstallation inst(2);
    ASSERT_TRUE(inst.Ready());
    CMainFrame& frame = inst.MakeFrame();

    const QStringList captions = MenuCaptions(frame);
    ASSERT_EQ(captions.size(), static_cast<qsizetype>(kMenuCommands.size()));
    EXPECT_EQ(captions.front(), QStringLiteral("文件(&F) > 更换口令"));
    EXPECT_EQ(captions[1], QStringLiteral("文件(&F) > 退出(&X)"));
    EXPECT_EQ(captions[15], QStringLiteral("操作 > 房费押金"));
    EXPECT_EQ(captions[17], QStringLiteral("会员管理 > 会员管理"));
    EXPECT_EQ(captions[31], QStringLiteral("查询 > 客人查询"));
    EXPECT_EQ(captions[40], QStringLiteral("系统维护 > 预订设置"));
    EXPECT_EQ(captions.back(), QStringLiteral("帮助(&H) > 关于Vq5系统(&A)..."));

    // Runs on across the menus instead of restarting at each one. The size assertion above keeps
    // it within kMenuCommands.
    int index = 0;
    for (QAction* top : frame.menuBar()->actions()) {
        for (QAction* item : top->menu()->actions()) {
            const int command = kMenuCommands[static_cast<size_t>(index++)];
            // The command number is stored twice on an action, as its object name and as its data,
            // and both must agree.
            EXPECT_EQ(item->objectName(), QString::number(command));
            EXPECT_EQ(item->data().toInt(), command);
        }
    }
}

TEST(MainFrameMenuTest, AcceleratorsReachTheirCommands)
{
    FrameInstallation inst(2);
    ASSERT_TRUE(inst.Ready());
    CMainFrame& frame = inst.MakeFrame();

    // 32809 and 32810 are ordinary menu items that also have a function key; the first four are
    // reached by key alone.
    const std::vector<std::pair<int, QKeySequence>> keys = {
        {32774, QKeySequence(Qt::CTRL | Qt::Key_1)}, {32772, QKeySequence(Qt::CTRL | Qt::Key_2)},
        {32773, QKeySequence(Qt::CTRL | Qt::Key_3)}, {32776, QKeySequence(Qt::CTRL | Qt::Key_4)},
        {32809, QKeySequence(Qt::Key_F9)},           {32810, QKeySequence(Qt::Key_F10)},
    };
    for (const auto& [command, key] : keys) {
        ASSERT_NE(frame.Action(command), nullptr) << command;
        EXPECT_EQ(frame.Action(command)->shortcut(), key) << command;
    }
    // The four query keys carry commands that no menu shows.
    for (int command : kAcceleratorCommands)
        EXPECT_TRUE(frame.actions().contains(frame.Action(command))) << command;

    const std::vector<std::pair<int, QString>> targets = {
        {32774, QStringLiteral("CDlgBxcx")},
        {32772, QStringLiteral("CDlgJscx")},
        {32773, QStringLiteral("CDlgSpwzcx")},
        {32776, QStringLiteral("CDlgGKbzcx")},
    };
    for (const auto& [command, dialog] : targets) {
        // Triggers the action instead of calling OnCommand, so the connection from action to
        // command is covered as well. The recording seam answers at once and the loop is not
        // blocked.
        frame.Action(command)->trigger();
        ASSERT_FALSE(inst.Recording().opened.empty());
        EXPECT_EQ(inst.Recording().opened.back().name, dialog);
    }
}

// ---- Rights --------------------------------------------------------------

struct RightsCase {
    const char* name;
    QString strqx;
    std::set<int> enabled; // everything else is disabled (guest-room venue, lock kind 2)
};

void PrintTo(const RightsCase& c, std::ostream* out)
{
    *out << c.name;
}

// Commands that no right gates.
const std::set<int> kUngated = {32794, 57665, 32816, 32798, 57664, 32774, 32772, 32773, 32776};

// Takes the set by value and returns it joined with kUngated, so a rights case lists just the
// commands its rights add.
std::set<int> Ungated(std::set<int> more)
{
    more.insert(kUngated.begin(), kUngated.end());
    return more;
}

class MainFrameRightsTest : public ::testing::TestWithParam<RightsCase> {};

TEST_P(MainFrameRightsTest, EnablesEachItemByItsRight)
{
    const RightsCase& c = GetParam();
    FrameInstallation inst(1);
    ASSERT_TRUE(inst.Ready());
    // Lock kind 2 keeps 32817 in the menu; with another kind the item would be missing and its
    // right could not be checked.
    inst.App().m_nLockKind = 2;
    const int account = inst.AddAccount(QStringLiteral("clerk"), c.strqx);
    ASSERT_GT(account, 1);
    // The account has to be switched before the frame is built, otherwise the menu would first be
    // computed for the administrator.
    g_mainGlobal.m_nzhindex = account;
    CMainFrame& frame = inst.MakeFrame();

    EXPECT_EQ(EnabledCommands(frame), c.enabled);
    // IsCommandEnabled is a separate query and has to give the same answer as the action's own
    // state for a command that is present.
    for (int command : kMenuCommands) {
        if (frame.Action(command)) {
            EXPECT_EQ(frame.IsCommandEnabled(command), c.enabled.count(command) == 1) << command;
        }
    }
}

// The cases check each other: without right 87 the items 32813 and 32830 are off, and with right
// 87 alone they are the two gated items that are on. The short text holds 13 characters, so it
// ends before right 17, the lowest one granted in the other partial cases. 32771 and 32799 appear
// in none of the sets because a guest-room venue disables them whatever the rights.
INSTANTIATE_TEST_SUITE_P(
    MainFrameAccounts, MainFrameRightsTest,
    ::testing::Values(
        RightsCase{"NoRights", RightsText({}), Ungated({})},
        // A rights text too short to hold a right does not grant it.
        RightsCase{"ShortRightsText", QStringLiteral("1111111111111"), Ungated({})},
        RightsCase{"WithoutDepositManagement", RightsText(AllRightsBut(87)),
                   Ungated({32793, 32786, 32796, 32797, 32801, 32802, 32803, 32808, 32811, 32789, 32809, 32810, 32785,
                            32790, 32814, 32821, 32822, 32823, 32824, 32778, 32781, 32791, 32795, 32806, 32807, 32825,
                            32826, 32827, 32828, 32815, 32800, 32817, 32829})},
        RightsCase{"MemberRightsOnly", RightsText({17, 18, 19, 20, 21}),
                   Ungated({32789, 32809, 32810, 32785, 32790, 32821, 32822, 32823, 32824})},
        RightsCase{"QueriesOnly", RightsText({22, 23, 24, 25, 82, 83}),
                   Ungated({32778, 32781, 32791, 32795, 32806, 32807, 32825, 32826, 32827, 32828})},
        RightsCase{"SystemMaintenance", RightsText({26, 56}), Ungated({32815, 32800, 32817, 32829})},
        RightsCase{"DepositOnly", RightsText({87}), Ungated({32813, 32830})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MainFrameSeamTest, OnlyBuiltDialogsAreEnabledWithTheStandardSeam)
{
    FrameInstallation inst(1);
    ASSERT_TRUE(inst.Ready());
    CMainFrame& frame = inst.MakeFrame();
    // A null seam makes the frame fall back to the standard one, so the recording dialogs no
    // longer make each item look built.
    frame.SetDialogs(nullptr);

    // 其它消费, 技师管理, 出品管理, 宾客预定, 协议单位, 预订设置, the guest-room screens
    // (check-in side: night audit, cleaning; checkout side: room states,
    // room deposits, room-status analysis and the room report hub) and the
    // member screens have their screens; 套餐管理 stays disabled by its own
    // rule, and the lock-number screen's item is there only with lock kind 2.
    EXPECT_EQ(EnabledCommands(frame),
              (std::set<int>{32794, 57665, 32815, 57664, 32800, 32816, 32786, 32802, 32803, 32793, 32808, 32829,
                             32801, 32811, 32796, 32830, 32795, 32798,
                             // settled bills, deposits and the front-desk queries
                             32797, 32813, 32778, 32781, 32806, 32807,
                             // members
                             32789, 32809, 32810, 32785, 32790, 32814, 32821, 32822, 32823, 32824, 32791, 32825,
                             32826, 32827, 32828,
                             // the query keys Ctrl+1 to Ctrl+4
                             32774, 32772, 32773, 32776}));
}

TEST(MainFrameSeamTest, AMenuAboutToShowRecomputesItsItems)
{
    FrameInstallation inst(1);
    ASSERT_TRUE(inst.Ready());
    CMainFrame& frame = inst.MakeFrame();
    // An empty seam: no opener is registered, so 32797 turns disabled as soon as the frame is
    // given it.
    FrameDialogs dialogs;
    frame.SetDialogs(&dialogs);
    ASSERT_FALSE(frame.Action(32797)->isEnabled());

    // The screen is built later: registering its opener enables the item
    // the next time a menu opens.
    dialogs.Register(QStringLiteral("CDlgFdd"), [](FrameDialogCall&) { return IDOK; });
    QMenu* operations = frame.menuBar()->actions()[1]->menu();
    // Emitting the signal runs the recomputation without showing a window. Registering the opener
    // by itself does not notify the frame.
    emit operations->aboutToShow();
    EXPECT_TRUE(frame.Action(32797)->isEnabled());
}

// A disabled item says why when the mouse rests on it, as the board's
// buttons do; an enabled one shows no tip.
struct ReasonCase {
    const char* name;
    int venueKind;
    int missingRight; // 0: every right
    // Left empty for the case in which the item is enabled and no tip may appear.
    QString reason;
};

void PrintTo(const ReasonCase& c, std::ostream* out)
{
    *out << c.name;
}

class MainFrameReasonTest : public ::testing::TestWithParam<ReasonCase> {};

// Checks the same reason in two places, the tool tip and the status tip. The tip is requested the
// way Qt does it, with a help event sent to the menu, so the menu's own event handling is
// exercised.
TEST_P(MainFrameReasonTest, TheNightAuditItemSaysWhyItIsDisabled)
{
    const ReasonCase& c = GetParam();
    FrameInstallation inst(c.venueKind);
    ASSERT_TRUE(inst.Ready());
    // With 0 the administrator stays logged in. Otherwise a clerk holding the other 91 rights
    // takes over, so the missing one is the sole cause of the disabled item.
    if (c.missingRight != 0)
        g_mainGlobal.m_nzhindex = inst.AddAccount(QStringLiteral("clerk"), RightsText(AllRightsBut(c.missingRight)));
    CMainFrame& frame = inst.MakeFrame();
    // The standard seam has the night audit dialog, so an absent screen cannot be the reason here.
    frame.SetDialogs(nullptr);
    QAction* audit = frame.Action(32811);
    ASSERT_TRUE(audit);
    EXPECT_EQ(audit->isEnabled(), c.reason.isEmpty());

    QMenu* operations = frame.menuBar()->actions()[1]->menu();
    // popup returns at once, unlike exec. The menu has to be on screen before the item's geometry
    // is read and the tip is shown.
    operations->popup(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(operations));
    const QPoint at = operations->actionGeometry(audit).center();
    // Takes the position twice, relative to the menu and in screen coordinates; the menu needs the
    // first to tell which item lies under the mouse.
    QHelpEvent hover(QEvent::ToolTip, at, operations->mapToGlobal(at));
    QCoreApplication::sendEvent(operations, &hover);
    // No visible tip is turned into an empty text, so one comparison serves both the disabled
    // cases and the enabled one.
    EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), c.reason);
    EXPECT_EQ(audit->statusTip(), c.reason);
    // Tool tips belong to the application and not to this frame, so the tip is dismissed here to
    // keep it out of the next case.
    QToolTip::hideText();
    operations->close();
}

INSTANTIATE_TEST_SUITE_P(
    MainFrameVenues, MainFrameReasonTest,
    ::testing::Values(ReasonCase{"HandTags", 2, 0, QStringLiteral("夜间审核过的是客房的房租，本场所没有客房")},
                      ReasonCase{"NumberMode4", 4, 0, QStringLiteral("夜间审核过的是客房的房租，本场所没有客房")},
                      ReasonCase{"Shop", 6, 0, QStringLiteral("夜间审核过的是客房的房租，本场所没有客房")},
                      ReasonCase{"GuestRoomsWithoutTheRight", 1, 86, QStringLiteral("当前用户没有此项权限")},
                      ReasonCase{"GuestRooms", 1, 0, QString()}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Commands ------------------------------------------------------------

TEST(MainFrameCommandTest, DisabledCommandsOpenNothing)
{
    FrameInstallation inst(1);
    ASSERT_TRUE(inst.Ready());
    const int account = inst.AddAccount(QStringLiteral("clerk"), RightsText({}));
    g_mainGlobal.m_nzhindex = account;
    CMainFrame& frame = inst.MakeFrame();

    // OnCommand is called directly, past the grey menu item, so the frame itself has to refuse.
    // 32813, 32830 and 32809 fail for want of a right, while 32771 and 32799 are disabled by the
    // guest-room venue in any case.
    for (int command : {32813, 32830, 32799, 32771, 32809})
        frame.OnCommand(command);
    EXPECT_TRUE(inst.Recording().opened.empty());
}

TEST(MainFrameCommandTest, GuestQueryModesAndTheReminderFlag)
{
    FrameInstallation inst(1);
    ASSERT_TRUE(inst.Ready());
    CMainFrame& frame = inst.MakeFrame();
    RecordingDialogs& recording = inst.Recording();
    bool flagWhileOpen = false;
    // The reminder flag is raised just while its dialog is open, so it has to be sampled from
    // inside the call; afterwards it is already cleared again.
    recording.onOpen = [&](const QString& name, FrameDialogCall&) {
        if (name == QLatin1String("CDlgSjtx"))
            flagWhileOpen = inst.App().m_bReminderDlgOpen;
    };

    frame.OnCommand(32806);
    frame.OnCommand(32807);
    frame.OnCommand(32816);

    ASSERT_EQ(recording.opened.size(), 3u);
    EXPECT_EQ(recording.opened[0].name, QStringLiteral("CDlgCxZdkr"));
    // 32806 and 32807 share one dialog and differ in the mode passed as the first value, 0 or 1.
    EXPECT_EQ(recording.opened[0].values, std::vector<int>{0});
    EXPECT_EQ(recording.opened[1].values, std::vector<int>{1});
    EXPECT_EQ(recording.opened[2].name, QStringLiteral("CDlgSjtx"));
    EXPECT_TRUE(flagWhileOpen);
    EXPECT_FALSE(inst.App().m_bReminderDlgOpen);
}

struct ReservationCase {
    const char* name;
    int venueKind;
    // The setting that chooses the reservation dialog: 0 opens CDlgBkyd and 1 opens CDlgYdTxyd. A
    // guest-room venue opens CDlgBkyd even with 1.
    int ydlb;
    QString dialog;
};

void PrintTo(const ReservationCase& c, std::ostream* out)
{
    *out << c.name;
}

class MainFrameReservationTest : public ::testing::TestWithParam<ReservationCase> {};

TEST_P(MainFrameReservationTest, OpensTheListOrThePlanner)
{
    const ReservationCase& c = GetParam();
    FrameInstallation inst(c.venueKind);
    ASSERT_TRUE(inst.Ready());
    inst.App().m_nYdlb = c.ydlb;
    CMainFrame& frame = inst.MakeFrame();

    frame.OnCommand(32793);
    ASSERT_EQ(inst.Recording().opened.size(), 1u);
    EXPECT_EQ(inst.Recording().opened[0].name, c.dialog);
}

INSTANTIATE_TEST_SUITE_P(
    MainFrameSettings, MainFrameReservationTest,
    ::testing::Values(ReservationCase{"ListChosen", 2, 0, QStringLiteral("CDlgBkyd")},
                      ReservationCase{"PlannerChosen", 2, 1, QStringLiteral("CDlgYdTxyd")},
                      ReservationCase{"GuestRoomsAlwaysList", 1, 1, QStringLiteral("CDlgBkyd")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MainFrameCommandTest, ReservationSettingsAreStoredOnlyAfterOk)
{
    FrameInstallation inst(2);
    ASSERT_TRUE(inst.Ready());
    inst.App().m_nYdlb = 0;
    inst.App().m_nYdsc = 30;
    CMainFrame& frame = inst.MakeFrame();
    RecordingDialogs& recording = inst.Recording();
    // Writes new values whatever the answer will be, so the cancelled run proves that the frame
    // drops them and not merely that nothing changed.
    recording.onOpen = [](const QString&, FrameDialogCall& call) { call.values = {1, 45}; };

    recording.result = IDCANCEL;
    frame.OnCommand(32829);
    ASSERT_EQ(recording.opened.size(), 1u);
    // The dialog starts from the current settings, in the order m_nYdlb, m_nYdsc; the same order
    // applies to the values read back.
    EXPECT_EQ(recording.opened[0].values, (std::vector<int>{0, 30}));
    EXPECT_EQ(inst.App().m_nYdlb, 0);
    EXPECT_EQ(inst.App().m_nYdsc, 30);

    recording.result = IDOK;
    frame.OnCommand(32829);
    EXPECT_EQ(inst.App().m_nYdlb, 1);
    EXPECT_EQ(inst.App().m_nYdsc, 45);
    // Reads the file itself, since the setting has to survive a restart. The default is an empty
    // text, so a key that was never written fails the comparison.
    EXPECT_EQ(GetPrivateProfileString(QStringLiteral("Systemset"), QStringLiteral("YDlb"), QString(), inst.SettingsPath()),
              QStringLiteral("1"));
    EXPECT_EQ(GetPrivateProfileString(QStringLiteral("Systemset"), QStringLiteral("YDsc"), QString(), inst.SettingsPath()),
              QStringLiteral("45"));
}

TEST(MainFrameCommandTest, CheckoutRoundingIsStoredOnlyAfterOk)
{
    FrameInstallation inst(2);
    ASSERT_TRUE(inst.Ready());
    inst.App().m_nJzwscl = 0;
    CMainFrame& frame = inst.MakeFrame();
    RecordingDialogs& recording = inst.Recording();
    recording.onOpen = [](const QString&, FrameDialogCall& call) { call.values = {2}; };

    // This first run relies on the recorder's default answer IDCANCEL: the callback offers 2, and
    // the setting must stay 0.
    frame.OnCommand(32800);
    EXPECT_EQ(inst.App().m_nJzwscl, 0);
    recording.result = IDOK;
    frame.OnCommand(32800);
    EXPECT_EQ(inst.App().m_nJzwscl, 2);
    EXPECT_EQ(GetPrivateProfileString(QStringLiteral("Systemset"), QStringLiteral("JZWSCL"), QString(), inst.SettingsPath()),
              QStringLiteral("2"));
}

TEST(MainFrameCommandTest, BuiltDialogsRunModally)
{
    FrameInstallation inst(1);
    ASSERT_TRUE(inst.Ready());
    CMainFrame& frame = inst.MakeFrame();
    // Switches from the recorder to the real dialogs, whose modal runs the script below then lists
    // by name in the order of opening.
    frame.SetDialogs(nullptr);
    platform::ModalScript modal;

    frame.OnCommand(32794);
    frame.OnCommand(57664);
    frame.OnCommand(32815);

    EXPECT_EQ(modal.Opened(),
              (std::vector<QString>{QStringLiteral("CDlgCgpw"), QStringLiteral("CAboutDlg"), QStringLiteral("CDlgXtSZ")}));
}

// ---- Status bar and progress bar -----------------------------------------

TEST(MainFrameStatusTest, PanesShowUserLoginTimeAndClock)
{
    FrameInstallation inst(1);
    ASSERT_TRUE(inst.Ready());
    // Two times are taken around the building of the frame because the login time is shown in
    // whole minutes. If building runs from 10:15:59 to 10:16:00, either minute is a correct text.
    const QDateTime before = QDateTime::currentDateTime();
    CMainFrame& frame = inst.MakeFrame();
    const QDateTime after = QDateTime::currentDateTime();

    QLabel* user = frame.Pane(kPaneUser);
    QLabel* clock = frame.Pane(kPaneClock);
    ASSERT_NE(user, nullptr);
    ASSERT_NE(clock, nullptr);
    ASSERT_NE(frame.Pane(kPaneMessage), nullptr);
    EXPECT_EQ(user->objectName(), QStringLiteral("129"));
    EXPECT_EQ(clock->objectName(), QStringLiteral("130"));
    // Equal minimum and maximum widths fix the size of the pane.
    EXPECT_EQ(user->minimumWidth(), 280);
    EXPECT_EQ(user->maximumWidth(), 280);
    EXPECT_EQ(clock->minimumWidth(), 60);
    EXPECT_EQ(clock->maximumWidth(), 60);

    const QStringList possible = {
        QStringLiteral("用户:admin 登录时间:") + platform::FormatStrftime(before, QStringLiteral("%Y-%m-%d %H:%M")),
        QStringLiteral("用户:admin 登录时间:") + platform::FormatStrftime(after, QStringLiteral("%Y-%m-%d %H:%M")),
    };
    EXPECT_TRUE(possible.contains(user->text())) << user->text().toStdString();

    const QRegularExpression clockForm(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
    EXPECT_TRUE(clockForm.match(clock->text()).hasMatch());
    // Emptied first, so that a valid time found afterwards must have been written by OnTimer and
    // not left over from construction.
    clock->setText(QString());
    const QDateTime tick = QDateTime::currentDateTime();
    frame.OnTimer();
    const QTime shown = QTime::fromString(clock->text(), QStringLiteral("HH:mm:ss"));
    ASSERT_TRUE(shown.isValid()) << clock->text().toStdString();
    EXPECT_LE(std::abs(shown.secsTo(tick.time())), 2);
    // The user pane keeps the login.
    EXPECT_TRUE(possible.contains(user->text()));
}

TEST(MainFrameStatusTest, ProgressOperations)
{
    FrameInstallation inst(1);
    ASSERT_TRUE(inst.Ready());
    CMainFrame& frame = inst.MakeFrame();
    QProgressBar* bar = frame.Progress();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->objectName(), QStringLiteral("101"));
    EXPECT_EQ(bar->minimum(), 1);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_TRUE(bar->isHidden());

    // Operation 4 sets the range from one packed number, with the lower bound in the low 16 bits
    // and the upper bound above them. (250 << 16) | 0 gives 0 to 250.
    emit frame.StatusProgress(4, (qint64(250) << 16) | 0);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 250);

    // Operation 0 shows the bar and sends the position to 0, which the range set above allows.
    emit frame.StatusProgress(0, 0);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->value(), 0);

    // Operation 2 sets the step and leaves the position alone; operation 3 advances by one step.
    // The value goes from 0 to 25, and the timer tick then adds the same step again for 50.
    emit frame.StatusProgress(2, 25);
    emit frame.StatusProgress(3, 0);
    EXPECT_EQ(bar->value(), 25);
    frame.OnTimer();
    EXPECT_EQ(bar->value(), 50);

    // Unknown operations change nothing.
    emit frame.StatusProgress(5, 7);
    emit frame.StatusProgress(-1, 7);
    EXPECT_EQ(bar->value(), 50);
    EXPECT_EQ(frame.ProgressStep(), 25);
    EXPECT_FALSE(bar->isHidden());

    // Operation 1 finishes the progress: it fills the bar to its upper bound, 250 here, and hides
    // it.
    emit frame.StatusProgress(1, 0);
    EXPECT_EQ(bar->value(), 250);
    EXPECT_TRUE(bar->isHidden());
}

TEST(MainFrameStatusTest, TheStepWrapsWithinTheRange)
{
    FrameInstallation inst(1);
    ASSERT_TRUE(inst.Ready());
    CMainFrame& frame = inst.MakeFrame();
    QProgressBar* bar = frame.Progress();

    emit frame.StatusProgress(0, 0); // range 1 to 100: position held at 1
    EXPECT_EQ(bar->value(), 1);
    // No step has been set, so the default of 10 applies: nine ticks move the bar from 1 to 91.
    for (int i = 0; i < 9; ++i)
        frame.OnTimer();
    EXPECT_EQ(bar->value(), 91);
    frame.OnTimer();
    EXPECT_EQ(bar->value(), 2); // 101 starts over from the low end
}

// ---- Automatic night audit -------------------------------------------------

struct AuditCase {
    const char* name;
    int venueKind;
    bool autoAudit;
    // Either a full time or a bare hour; "02:00:00" and "02" must behave alike.
    QString auditTime;
    bool runs;
};

void PrintTo(const AuditCase& c, std::ostream* out)
{
    *out << c.name;
}

class MainFrameNightAuditTest : public ::testing::TestWithParam<AuditCase> {};

// Moves a fixed server clock over three dates and counts the openings after the ticks. The
// expected total is 0, 1, 1, 2, 2 for a case that runs and stays 0 for the others.
TEST_P(MainFrameNightAuditTest, RunsOnceADayAtTheConfiguredHour)
{
    const AuditCase& c = GetParam();
    FrameInstallation inst(c.venueKind);
    ASSERT_TRUE(inst.Ready());
    inst.App().m_bAutoNightAudit = c.autoAudit;
    inst.App().m_strNightAuditTime = c.auditTime;
    const QDateTime start(QDate(2031, 3, 5), QTime(1, 59, 59));
    // Fixed before the frame is built, so that no real time can slip in during its construction.
    tablor::FixServerClock(start);
    CMainFrame& frame = inst.MakeFrame();
    RecordingDialogs& recording = inst.Recording();
    auto audits = [&] { return recording.Count(QStringLiteral("CDlgShYjsh")); };

    frame.OnTimer();
    EXPECT_EQ(audits(), 0);

    tablor::AdvanceServerClock(1); // 02:00:00
    frame.OnTimer();
    EXPECT_EQ(audits(), c.runs ? 1 : 0);
    if (c.runs) {
        // The automatic audit is opened modeless with the frame as parent, so OnTimer can return
        // while the dialog stays open. The menu command opens the same dialog modally and with no
        // parent.
        EXPECT_EQ(recording.opened.back().parent, &frame);
        EXPECT_TRUE(recording.opened.back().modeless);
        EXPECT_EQ(frame.LastAutoAudit(), start.addSecs(1));
    }

    // 02:00:00 plus 3599 seconds is still within the configured hour, so what holds back a second
    // audit is the remembered date of the last one.
    tablor::AdvanceServerClock(3599); // 02:59:59, same server date
    frame.OnTimer();
    EXPECT_EQ(audits(), c.runs ? 1 : 0);

    // A new date allows another run, and the first tick need not fall on the full hour. Of the two
    // ticks at 02:30:00 the first opens the dialog and the second finds the day done.
    tablor::FixServerClock(QDateTime(QDate(2031, 3, 6), QTime(2, 30, 0)));
    frame.OnTimer();
    frame.OnTimer();
    EXPECT_EQ(audits(), c.runs ? 2 : 0);

    // A program not running during the hour does not catch up that day.
    tablor::FixServerClock(QDateTime(QDate(2031, 3, 7), QTime(3, 0, 0)));
    frame.OnTimer();
    EXPECT_EQ(audits(), c.runs ? 2 : 0);
}

// "OtherHour" stays at 0 because the clock here ranges from 01:59:59 to 03:00:00 and does not
// reach hour 4. The last two cases have the switch on and the right hour, so the venue kind alone
// stops them.
INSTANTIATE_TEST_SUITE_P(
    MainFrameSettings, MainFrameNightAuditTest,
    ::testing::Values(AuditCase{"FullTime", 1, true, QStringLiteral("02:00:00"), true},
                      AuditCase{"HourOnly", 1, true, QStringLiteral("02"), true},
                      AuditCase{"OtherHour", 1, true, QStringLiteral("04"), false},
                      AuditCase{"AutomaticOff", 1, false, QStringLiteral("02"), false},
                      AuditCase{"NumberVenue", 2, true, QStringLiteral("02"), false},
                      AuditCase{"ShopVenue", 6, true, QStringLiteral("02"), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MainFrameNightAuditMenuTest, TheMenuRunsItModally)
{
    FrameInstallation inst(1);
    ASSERT_TRUE(inst.Ready());
    CMainFrame& frame = inst.MakeFrame();

    frame.OnCommand(32811);
    ASSERT_EQ(inst.Recording().opened.size(), 1u);
    EXPECT_EQ(inst.Recording().opened[0].name, QStringLiteral("CDlgShYjsh"));
    // The recorded parent is null here, and together with the modal flag this tells the menu's
    // call from the timer's.
    EXPECT_EQ(inst.Recording().opened[0].parent, nullptr);
    EXPECT_FALSE(inst.Recording().opened[0].modeless);
}
