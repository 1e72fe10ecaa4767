// Every command of the front desk against the right that gates it, by every
// way an operator reaches it: the frame's menu items and accelerators, the
// board's buttons, function keys, context menu and tile double-click, and
// the buttons of a dialog that open another dialog. Each row runs twice on
// the standard dialog openers: logged in as an account holding every right
// but the row's one, nothing opens (the control is disabled, or the board
// shows its refusal); logged in as an account holding just that right (and
// the right of the dialog the path goes through), the row's dialog opens.

#include "../FrontDeskInstallation.h"

#include <app/MainFrm.h>
#include <app/StandardDialogs.h>
#include <billedits/DlgCfGhdj.h>
#include <consumption/DlgXiaofeidengji.h>
#include <board/LobbixView.h>
#include <board/TileListCtrl.h>
#include <common/ControlLibrary.h>
#include <common/FrameDialogs.h>
#include <rooms/DlgKfnewLbdj.h>
#include <rooms/DlgKfysyj.h>
#include <tags/DlgCflbjz.h>

#include <platform/ModalRunner.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <TestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// How the operator reaches the command.
enum class Path {
    Menu,        // an item of the frame's menu
    FrameKey,    // an accelerator of the frame
    Button,      // a command button of the board
    BoardKey,    // a function key of the board
    ContextMenu, // an item of the board's context menu on a selected tile
    DoubleClick, // a double-click on the tile
    InDialog,    // a button of the dialog that `key` opens on the board
};

const char* PathName(Path path)
{
    switch (path) {
    case Path::Menu: return "menu";
    case Path::FrameKey: return "frame key";
    case Path::Button: return "board button";
    case Path::BoardKey: return "board key";
    case Path::ContextMenu: return "context menu";
    case Path::DoubleClick: return "double-click";
    case Path::InDialog: return "dialog button";
    }
    return "";
}

constexpr int kNoRight = 0;     // nothing gates the command
constexpr int kNeverRight = -1; // disabled for every account, the administrator too

// Works the dialog up to the row's button, clicks it, then takes the
// command's other routes (its key, its handler): none of them does anything
// while the button is disabled. A command that opens no dialog adds what it
// did to `happened`.
using Driver = void (*)(QDialog& dialog, std::vector<QString>& happened);

struct GateRow {
    const char* name;
    Path path;
    int venueKind;
    int command;           // frame or board command; the button's number for InDialog
    int key;               // the key of FrameKey and BoardKey; the board key that opens the dialog of InDialog
    const char* tile;      // the tile selected first ("" none)
    int right;             // kNoRight, kNeverRight, or the right the command needs
    int pathRight;         // the right that opens the dialog of InDialog (0: none)
    const char* dialog;    // the dialog class that opens, or what the command did
    const char* refusal;   // the board's refusal; "" when the command is disabled instead
    Driver drive = nullptr; // InDialog: works the dialog up to the row's button
};

void PrintTo(const GateRow& row, std::ostream* out)
{
    *out << row.name;
}

QPushButton* ButtonOf(QDialog& dialog, int id)
{
    QPushButton* button = dialog.findChild<QPushButton*>(QString::number(id));
    EXPECT_NE(button, nullptr) << id;
    return button;
}

// 更换登记 of the number modes, the bill of the handed-in number loaded and
// its first record selected: 计时设置.
void DriveTiming(QDialog& dialog, std::vector<QString>&)
{
    auto& dlg = static_cast<CDlgCfGhdj&>(dialog);
    dlg.OnInitDialog();
    dlg.OnChangeNumber();
    ASSERT_FALSE(dlg.m_strBillNo.isEmpty());
    auto* list = dlg.findChild<QTreeWidget*>(QStringLiteral("1012"));
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->topLevelItemCount(), 0);
    list->setCurrentItem(list->topLevelItem(0));
    list->topLevelItem(0)->setSelected(true);
    if (QPushButton* button = ButtonOf(dialog, 1020))
        button->click();
    dlg.OnTiming();
}

// The number-mode checkout with the bill of the handed-in number: 手动录入.
void DriveCheckoutManualEntry(QDialog& dialog, std::vector<QString>&)
{
    auto& dlg = static_cast<CDlgCflbjz&>(dialog);
    dlg.OnInitDialog();
    dlg.LoadBill();
    testsupport::AwaitOpeningReads(dlg);
    if (QPushButton* button = ButtonOf(dialog, 1232))
        button->click();
    dlg.OnManualEntry();
}

// The number-mode checkout with the bill of the handed-in number: 设置折扣.
void DriveCheckoutLineDiscount(QDialog& dialog, std::vector<QString>&)
{
    auto& dlg = static_cast<CDlgCflbjz&>(dialog);
    dlg.OnInitDialog();
    dlg.LoadBill();
    testsupport::AwaitOpeningReads(dlg);
    if (QPushButton* button = ButtonOf(dialog, 1231))
        button->click();
    dlg.OnSetDiscount();
}

// The room check-in: 手动录入.
void DriveCheckInManualEntry(QDialog& dialog, std::vector<QString>&)
{
    auto& dlg = static_cast<CDlgKfnewLbdj&>(dialog);
    dlg.OnInitDialog();
    if (QPushButton* button = ButtonOf(dialog, 1232))
        button->click();
    dlg.OnManualMember();
}

// The room deposit: 手动录入.
void DriveDepositManualEntry(QDialog& dialog, std::vector<QString>&)
{
    auto& dlg = static_cast<CDlgKfysyj&>(dialog);
    dlg.OnInitDialog();
    if (QPushButton* button = ButtonOf(dialog, 1232))
        button->click();
    dlg.OnManualMember();
}

// The consumption entry of the handed-in number with its one posted line
// selected: 退单 by its key F7, its button and its handler. The line leaves
// the bill when it is returned.
void DriveReturn(QDialog& dialog, std::vector<QString>& happened)
{
    auto& dlg = static_cast<CDlgXiaofeidengji&>(dialog);
    dlg.show();
    dlg.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dlg));
    dlg.OnOpenBill();
    testsupport::AwaitOpeningReads(dlg);
    ASSERT_TRUE(dlg.Loaded());
    ASSERT_EQ(dlg.RowCount(), 1);
    dlg.OrderList()->SetSelectionMark(0);
    QTest::keyClick(&dlg, Qt::Key_F7);
    if (dlg.RowCount() == 1) {
        if (QPushButton* button = ButtonOf(dialog, 1018))
            button->click();
    }
    if (dlg.RowCount() == 1)
        dlg.OnReturn();
    if (dlg.RowCount() == 0)
        happened.push_back(QStringLiteral("退单"));
    dlg.hide();
}

// Guest rooms (venue kind 1, lock kind 2): room 101 vacant, 102 occupied.
// Number modes: the numbers of the sample venue moved to the row's kind,
// 001 vacant, 002 checked in.
const GateRow kRows[] = {
    // ---- The frame's menu --------------------------------------------------
    {"menuReservations", Path::Menu, 1, 32793, 0, "", 14, 0, "CDlgBkyd", ""},
    {"menuOtherConsumption", Path::Menu, 1, 32786, 0, "", 15, 0, "CDlgWupinpeichang", ""},
    {"menuOnAccountBills", Path::Menu, 2, 32771, 0, "", 16, 0, "CDlgGuaZhangZhangDan", ""},
    {"menuRoomStates", Path::Menu, 1, 32796, 0, "", 90, 0, "CDlgKfftgl", ""},
    {"menuReopenBill", Path::Menu, 1, 32797, 0, "", 45, 0, "CDlgFdd", ""},
    {"menuSetMeals", Path::Menu, 2, 32799, 0, "", kNeverRight, 0, "CDlgTcgl", ""},
    {"menuCleanRooms", Path::Menu, 1, 32801, 0, "", 59, 0, "CDlgQjfj", ""},
    {"menuTechnicians", Path::Menu, 1, 32802, 0, "", 60, 0, "CDlgJsgl", ""},
    {"menuDispatch", Path::Menu, 1, 32803, 0, "", 63, 0, "CDlgCzcpgl", ""},
    {"menuContractCompanies", Path::Menu, 1, 32808, 0, "", 84, 0, "CDlgBaseXydw", ""},
    {"menuNightAudit", Path::Menu, 1, 32811, 0, "", 86, 0, "CDlgShYjsh", ""},
    {"menuDeposits", Path::Menu, 1, 32813, 0, "", 87, 0, "CDlgCzYjgl", ""},
    {"menuReminders", Path::Menu, 1, 32816, 0, "", kNoRight, 0, "CDlgSjtx", ""},
    {"menuRoomDeposits", Path::Menu, 1, 32830, 0, "", 87, 0, "CDlgKfFfyj", ""},
    {"menuMemberGrades", Path::Menu, 1, 32789, 0, "", 17, 0, "CDlghyjb", ""},
    {"menuMembers", Path::Menu, 1, 32809, 0, "", 18, 0, "CDlgMemmage", ""},
    {"menuRecharge", Path::Menu, 1, 32810, 0, "", 19, 0, "CDlgMemcz", ""},
    {"menuMemberConsumption", Path::Menu, 1, 32785, 0, "", 20, 0, "CDlgMemXiaofei", ""},
    {"menuPointsRedemption", Path::Menu, 1, 32790, 0, "", 21, 0, "CDlghytkjfhq", ""},
    {"menuVirtualRecharge", Path::Menu, 1, 32814, 0, "", 88, 0, "CDlgMemberXncz", ""},
    {"menuCountCardTopUp", Path::Menu, 1, 32821, 0, "", 19, 0, "CDlgHyCscz", ""},
    {"menuMonthCardTopUp", Path::Menu, 1, 32822, 0, "", 19, 0, "CDlgHyYkcz", ""},
    {"menuCountCardUse", Path::Menu, 1, 32823, 0, "", 20, 0, "CDlgHyCkxf", ""},
    {"menuMonthCardUse", Path::Menu, 1, 32824, 0, "", 20, 0, "CDlgHyykxfX", ""},
    {"menuCashierQuery", Path::Menu, 1, 32778, 0, "", 22, 0, "CDlgShouyinChaXun", ""},
    {"menuBillQuery", Path::Menu, 1, 32781, 0, "", 23, 0, "CDlgGkZdcx", ""},
    {"menuMemberInformation", Path::Menu, 1, 32791, 0, "", 24, 0, "CDlgHyyejf", ""},
    {"menuRoomAnalysis", Path::Menu, 1, 32795, 0, "", 25, 0, "CDlgKfftfx", ""},
    {"menuPrintReports", Path::Menu, 1, 32798, 0, "", kNoRight, 0, "CDlgKfcxPrintReport", ""},
    {"menuGuestQuery", Path::Menu, 1, 32806, 0, "", 82, 0, "CDlgCxZdkr", ""},
    {"menuGuestHistory", Path::Menu, 1, 32807, 0, "", 83, 0, "CDlgCxZdkr", ""},
    {"menuCountCardTopUpQuery", Path::Menu, 1, 32825, 0, "", 24, 0, "CDlgHycxCkcz", ""},
    {"menuMonthCardTopUpQuery", Path::Menu, 1, 32826, 0, "", 24, 0, "CDlgHycxykcz", ""},
    {"menuCountCardUseQuery", Path::Menu, 1, 32827, 0, "", 24, 0, "CDlgHycxCkxf", ""},
    {"menuMonthCardUseQuery", Path::Menu, 1, 32828, 0, "", 24, 0, "CDlgHycxYkxf", ""},
    {"menuSystemSettings", Path::Menu, 1, 32815, 0, "", 26, 0, "CDlgXtSZ", ""},
    {"menuCheckoutRounding", Path::Menu, 1, 32800, 0, "", 56, 0, "CDlgJzset", ""},
    {"menuLockNumbers", Path::Menu, 1, 32817, 0, "", 26, 0, "CDlgFjMssz", ""},
    {"menuReservationSettings", Path::Menu, 1, 32829, 0, "", 26, 0, "CDlgYdYdset", ""},
    {"menuChangePassword", Path::Menu, 1, 32794, 0, "", kNoRight, 0, "CDlgCgpw", ""},
    {"menuAbout", Path::Menu, 1, 57664, 0, "", kNoRight, 0, "CAboutDlg", ""},

    // ---- The frame's accelerators (keys that reach the frame, not the board) --
    {"frameF9Members", Path::FrameKey, 1, 32809, Qt::Key_F9, "", 18, 0, "CDlgMemmage", ""},
    {"frameF10Recharge", Path::FrameKey, 1, 32810, Qt::Key_F10, "", 19, 0, "CDlgMemcz", ""},
    {"frameCtrl1PrivateRooms", Path::FrameKey, 2, 32774, int(Qt::CTRL) | int(Qt::Key_1), "", kNoRight, 0, "CDlgBxcx", ""},
    {"frameCtrl2Technicians", Path::FrameKey, 2, 32772, int(Qt::CTRL) | int(Qt::Key_2), "", kNoRight, 0, "CDlgJscx", ""},
    {"frameCtrl3TagLocation", Path::FrameKey, 2, 32773, int(Qt::CTRL) | int(Qt::Key_3), "", kNoRight, 0, "CDlgSpwzcx", ""},
    {"frameCtrl4GuestRemark", Path::FrameKey, 2, 32776, int(Qt::CTRL) | int(Qt::Key_4), "", kNoRight, 0, "CDlgGKbzcx", ""},

    // ---- The board, guest rooms ---------------------------------------------
    {"roomCheckInButton", Path::Button, 1, 1006, 0, "101", 6, 0, "CDlgKfnewLbdj", ""},
    {"roomCheckInF2", Path::BoardKey, 1, 1006, Qt::Key_F2, "101", 6, 0, "CDlgKfnewLbdj", ""},
    {"roomCheckInMenu", Path::ContextMenu, 1, 1006, 0, "101", 6, 0, "CDlgKfnewLbdj", ""},
    {"roomCheckInDoubleClick", Path::DoubleClick, 1, 1006, 0, "101", 6, 0, "CDlgKfnewLbdj", ""},
    {"roomCheckoutButton", Path::Button, 1, 1007, 0, "102", 7, 0, "CDlgKfMulbjz", ""},
    {"roomCheckoutF3", Path::BoardKey, 1, 1007, Qt::Key_F3, "102", 7, 0, "CDlgKfMulbjz", ""},
    {"roomCheckoutMenu", Path::ContextMenu, 1, 1007, 0, "102", 7, 0, "CDlgKfMulbjz", ""},
    {"roomCheckoutDoubleClick", Path::DoubleClick, 1, 1007, 0, "102", 7, 0, "CDlgKfMulbjz", ""},
    {"roomChangeButton", Path::Button, 1, 1008, 0, "102", 8, 0, "CDlgGhbh", ""},
    {"roomChangeF4", Path::BoardKey, 1, 1008, Qt::Key_F4, "102", 8, 0, "CDlgGhbh", ""},
    {"roomChangeMenu", Path::ContextMenu, 1, 1008, 0, "102", 8, 0, "CDlgGhbh", ""},
    {"roomExtendButton", Path::Button, 1, 1009, 0, "102", 6, 0, "CDlgBkxf", ""},
    {"roomExtendF5", Path::BoardKey, 1, 1009, Qt::Key_F5, "102", 6, 0, "CDlgBkxf", ""},
    {"roomDepositButton", Path::Button, 1, 1014, 0, "102", 7, 0, "CDlgKfysyj", ""},
    {"roomDepositF6", Path::BoardKey, 1, 1014, Qt::Key_F6, "102", 7, 0, "CDlgKfysyj", ""},
    {"roomDepositMenu", Path::ContextMenu, 1, 1014, 0, "102", 7, 0, "CDlgKfysyj", ""},
    {"roomMergeButton", Path::Button, 1, 1010, 0, "102", 10, 0, "CDlgCfhbzd", ""},
    {"roomMergeF7", Path::BoardKey, 1, 1010, Qt::Key_F7, "102", 10, 0, "CDlgCfhbzd", ""},
    {"roomMergeMenu", Path::ContextMenu, 1, 1010, 0, "102", 10, 0, "CDlgCfhbzd", ""},
    {"roomSplitButton", Path::Button, 1, 1011, 0, "102", 11, 0, "CDlgCffczd", ""},
    {"roomSplitF8", Path::BoardKey, 1, 1011, Qt::Key_F8, "102", 11, 0, "CDlgCffczd", ""},
    {"roomSplitMenu", Path::ContextMenu, 1, 1011, 0, "102", 11, 0, "CDlgCffczd", ""},
    {"roomConsumptionButton", Path::Button, 1, 1013, 0, "102", 12, 0, "CDlgXiaofeidengji", ""},
    {"roomConsumptionF9", Path::BoardKey, 1, 1013, Qt::Key_F9, "102", 12, 0, "CDlgXiaofeidengji", ""},
    {"roomConsumptionMenu", Path::ContextMenu, 1, 1013, 0, "102", 12, 0, "CDlgXiaofeidengji", ""},
    {"roomStatesMenu", Path::ContextMenu, 1, 32796, 0, "102", 90, 0, "CDlgKfftgl", "没有房态管理权限"},
    {"roomExtendStayMenu", Path::ContextMenu, 1, 32818, 0, "102", 6, 0, "CDlgBkxf", "没有登记权限"},
    {"roomChangeRegistrationMenu", Path::ContextMenu, 1, 32819, 0, "102", 9, 0, "CDlgKfnewsGhdj",
     "没有更换登记权限"},
    {"roomKeyCardMenu", Path::ContextMenu, 1, 32820, 0, "102", 6, 0, "GuestKeyCard", "没有登记权限"},

    // ---- The board, number modes and shop -------------------------------------
    {"numberCheckInDoubleClick", Path::DoubleClick, 3, 1006, 0, "001", 6, 0, "CDlgCflbdj", ""},
    {"numberCheckoutF3", Path::BoardKey, 3, 1007, Qt::Key_F3, "002", 7, 0, "CDlgCflbjz", ""},
    {"numberChangeRegistrationButton", Path::Button, 3, 1009, 0, "002", 9, 0, "CDlgCfGhdj", ""},
    {"numberChangeRegistrationF5", Path::BoardKey, 3, 1009, Qt::Key_F5, "002", 9, 0, "CDlgCfGhdj", ""},
    {"numberChangeRegistrationMenu", Path::ContextMenu, 3, 1009, 0, "002", 9, 0, "CDlgCfGhdj", ""},
    {"numberReRegisterF6", Path::BoardKey, 3, 1014, Qt::Key_F6, "002", kNoRight, 0, "CDlgCfcxdj", ""},
    {"numberConsumptionDoubleClick", Path::DoubleClick, 3, 1013, 0, "002", 12, 0, "CDlgXiaofeidengji", ""},
    {"numberCopyConsumptionMenu", Path::ContextMenu, 3, 32831, 0, "002", 12, 0, "CDlgXfCopy", ""},
    {"shopCheckInF2", Path::BoardKey, 6, 1006, Qt::Key_F2, "", 6, 0, "CDlgCsLbdj", ""},

    // ---- A dialog opened from another dialog ---------------------------------
    {"timingFromChangeRegistration", Path::InDialog, 3, 1020, Qt::Key_F5, "002", 73, 9, "CDlgCfjsset", "",
     DriveTiming},
    {"manualEntryFromCheckout", Path::InDialog, 3, 1232, Qt::Key_F3, "002", 69, 7, "CDlgHyjzsr", "",
     DriveCheckoutManualEntry},
    {"lineDiscountFromCheckout", Path::InDialog, 3, 1231, Qt::Key_F3, "002", 68, 7, "CDlgCfjzSzzkl", "",
     DriveCheckoutLineDiscount},
    {"returnInConsumptionEntry", Path::InDialog, 3, 1018, Qt::Key_F9, "002", 13, 12, "退单", "", DriveReturn},
    {"manualEntryFromRoomCheckIn", Path::InDialog, 1, 1232, Qt::Key_F2, "101", 69, 6, "CDlgHyjzsr", "",
     DriveCheckInManualEntry},
    {"manualEntryFromRoomDeposit", Path::InDialog, 1, 1232, Qt::Key_F6, "102", 69, 7, "CDlgHyjzsr", "",
     DriveDepositManualEntry},
};

// What one attempt showed.
struct Attempt {
    std::vector<QString> opened; // dialog classes, in order
    QStringList boxes;           // message box texts
    bool controlEnabled = true;  // the menu item, button or context-menu item, as offered
};

// "A, B" for a failure message.
std::string Names(const std::vector<QString>& names)
{
    QStringList list(names.begin(), names.end());
    return list.join(QStringLiteral(", ")).toStdString();
}

class CommandGates : public ::testing::TestWithParam<GateRow> {
protected:
    bool Make()
    {
        const GateRow& row = GetParam();
        testsupport::InstallationSetup setup;
        setup.venueKind = row.venueKind;
        if (!m_desk.Make(setup))
            return false;
        m_desk.App().m_nLockKind = 2; // keeps 设置门锁编号 and 宾客制卡
        m_desk.App().m_nDbbh = 1;
        if (row.venueKind == 1) {
            m_desk.Run(QStringLiteral("update tbl_base_bhsz set nbhzt=1, strkdh='B1' where strbhname='102' and nxtlbIndex=1"));
            m_desk.Run(QStringLiteral("insert into tbl_jz_kdjl (strkdh, dtkdsj, nzdzt, nxtlbIndex, nlblx) "
                                      "values ('B1', GetDate(), 0, 1, 0)"));
        } else if (row.venueKind != 2) {
            // The sample venue's numbers are of kind 2: the row's kind takes them over.
            for (const char* table : {"tbl_base_bhsz", "tbl_base_leixing"})
                m_desk.Run(QStringLiteral("update %1 set nxtlbIndex=? where nxtlbIndex=2").arg(QLatin1String(table)),
                           {row.venueKind});
        }
        if (row.venueKind >= 2 && row.venueKind <= 5) {
            const QString bill = m_desk.CheckInTags({QStringLiteral("002")}, 1);
            EXPECT_FALSE(bill.isEmpty());
            // One posted line on it.
            m_desk.Run(QStringLiteral("insert into tbl_jz_bkxfb (nlxbh,strbhname,strkdh,nbhIndex,nxfxmIndex,strxfxmname,"
                                      "njsIndex,strjsbh,fjg,fsm,dtjlsj,nzs,nzhindex,strdlzh,strbz,nxtlbIndex) "
                                      "values (0,'002',?,0,1,'矿泉水',0,'',5,1,GetDate(),0,1,'admin','',?)"),
                       {bill, row.venueKind});
        }
        return true;
    }

    // Logs in a new account holding `rights` through the login itself.
    void LogIn(const QString& login, const std::set<int>& rights)
    {
        QString text(92, QLatin1Char('0'));
        for (int right : rights)
            text[right - 1] = QLatin1Char('1');
        m_desk.Run(QStringLiteral("insert into tbl_system_zhm (strdlzh, strdlkl, strName, strqx) values (?, ?, ?, ?)"),
                   {login, CGlobal::AccountPasswordHash(QStringLiteral("pw")), login, text});
        ASSERT_EQ(g_mainGlobal.LogInUser(login, QStringLiteral("pw"), 0), 1);
        ASSERT_GT(g_mainGlobal.m_nzhindex, 1);
    }

    // Builds the frame and its board for the logged-in account and takes the
    // row's path once.
    Attempt Try()
    {
        const GateRow& row = GetParam();
        Attempt attempt;
        platform::MessageBoxScript boxes;
        platform::ModalScript modal;
        std::vector<QString> happened;
        if (row.drive) {
            const Driver drive = row.drive;
            modal.OnClass(PathDialog(row), [drive, &happened](QDialog& dialog) {
                drive(dialog, happened);
                return IDCANCEL;
            });
        }
        FrameDialogs frameDialogs;
        InstallStandardFrameDialogs(frameDialogs);
        BoardDialogs boardDialogs;
        InstallStandardBoardDialogs(boardDialogs);
        // The key card writes a card instead of opening a dialog.
        std::vector<QString> cards;
        boardDialogs.Register(boarddialog::kGuestKeyCard, [&cards](const QString&) { cards.push_back(boarddialog::kGuestKeyCard); });

        CMainFrame frame;
        frame.FrameTimer()->stop();
        frame.SetDialogs(&frameDialogs);
        CLobbixView& board = *frame.View();
        board.SetDialogs(&boardDialogs);
        frame.resize(1280, 800);
        frame.show();
        if (row.venueKind == 6)
            board.OnRefresh();
        if (*row.tile)
            Select(board, QString::fromLatin1(row.tile));

        switch (row.path) {
        case Path::Menu: {
            QAction* action = frame.Action(row.command);
            EXPECT_NE(action, nullptr);
            if (!action)
                break;
            // The menu updates its items as it opens.
            for (QAction* top : frame.menuBar()->actions()) {
                if (QMenu* menu = top->menu(); menu && menu->actions().contains(action))
                    emit menu->aboutToShow();
            }
            attempt.controlEnabled = action->isEnabled();
            action->trigger();
            frame.OnCommand(row.command);
            break;
        }
        case Path::FrameKey: {
            QAction* action = frame.Action(row.command);
            EXPECT_NE(action, nullptr);
            if (!action)
                break;
            attempt.controlEnabled = action->isEnabled();
            frame.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&frame));
            const QKeyCombination combination = QKeyCombination::fromCombined(row.key);
            QTest::keyClick(frame.statusBar(), combination.key(), combination.keyboardModifiers());
            break;
        }
        case Path::Button: {
            QPushButton* button = board.Button(row.command);
            attempt.controlEnabled = button->isEnabled();
            button->click();
            board.OnCommand(row.command);
            break;
        }
        case Path::BoardKey:
            attempt.controlEnabled = board.Button(BoardCommandTable::CommandForKey(row.key))->isEnabled();
            QTest::keyClick(board.TileList(), Qt::Key(row.key));
            break;
        case Path::InDialog:
            // The dialog's button is judged by what it opened.
            QTest::keyClick(board.TileList(), Qt::Key(row.key));
            break;
        case Path::ContextMenu:
            attempt.controlEnabled = ChooseFromContextMenu(board, row.command);
            break;
        case Path::DoubleClick:
            attempt.controlEnabled = board.Button(row.command)->isEnabled();
            board.OnDblclkTile();
            break;
        }
        attempt.opened = modal.Opened();
        attempt.opened.insert(attempt.opened.end(), cards.begin(), cards.end());
        attempt.opened.insert(attempt.opened.end(), happened.begin(), happened.end());
        for (const platform::RecordedMessageBox& box : boxes.Boxes())
            attempt.boxes << box.text;
        return attempt;
    }

    // The dialog that the board key of an InDialog row opens.
    static QString PathDialog(const GateRow& row)
    {
        return BoardCommandTable::Target(BoardCommandTable::CommandForKey(row.key), row.venueKind).dialog;
    }

    void Select(CLobbixView& board, const QString& name)
    {
        for (int i = 0; i < board.TileList()->GetItemCount(); ++i) {
            if (board.TileList()->GetItemData(i)->strbhname == name) {
                board.SelectTile(i);
                return;
            }
        }
        ADD_FAILURE() << "no tile " << name.toStdString();
    }

    // Right-clicks the board and chooses the command's item as a mouse user
    // would; a disabled item cannot be chosen and the menu just closes.
    // Whether the item was offered enabled.
    bool ChooseFromContextMenu(CLobbixView& board, int command)
    {
        bool found = false;
        bool enabled = false;
        QTimer::singleShot(0, &board, [&] {
            for (QMenu* menu : board.findChildren<QMenu*>()) {
                if (!menu->isVisible())
                    continue;
                for (QAction* action : menu->actions()) {
                    if (action->data().toInt() != command)
                        continue;
                    found = true;
                    enabled = action->isEnabled();
                    if (enabled) {
                        menu->setActiveAction(action);
                        QTest::keyClick(menu, Qt::Key_Return);
                        return;
                    }
                }
                menu->close();
            }
        });
        const QPoint at = board.TileList()->geometry().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, board.mapToGlobal(at));
        QCoreApplication::sendEvent(&board, &event);
        EXPECT_TRUE(found) << "the context menu has no item " << command;
        return enabled;
    }

    FrontDeskInstallation m_desk;
};

TEST_P(CommandGates, RefusedWithoutItsRightOpenedWithIt)
{
    const GateRow& row = GetParam();
    ASSERT_TRUE(Make());
    const QString dialog = QString::fromUtf8(row.dialog);
    const QString refusal = QString::fromUtf8(row.refusal);
    const QString pathDialog = row.drive ? PathDialog(row) : QString();

    if (row.right != kNoRight) {
        SCOPED_TRACE("every right but the command's");
        std::set<int> rights;
        for (int right = 1; right <= 92; ++right)
            if (right != row.right)
                rights.insert(right);
        LogIn(QStringLiteral("allbutone"), rights);
        const Attempt refused = Try();
        const std::vector<QString> expected = pathDialog.isEmpty() ? std::vector<QString>{} : std::vector<QString>{pathDialog};
        EXPECT_EQ(Names(refused.opened), Names(expected)) << PathName(row.path);
        if (refusal.isEmpty()) {
            if (row.path != Path::InDialog) {
                EXPECT_FALSE(refused.controlEnabled) << PathName(row.path);
                EXPECT_TRUE(refused.boxes.isEmpty()) << refused.boxes.join(QLatin1Char('|')).toStdString();
            }
        } else {
            EXPECT_EQ(refused.boxes, QStringList{refusal});
        }
    }

    SCOPED_TRACE("just the command's right");
    if (row.right == kNeverRight) {
        g_mainGlobal.m_nzhindex = 1;
    } else {
        std::set<int> rights;
        if (row.right != kNoRight)
            rights.insert(row.right);
        if (row.pathRight != 0)
            rights.insert(row.pathRight);
        LogIn(QStringLiteral("justthis"), rights);
    }
    const Attempt allowed = Try();
    if (row.right == kNeverRight) {
        EXPECT_FALSE(allowed.controlEnabled);
        EXPECT_EQ(Names(allowed.opened), "");
        return;
    }
    EXPECT_TRUE(allowed.controlEnabled) << PathName(row.path);
    std::vector<QString> expected;
    if (!pathDialog.isEmpty())
        expected.push_back(pathDialog);
    expected.push_back(dialog);
    // A button and its handler both reached: the first opened it, the
    // second found it open or opened it again; the dialog counts once here.
    std::vector<QString> opened = allowed.opened;
    opened.erase(std::unique(opened.begin(), opened.end()), opened.end());
    EXPECT_EQ(Names(opened), Names(expected)) << PathName(row.path);
    if (!refusal.isEmpty()) {
        EXPECT_FALSE(allowed.boxes.contains(refusal));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CommandGates, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<GateRow>& info) { return std::string(info.param.name); });

} // namespace
