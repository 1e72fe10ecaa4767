#pragma once
// What the board's commands do, without widgets: which button, key and menu
// item sends which command, how the buttons are labelled and enabled, which
// right and selection a command needs, which dialog it opens in each venue
// kind and what it hands in. BoardDialogs is the one seam through which the
// dialogs of the other subsystems are opened.

#include "TileState.h"

#include <QString>

#include <functional>
#include <map>
#include <vector>

// Command numbers of the board (buttons, keys, context menu).
enum BoardCommand : int {
    CmdCheckIn = 1006,
    CmdCheckout = 1007,
    CmdChangeNumber = 1008,
    CmdChangeRegistration = 1009, // extend stay for rooms
    CmdMergeBills = 1010,
    CmdSplitBill = 1011,
    CmdRefresh = 1012,
    CmdConsumption = 1013,
    CmdReRegister = 1014,         // deposit for rooms
    CmdRoomStates = 32796,
    CmdExtendStay = 32818,
    CmdRoomChangeRegistration = 32819,
    CmdGuestKeyCard = 32820,
    CmdCopyConsumption = 32831,
};

// Names the dialog seam knows: the dialog classes, and the guest key card,
// which writes a card without a dialog of its own.
namespace boarddialog {
inline const QString kGuestKeyCard = QStringLiteral("GuestKeyCard");
}

// What a command hands to its dialog.
enum class HandIn {
    Nothing,      // no text
    Number,       // the selected tile's name when Dbbh is 1, else empty
    SelectedRoom, // a selected tile is required and its name always passed
};

// The dialog a command opens in one venue kind; an empty name opens nothing.
struct CommandTarget {
    QString dialog;
    HandIn handIn = HandIn::Nothing;
};

// What must hold before a command runs.
struct CommandGate {
    int button = 0;        // the command's button must be enabled (0: none)
    int right = 0;         // the account must hold this right (0: none)
    QString refusal;       // shown (caption "提示") when the right is missing
};

// One button after the board's set-up.
struct BoardButton {
    int id = 0;
    QString caption;
    bool enabled = true;
    // Why the button is disabled (its tool tip); empty while enabled.
    QString disabledReason{};
};

struct BoardMenuItem {
    int command = 0;
    QString text;
    bool enabled = true; // false while the command's screen does not exist
};

// What a double-click on a tile does.
enum class DoubleClickAction {
    Nothing,
    ShowReservation,  // message with the reservation in force
    CheckIn,          // OpenCheckIn with the tile's name
    Checkout,         // OpenCheckout with the tile's name
    Consumption,      // OpenConsumption with the tile's name
    ShowRepairReason, // message with the number's strms
};

class BoardCommandTable {
public:
    // The command of a function key (Qt::Key_F2 ... Qt::Key_F10) pressed
    // without modifiers; 0 for any other key.
    static int CommandForKey(int qtKey);

    // The buttons with the captions and enabled states of a venue kind for
    // an account (`hasRight(n)` answers whether it holds right n), in the
    // order of the template.
    static std::vector<BoardButton> Buttons(int venueKind, const std::function<bool(int)>& hasRight);
    // Whether the two filter combos are enabled.
    static bool FiltersEnabled(int venueKind);

    // The gate of a command; the refresh has none.
    static CommandGate Gate(int command);
    // The dialog a command opens in a venue kind (kinds other than 1 and 6
    // are number kinds).
    static CommandTarget Target(int command, int venueKind);

    // The context menu: the guest-room sub-menu for venue kind 1 (without
    // "宾客制卡" when no lock encoder is configured), else the number one.
    static std::vector<BoardMenuItem> ContextMenu(int venueKind, int lockKind);

    // The double-click's action for a number's NumberState and tile state.
    static DoubleClickAction DoubleClick(int nbhzt, TileState state, int venueKind);
    // The command whose button gates a double-click action (0: not gated).
    static int DoubleClickGate(DoubleClickAction action);
    // The command whose dialog a double-click action opens (0: none).
    static int DoubleClickCommand(DoubleClickAction action);

    // The number a command hands in: the selected tile's name when Dbbh is 1
    // and a tile is selected, else empty.
    static QString HandedNumber(int dbbh, bool tileSelected, const QString& selectedName);
};

// The openers of the dialogs the board starts, by dialog class name. A
// subsystem that builds one of these dialogs registers its opener in
// InstallStandardBoardDialogs (app/StandardDialogs.cpp); a test registers its
// own.
// A name without an opener opens nothing.
class BoardDialogs {
public:
    // Runs the dialog modally with the handed-in text (empty when the
    // command hands in nothing) and reads nothing back.
    using Opener = std::function<void(const QString& handedIn)>;

    void Register(const QString& dialog, Opener opener);
    bool IsAvailable(const QString& dialog) const;
    // Opens `dialog`: false when it has no opener.
    bool Open(const QString& dialog, const QString& handedIn) const;
    // Every name the board can ask for.
    static QStringList AllNames();

    // The registry the board uses unless it is given another one; empty
    // until the shell installs the standard openers.
    static BoardDialogs& Standard();

private:
    std::map<QString, Opener> m_openers;
};
