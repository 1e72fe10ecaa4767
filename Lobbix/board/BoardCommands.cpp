/*
 * Decides what the board's commands mean in each venue kind and runs the dialog behind a name. A
 * key, button, menu item or double-click yields a command number; Gate then tells which button or
 * right must allow it, Target names the dialog and the kind of text to hand in, and
 * BoardDialogs::Open looks that name up and calls its opener. The table's methods keep no state
 * and answer from their arguments alone, so calling them in that order is up to the caller. The
 * only lasting data is the map of openers, which has to be filled through Register before Open can
 * do anything.
 */
#include "BoardCommands.h"

#include <common/Codes.h>

#include <Varnik/Global.h>

#include <QStringList>
#include <Qt>

// Command numbers start at 1006, so 0 cannot be mistaken for one and the caller can let an
// unmatched key pass on.
int BoardCommandTable::CommandForKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_F2:
        return CmdCheckIn;
    case Qt::Key_F3:
        return CmdCheckout;
    case Qt::Key_F4:
        return CmdChangeNumber;
    case Qt::Key_F5:
        return CmdChangeRegistration;
    case Qt::Key_F6:
        return CmdReRegister;
    // As the captions say: 合并账单(F7), 拆分账单(F8).
    case Qt::Key_F7:
        return CmdMergeBills;
    case Qt::Key_F8:
        return CmdSplitBill;
    case Qt::Key_F9:
        return CmdConsumption;
    case Qt::Key_F10:
        return CmdRefresh;
    default:
        return 0;
    }
}

// Starts from the number kinds' captions with every button enabled, adjusts them to the venue
// kind, then takes away what the account has no right to. The result carries the rights check with
// it: Gate names only the button for these commands.
std::vector<BoardButton> BoardCommandTable::Buttons(int venueKind, const std::function<bool(int)>& hasRight)
{
    std::vector<BoardButton> buttons{
        {CmdCheckIn, QStringLiteral("来宾登记(F2)"), true},
        {CmdCheckout, QStringLiteral("宾客结账(F3)"), true},
        {CmdChangeNumber, QStringLiteral("更换牌号(F4)"), true},
        {CmdChangeRegistration, QStringLiteral("更换登记(F5)"), true},
        {CmdReRegister, QStringLiteral("重新登记(F6)"), true},
        {CmdMergeBills, QStringLiteral("合并账单(F7)"), true},
        {CmdSplitBill, QStringLiteral("拆分账单(F8)"), true},
        {CmdConsumption, QStringLiteral("消费登记(F9)"), true},
        {CmdRefresh, QStringLiteral("刷新(F10)"), true},
    };
    auto button = [&buttons](int id) -> BoardButton& {
        for (BoardButton& b : buttons)
            if (b.id == id)
                return b;
        // Reached only for an id outside the list above, which no call in this method passes; a
        // reference has to be returned on that path too.
        return buttons.front();
    };
    // The first reason stays. In a shop the checkout button is disabled as unused there, and a
    // missing right 7 found later leaves that tool tip alone.
    auto disable = [&](int id, const QString& reason) {
        BoardButton& b = button(id);
        if (b.enabled)
            b.disabledReason = reason;
        b.enabled = false;
    };
    auto disableWithout = [&](int id, int right) {
        if (!hasRight(right))
            disable(id, CGlobal::NoRightText());
    };

    // Guest rooms reuse three command numbers under other captions. Re-registering becomes taking
    // a deposit and needs right 7 here, the same right as checkout.
    if (Is(venueKind, lobbix::VenueKind::GuestRooms)) {
        button(CmdReRegister).caption = QStringLiteral("预收押金(F6)");
        disableWithout(CmdReRegister, 7);
        button(CmdChangeNumber).caption = QStringLiteral("更换房间(F4)");
        button(CmdChangeRegistration).caption = QStringLiteral("宾客续房(F5)");
    } else if (Is(venueKind, lobbix::VenueKind::HandTags)) {
        disable(CmdChangeRegistration, QStringLiteral("手牌场所不使用此功能"));
        disable(CmdReRegister, QStringLiteral("手牌场所不使用此功能"));
    } else if (Is(venueKind, lobbix::VenueKind::Shop)) {
        for (int id : {CmdCheckout, CmdChangeNumber, CmdChangeRegistration, CmdMergeBills, CmdSplitBill,
                       CmdConsumption, CmdRefresh})
            disable(id, QStringLiteral("超市不使用此功能"));
    }

    // These run after the venue kind's changes so that a button the venue does not use keeps that
    // reason instead of the missing right. The refresh is bound to no right.
    disableWithout(CmdCheckIn, 6);
    disableWithout(CmdCheckout, 7);
    disableWithout(CmdChangeNumber, 8);
    // In guest rooms this button extends a stay and needs right 6, as CmdExtendStay does in Gate;
    // elsewhere it changes a registration and needs right 9. The two places must be changed
    // together.
    disableWithout(CmdChangeRegistration, Is(venueKind, lobbix::VenueKind::GuestRooms) ? 6 : 9);
    disableWithout(CmdMergeBills, 10);
    disableWithout(CmdSplitBill, 11);
    disableWithout(CmdConsumption, 12);
    return buttons;
}

bool BoardCommandTable::FiltersEnabled(int venueKind)
{
    return !Is(venueKind, lobbix::VenueKind::Shop);
}

// Commands with a button of their own give only that button, since Buttons has already turned
// missing rights into a disabled state. Commands found only in the context menu have no such
// button and carry the right and its refusal text themselves.
CommandGate BoardCommandTable::Gate(int command)
{
    switch (command) {
    case CmdCheckIn:
    case CmdCheckout:
    case CmdChangeNumber:
    case CmdChangeRegistration:
    case CmdMergeBills:
    case CmdSplitBill:
    case CmdConsumption:
    case CmdReRegister:
        return {command, 0, {}};
    case CmdCopyConsumption:
        // Copying consumption has no button, so it borrows the consumption button and with it
        // right 12.
        return {CmdConsumption, 0, {}};
    case CmdRoomStates:
        return {0, 90, QStringLiteral("没有房态管理权限")};
    case CmdExtendStay:
    case CmdGuestKeyCard:
        return {0, 6, QStringLiteral("没有登记权限")};
    case CmdRoomChangeRegistration:
        return {0, 9, QStringLiteral("没有更换登记权限")};
    default:
        // The refresh and unknown numbers get a gate that asks for neither a button nor a right.
        return {};
    }
}

// One command number can lead to different dialogs: checkout opens CDlgKfMulbjz for guest rooms,
// CDlgCflbjz for number kinds and nothing for a shop. An empty dialog name is the answer for a
// command that the venue kind does not have.
CommandTarget BoardCommandTable::Target(int command, int venueKind)
{
    const bool rooms = Is(venueKind, lobbix::VenueKind::GuestRooms);
    const bool shop = Is(venueKind, lobbix::VenueKind::Shop);
    auto dialog = [](const char* name, HandIn handIn) { return CommandTarget{QString::fromLatin1(name), handIn}; };
    switch (command) {
    case CmdCheckIn:
        if (rooms)
            return dialog("CDlgKfnewLbdj", HandIn::Number);
        return shop ? dialog("CDlgCsLbdj", HandIn::Nothing) : dialog("CDlgCflbdj", HandIn::Number);
    case CmdCheckout:
        if (shop)
            return {};
        return rooms ? dialog("CDlgKfMulbjz", HandIn::Number) : dialog("CDlgCflbjz", HandIn::Number);
    case CmdChangeNumber:
        return shop ? CommandTarget{} : dialog("CDlgGhbh", HandIn::Number);
    case CmdChangeRegistration:
        if (shop)
            return {};
        return rooms ? dialog("CDlgBkxf", HandIn::Number) : dialog("CDlgCfGhdj", HandIn::Number);
    case CmdMergeBills:
        return shop ? CommandTarget{} : dialog("CDlgCfhbzd", HandIn::Nothing);
    case CmdSplitBill:
        return shop ? CommandTarget{} : dialog("CDlgCffczd", HandIn::Nothing);
    case CmdConsumption:
        return shop ? CommandTarget{} : dialog("CDlgXiaofeidengji", HandIn::Number);
    case CmdReRegister:
        return rooms ? dialog("CDlgKfysyj", HandIn::Number) : dialog("CDlgCfcxdj", HandIn::Nothing);
    case CmdCopyConsumption:
        return dialog("CDlgXfCopy", HandIn::Number);
    case CmdRoomStates:
        return dialog("CDlgKfftgl", HandIn::Nothing);
    case CmdExtendStay:
        // The same dialog as CmdChangeRegistration opens for guest rooms, but here a selected room
        // is required and its name is passed whatever Dbbh says.
        return dialog("CDlgBkxf", HandIn::SelectedRoom);
    case CmdRoomChangeRegistration:
        return dialog("CDlgKfnewsGhdj", HandIn::SelectedRoom);
    case CmdGuestKeyCard:
        return {boarddialog::kGuestKeyCard, HandIn::SelectedRoom};
    default:
        return {};
    }
}

// The items leave `enabled` at its default of true; whether a command may run or has an opener is
// not looked at here.
std::vector<BoardMenuItem> BoardCommandTable::ContextMenu(int venueKind, int lockKind)
{
    if (!Is(venueKind, lobbix::VenueKind::GuestRooms))
        return {{CmdCheckIn, QStringLiteral("来宾登记")},       {CmdCheckout, QStringLiteral("宾客结账")},
                {CmdChangeNumber, QStringLiteral("更换牌号")},  {CmdChangeRegistration, QStringLiteral("更换登记")},
                {CmdReRegister, QStringLiteral("重新登记")},    {CmdMergeBills, QStringLiteral("合并账单")},
                {CmdSplitBill, QStringLiteral("拆分帐单")},     {CmdConsumption, QStringLiteral("消费登记")},
                {CmdCopyConsumption, QStringLiteral("复制消费")}};
    std::vector<BoardMenuItem> items{
        {CmdCheckIn, QStringLiteral("来宾登记")},     {CmdCheckout, QStringLiteral("宾客结账")},
        {CmdChangeNumber, QStringLiteral("更换房间")}, {CmdExtendStay, QStringLiteral("宾客续房")},
        {CmdReRegister, QStringLiteral("预收押金")},   {CmdMergeBills, QStringLiteral("合并账单")},
        {CmdSplitBill, QStringLiteral("拆分帐单")},    {CmdConsumption, QStringLiteral("消费登记")},
        {CmdRoomStates, QStringLiteral("房态管理")},   {CmdRoomChangeRegistration, QStringLiteral("更换登记")},
        {CmdGuestKeyCard, QStringLiteral("宾客制卡")},
    };
    // Walking from the end keeps the indexes still to be visited valid after an erase. The item is
    // found by its text, so a new caption in the list above must be repeated in this comparison.
    if (Is(lockKind, lobbix::LockKind::None))
        for (int i = int(items.size()) - 1; i >= 0; --i)
            if (items[i].text == QStringLiteral("宾客制卡"))
                items.erase(items.begin() + i);
    return items;
}

// The tile state matters only for a vacant number, where a reservation in force is shown instead
// of opening check-in. States without a case, such as Dirty, do nothing.
DoubleClickAction BoardCommandTable::DoubleClick(int nbhzt, TileState state, int venueKind)
{
    switch (static_cast<lobbix::NumberState>(nbhzt)) {
    case lobbix::NumberState::Vacant:
        return state == TileReserved ? DoubleClickAction::ShowReservation : DoubleClickAction::CheckIn;
    case lobbix::NumberState::Occupied:
        return Is(venueKind, lobbix::VenueKind::GuestRooms) ? DoubleClickAction::Checkout : DoubleClickAction::Consumption;
    case lobbix::NumberState::Repair:
        return DoubleClickAction::ShowRepairReason;
    default:
        return DoubleClickAction::Nothing;
    }
}

// Gate and command coincide because check-in, checkout and consumption are each gated by their own
// button. An action opening a command without a button would need a separate answer here.
int BoardCommandTable::DoubleClickGate(DoubleClickAction action)
{
    return DoubleClickCommand(action);
}

int BoardCommandTable::DoubleClickCommand(DoubleClickAction action)
{
    switch (action) {
    case DoubleClickAction::CheckIn:
        return CmdCheckIn;
    case DoubleClickAction::Checkout:
        return CmdCheckout;
    case DoubleClickAction::Consumption:
        return CmdConsumption;
    default:
        return 0;
    }
}

QString BoardCommandTable::HandedNumber(int dbbh, bool tileSelected, const QString& selectedName)
{
    return dbbh == 1 && tileSelected ? selectedName : QString();
}

// Registering a name again replaces its opener, which lets a caller swap in its own.
void BoardDialogs::Register(const QString& dialog, Opener opener)
{
    m_openers[dialog] = std::move(opener);
}

bool BoardDialogs::IsAvailable(const QString& dialog) const
{
    const auto it = m_openers.find(dialog);
    // An entry holding an empty function counts as missing, the same test as in Open, where
    // calling it would throw std::bad_function_call.
    return it != m_openers.end() && it->second;
}

bool BoardDialogs::Open(const QString& dialog, const QString& handedIn) const
{
    const auto it = m_openers.find(dialog);
    if (it == m_openers.end() || !it->second)
        return false;
    // The opener runs before this returns, so true means that it was called, not that the user
    // completed anything in the dialog.
    it->second(handedIn);
    return true;
}

// Holds each dialog name Target can return, once even where two commands share it, as with
// CDlgBkxf. Nothing ties the two lists together, so a dialog added to Target has to be added here
// as well.
QStringList BoardDialogs::AllNames()
{
    return {QStringLiteral("CDlgKfnewLbdj"), QStringLiteral("CDlgCflbdj"),        QStringLiteral("CDlgCsLbdj"),
            QStringLiteral("CDlgKfMulbjz"),  QStringLiteral("CDlgCflbjz"),        QStringLiteral("CDlgGhbh"),
            QStringLiteral("CDlgBkxf"),      QStringLiteral("CDlgCfGhdj"),        QStringLiteral("CDlgCfhbzd"),
            QStringLiteral("CDlgCffczd"),    QStringLiteral("CDlgXiaofeidengji"), QStringLiteral("CDlgKfysyj"),
            QStringLiteral("CDlgCfcxdj"),    QStringLiteral("CDlgXfCopy"),        QStringLiteral("CDlgKfftgl"),
            QStringLiteral("CDlgKfnewsGhdj"), boarddialog::kGuestKeyCard};
}

BoardDialogs& BoardDialogs::Standard()
{
    // Created on the first call and kept until the program ends, so every caller shares one set of
    // openers.
    static BoardDialogs standard;
    return standard;
}
