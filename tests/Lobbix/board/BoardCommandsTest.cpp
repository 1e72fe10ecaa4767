/*
 * Checks the tables that turn a venue kind, a set of rights, a key press or a double-clicked tile
 * into button states, commands, dialog names and menu entries. The numeric command id runs through
 * the tests: it identifies a button, comes back from the key and double-click lookups, and goes
 * into Target and Gate. BoardCommandTable is asked through static calls with plain values, so no
 * database is needed. The last test joins the table to BoardDialogs by checking that the dialog
 * names it gives are names BoardDialogs lists.
 */
#include <board/BoardCommands.h>

#include <gtest/gtest.h>

#include <set>

namespace {

// Keys the buttons by command id, so a test can look one up whatever order the table returns them
// in.
std::map<int, BoardButton> ButtonsOf(int venueKind, std::set<int> missingRights = {})
{
    std::map<int, BoardButton> byId;
    // The callback answers true for each right not listed, so a case names just the rights it
    // takes away: {7} denies right 7 and grants the others.
    for (const BoardButton& b :
         BoardCommandTable::Buttons(venueKind, [&](int right) { return !missingRights.count(right); }))
        byId[b.id] = b;
    return byId;
}

// Collects the ids in a set, so one comparison covers the whole board: a button disabled by
// mistake fails a case just as one left enabled does. An id can appear here only if the table
// returned that button.
std::set<int> Disabled(const std::map<int, BoardButton>& buttons)
{
    std::set<int> ids;
    for (const auto& [id, b] : buttons)
        if (!b.enabled)
            ids.insert(id);
    return ids;
}

// ---- Buttons ------------------------------------------------------------------

struct ButtonCase {
    const char* name;
    int venueKind;
    std::set<int> missingRights;
    std::set<int> disabled;
};

class BoardButtonsTest : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(BoardButtonsTest, EnabledByVenueKindAndRights)
{
    EXPECT_EQ(Disabled(ButtonsOf(GetParam().venueKind, GetParam().missingRights)), GetParam().disabled);
}

// The same right can act on different buttons by venue kind. Refusing 7 disables 1007 and 1014 at
// kind 1 but 1007 alone at kind 4; refusing 9 disables 1009 at kind 3 but nothing at kind 1. Some
// buttons are off with all rights held: 1009 and 1014 at kind 2, and 1007 to 1013 at kind 6. The
// first field becomes part of the test name, so it must be unique within the list.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoardButtonsTest,
    ::testing::Values(ButtonCase{"roomsAllRights", 1, {}, {}},
                      // Rooms: the deposit button needs the checkout right, extend stay the check-in right.
                      ButtonCase{"roomsWithoutCheckoutRight", 1, {7}, {1007, 1014}},
                      ButtonCase{"roomsWithoutCheckInRight", 1, {6}, {1006, 1009}},
                      ButtonCase{"roomsIgnoreChangeRegistrationRight", 1, {9}, {}},
                      ButtonCase{"numbersAllRights", 3, {}, {}},
                      ButtonCase{"numbersWithoutChangeRegistrationRight", 3, {9}, {1009}},
                      ButtonCase{"numbersWithoutCheckoutRight", 4, {7}, {1007}},
                      ButtonCase{"kindTwo", 2, {}, {1009, 1014}},
                      ButtonCase{"shop", 6, {}, {1007, 1008, 1009, 1010, 1011, 1012, 1013}},
                      ButtonCase{"shopWithoutCheckInRight", 6, {6}, {1006, 1007, 1008, 1009, 1010, 1011, 1012, 1013}},
                      ButtonCase{"eachRightItsButton", 5, {8, 10, 11, 12}, {1008, 1010, 1011, 1013}}),
    [](const ::testing::TestParamInfo<ButtonCase>& info) { return std::string(info.param.name); });

TEST(BoardButtons, CaptionsOfRoomsAndNumbers)
{
    const auto rooms = ButtonsOf(1);
    EXPECT_EQ(rooms.at(1014).caption, QStringLiteral("预收押金(F6)"));
    EXPECT_EQ(rooms.at(1008).caption, QStringLiteral("更换房间(F4)"));
    EXPECT_EQ(rooms.at(1009).caption, QStringLiteral("宾客续房(F5)"));
    // Ids 1008, 1009 and 1014 change their wording with the venue kind but keep their keys. The
    // key in brackets must go on matching CommandForKey: F6 stands on 1014 in both captions.
    const auto numbers = ButtonsOf(3);
    EXPECT_EQ(numbers.at(1014).caption, QStringLiteral("重新登记(F6)"));
    EXPECT_EQ(numbers.at(1008).caption, QStringLiteral("更换牌号(F4)"));
    EXPECT_EQ(numbers.at(1009).caption, QStringLiteral("更换登记(F5)"));
    EXPECT_EQ(numbers.at(1010).caption, QStringLiteral("合并账单(F7)"));
    EXPECT_EQ(numbers.at(1011).caption, QStringLiteral("拆分账单(F8)"));
    EXPECT_EQ(numbers.at(1012).caption, QStringLiteral("刷新(F10)"));
    EXPECT_FALSE(BoardCommandTable::FiltersEnabled(6));
    EXPECT_TRUE(BoardCommandTable::FiltersEnabled(1));
}

TEST(BoardKeys, FunctionKeysSendTheirCommands)
{
    EXPECT_EQ(BoardCommandTable::CommandForKey(Qt::Key_F2), 1006);
    EXPECT_EQ(BoardCommandTable::CommandForKey(Qt::Key_F3), 1007);
    EXPECT_EQ(BoardCommandTable::CommandForKey(Qt::Key_F4), 1008);
    EXPECT_EQ(BoardCommandTable::CommandForKey(Qt::Key_F5), 1009);
    EXPECT_EQ(BoardCommandTable::CommandForKey(Qt::Key_F6), 1014);
    // The keys do what the captions say: F7 merges, F8 splits.
    EXPECT_EQ(BoardCommandTable::CommandForKey(Qt::Key_F7), 1010);
    EXPECT_EQ(BoardCommandTable::CommandForKey(Qt::Key_F8), 1011);
    EXPECT_EQ(BoardCommandTable::CommandForKey(Qt::Key_F9), 1013);
    EXPECT_EQ(BoardCommandTable::CommandForKey(Qt::Key_F10), 1012);
    // 0 means that the key has no command; F1 and F11 are the neighbours just outside the handled
    // range F2 to F10.
    EXPECT_EQ(BoardCommandTable::CommandForKey(Qt::Key_F1), 0);
    EXPECT_EQ(BoardCommandTable::CommandForKey(Qt::Key_F11), 0);
}

// ---- Targets --------------------------------------------------------------------

struct TargetCase {
    const char* name;
    int command;
    int venueKind;
    const char* dialog; // empty: nothing opens
    HandIn handIn;
};

class BoardTargetTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(BoardTargetTest, OpensTheDialogOfTheVenueKind)
{
    const CommandTarget target = BoardCommandTable::Target(GetParam().command, GetParam().venueKind);
    EXPECT_EQ(target.dialog, QString::fromLatin1(GetParam().dialog));
    // Where nothing opens there is nobody to hand a number to, so handIn is not compared in those
    // rows.
    if (!target.dialog.isEmpty()) {
        EXPECT_EQ(target.handIn, GetParam().handIn);
    }
}

// One command can lead to different dialogs: 1006 opens one for kind 1, another for kinds 2 and 5
// and a third for kind 6. Two commands can also share a dialog yet hand in different things, as
// 1009 and 32818 do at kind 1 with Number and SelectedRoom.
INSTANTIATE_TEST_SUITE_P(
    Table, BoardTargetTest,
    ::testing::Values(
        TargetCase{"checkInRooms", 1006, 1, "CDlgKfnewLbdj", HandIn::Number},
        TargetCase{"checkInNumbers", 1006, 2, "CDlgCflbdj", HandIn::Number},
        TargetCase{"checkInNumbersKind5", 1006, 5, "CDlgCflbdj", HandIn::Number},
        TargetCase{"checkInShop", 1006, 6, "CDlgCsLbdj", HandIn::Nothing},
        TargetCase{"checkoutRooms", 1007, 1, "CDlgKfMulbjz", HandIn::Number},
        TargetCase{"checkoutNumbers", 1007, 3, "CDlgCflbjz", HandIn::Number},
        TargetCase{"checkoutShop", 1007, 6, "", HandIn::Nothing},
        TargetCase{"changeNumberRooms", 1008, 1, "CDlgGhbh", HandIn::Number},
        TargetCase{"changeNumberNumbers", 1008, 4, "CDlgGhbh", HandIn::Number},
        TargetCase{"changeNumberShop", 1008, 6, "", HandIn::Nothing},
        TargetCase{"extendStayRooms", 1009, 1, "CDlgBkxf", HandIn::Number},
        TargetCase{"changeRegistrationNumbers", 1009, 3, "CDlgCfGhdj", HandIn::Number},
        TargetCase{"changeRegistrationShop", 1009, 6, "", HandIn::Nothing},
        TargetCase{"mergeRooms", 1010, 1, "CDlgCfhbzd", HandIn::Nothing},
        TargetCase{"mergeNumbers", 1010, 5, "CDlgCfhbzd", HandIn::Nothing},
        TargetCase{"mergeShop", 1010, 6, "", HandIn::Nothing},
        TargetCase{"splitRooms", 1011, 1, "CDlgCffczd", HandIn::Nothing},
        TargetCase{"splitShop", 1011, 6, "", HandIn::Nothing},
        TargetCase{"consumptionRooms", 1013, 1, "CDlgXiaofeidengji", HandIn::Number},
        TargetCase{"consumptionNumbers", 1013, 2, "CDlgXiaofeidengji", HandIn::Number},
        TargetCase{"consumptionShop", 1013, 6, "", HandIn::Nothing},
        TargetCase{"depositRooms", 1014, 1, "CDlgKfysyj", HandIn::Number},
        TargetCase{"reRegisterNumbers", 1014, 3, "CDlgCfcxdj", HandIn::Nothing},
        TargetCase{"reRegisterShop", 1014, 6, "CDlgCfcxdj", HandIn::Nothing},
        TargetCase{"copyConsumption", 32831, 3, "CDlgXfCopy", HandIn::Number},
        TargetCase{"roomStates", 32796, 1, "CDlgKfftgl", HandIn::Nothing},
        TargetCase{"extendStayMenu", 32818, 1, "CDlgBkxf", HandIn::SelectedRoom},
        TargetCase{"roomChangeRegistration", 32819, 1, "CDlgKfnewsGhdj", HandIn::SelectedRoom},
        TargetCase{"guestKeyCard", 32820, 1, "GuestKeyCard", HandIn::SelectedRoom},
        TargetCase{"refreshOpensNothing", 1012, 1, "", HandIn::Nothing}),
    [](const ::testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.name); });

TEST(BoardGates, ButtonsRightsAndRefusals)
{
    // A gate refers either to a button or, with button 0, to a right and a refusal text. Command
    // 32831 is tied to button 1013 rather than to its own id.
    EXPECT_EQ(BoardCommandTable::Gate(1007).button, 1007);
    EXPECT_EQ(BoardCommandTable::Gate(32831).button, 1013);
    EXPECT_EQ(BoardCommandTable::Gate(1012).button, 0);
    const struct {
        int command;
        int right;
        const char* refusal;
    } rights[] = {{32796, 90, "没有房态管理权限"},
                  {32818, 6, "没有登记权限"},
                  {32819, 9, "没有更换登记权限"},
                  {32820, 6, "没有登记权限"}};
    for (const auto& r : rights) {
        const CommandGate gate = BoardCommandTable::Gate(r.command);
        EXPECT_EQ(gate.button, 0) << r.command;
        EXPECT_EQ(gate.right, r.right) << r.command;
        EXPECT_EQ(gate.refusal, QString::fromUtf8(r.refusal)) << r.command;
    }
}

TEST(BoardHandedNumber, OnlyWithDbbhAndASelection)
{
    // The number passes through only when the first argument is exactly 1 and the second is true.
    // Both 0 and 2 give an empty string, so testing the first argument for non-zero would not be
    // enough.
    EXPECT_EQ(BoardCommandTable::HandedNumber(1, true, QStringLiteral("8101")), QStringLiteral("8101"));
    EXPECT_EQ(BoardCommandTable::HandedNumber(1, false, QStringLiteral("8101")), QString());
    EXPECT_EQ(BoardCommandTable::HandedNumber(0, true, QStringLiteral("8101")), QString());
    EXPECT_EQ(BoardCommandTable::HandedNumber(2, true, QStringLiteral("8101")), QString());
}

// ---- Context menu and double-click -------------------------------------------------

QStringList Texts(const std::vector<BoardMenuItem>& items)
{
    QStringList texts;
    for (const auto& item : items)
        texts << QStringLiteral("%1 %2").arg(item.command).arg(item.text);
    return texts;
}

TEST(BoardContextMenu, RoomsWithAndWithoutLockEncoder)
{
    const QStringList withLock = Texts(BoardCommandTable::ContextMenu(1, 2));
    EXPECT_EQ(withLock, QStringList({"1006 来宾登记", "1007 宾客结账", "1008 更换房间", "32818 宾客续房", "1014 预收押金",
                                     "1010 合并账单", "1011 拆分帐单", "1013 消费登记", "32796 房态管理",
                                     "32819 更换登记", "32820 宾客制卡"}));
    // Derived from the longer list, so the check also holds the key card entry to the last place
    // and the other ten to the same order.
    QStringList withoutLock = withLock;
    withoutLock.removeLast();
    EXPECT_EQ(Texts(BoardCommandTable::ContextMenu(1, 0)), withoutLock);
}

TEST(BoardContextMenu, Numbers)
{
    const QStringList expected({"1006 来宾登记", "1007 宾客结账", "1008 更换牌号", "1009 更换登记", "1014 重新登记",
                                "1010 合并账单", "1011 拆分帐单", "1013 消费登记", "32831 复制消费"});
    EXPECT_EQ(Texts(BoardCommandTable::ContextMenu(3, 0)), expected);
    EXPECT_EQ(Texts(BoardCommandTable::ContextMenu(6, 1)), expected);
}

struct DoubleClickCase {
    const char* name;
    int nbhzt;
    // Needed beside nbhzt: with nbhzt 0, TileVacant leads to a check-in and TileReserved to the
    // reservation.
    TileState state;
    int venueKind;
    DoubleClickAction action;
    int command;
};

class BoardDoubleClickTest : public ::testing::TestWithParam<DoubleClickCase> {};

TEST_P(BoardDoubleClickTest, Decides)
{
    const DoubleClickAction action =
        BoardCommandTable::DoubleClick(GetParam().nbhzt, GetParam().state, GetParam().venueKind);
    EXPECT_EQ(action, GetParam().action);
    EXPECT_EQ(BoardCommandTable::DoubleClickCommand(action), GetParam().command);
}

// At nbhzt 1 the venue kind decides: kind 1 checks out (1007), kind 3 takes consumption (1013).
// The last row pairs nbhzt 9 with TileVacant to show that the tile state alone does not start a
// check-in.
INSTANTIATE_TEST_SUITE_P(
    Table, BoardDoubleClickTest,
    ::testing::Values(
        DoubleClickCase{"vacantChecksIn", 0, TileVacant, 1, DoubleClickAction::CheckIn, 1006},
        DoubleClickCase{"reservedShowsTheReservation", 0, TileReserved, 1, DoubleClickAction::ShowReservation, 0},
        DoubleClickCase{"occupiedRoomChecksOut", 1, TileWalkIn, 1, DoubleClickAction::Checkout, 1007},
        DoubleClickCase{"occupiedNumberTakesConsumption", 1, TileWalkIn, 3, DoubleClickAction::Consumption, 1013},
        DoubleClickCase{"repairShowsTheReason", 2, TileRepair, 2, DoubleClickAction::ShowRepairReason, 0},
        DoubleClickCase{"dirtyDoesNothing", 3, TileDirty, 1, DoubleClickAction::Nothing, 0},
        DoubleClickCase{"unknownStateDoesNothing", 9, TileVacant, 1, DoubleClickAction::Nothing, 0}),
    [](const ::testing::TestParamInfo<DoubleClickCase>& info) { return std::string(info.param.name); });

TEST(BoardDialogsSeam, OpensOnlyRegisteredDialogs)
{
    BoardDialogs dialogs;
    QStringList opened;
    // The callback holds opened by reference, so that list must be alive at each Open.
    dialogs.Register(QStringLiteral("CDlgGhbh"), [&](const QString& text) { opened << text; });
    EXPECT_TRUE(dialogs.IsAvailable(QStringLiteral("CDlgGhbh")));
    EXPECT_TRUE(dialogs.Open(QStringLiteral("CDlgGhbh"), QStringLiteral("101")));
    EXPECT_FALSE(dialogs.Open(QStringLiteral("CDlgCflbdj"), QStringLiteral("101")));
    EXPECT_EQ(opened, QStringList({"101"}));
    // Every target of the command table is a name the seam lists.
    const QStringList names = BoardDialogs::AllNames();
    // Walks 13 commands over 6 kinds, 78 pairs. The list is kept by hand, so a new command with a
    // dialog has to be added here for its name to be checked.
    for (int command : {1006, 1007, 1008, 1009, 1010, 1011, 1013, 1014, 32796, 32818, 32819, 32820, 32831})
        for (int kind = 1; kind <= 6; ++kind) {
            const QString dialog = BoardCommandTable::Target(command, kind).dialog;
            EXPECT_TRUE(dialog.isEmpty() || names.contains(dialog)) << dialog.toStdString();
        }
}

} // namespace
