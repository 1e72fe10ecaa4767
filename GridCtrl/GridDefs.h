#pragma once
// The small vocabulary the grid control shares with its owner: colour words,
// text format flags, key and scroll codes, cell state bits, the notification
// codes and the records that travel with them. The numeric values are the
// ones the grid's callers have always used, so stored formats and codes keep
// their meaning.

#include <QColor>
#include <QFont>
#include <QString>
#include <QtGlobal>

#include <cstdint>

using UINT = unsigned int;
using DWORD = std::uint32_t;
using LPARAM = qintptr;
using LRESULT = qintptr;
using COLORREF = std::uint32_t;

// A colour as red, green and blue bytes (red lowest).
constexpr COLORREF RGB(int r, int g, int b)
{
    return COLORREF(r & 0xFF) | (COLORREF(g & 0xFF) << 8) | (COLORREF(b & 0xFF) << 16);
}
// "Use the default": a cell or tip colour that takes its default's value.
constexpr COLORREF CLR_DEFAULT = 0xFF000000u;

// The QColor of a colour word; CLR_DEFAULT gives an invalid colour.
inline QColor ToQColor(COLORREF colour)
{
    if (colour == CLR_DEFAULT)
        return {};
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}
inline COLORREF FromQColor(const QColor& colour)
{
    return RGB(colour.red(), colour.green(), colour.blue());
}

// System colours the grid reads, taken from the application palette.
enum SystemColour {
    COLOR_WINDOW,
    COLOR_WINDOWTEXT,
    COLOR_BTNFACE,
    COLOR_BTNSHADOW,
    COLOR_HIGHLIGHT,
    COLOR_HIGHLIGHTTEXT,
    COLOR_3DHIGHLIGHT,
    COLOR_3DSHADOW,
    COLOR_3DDKSHADOW,
    COLOR_INFOBK,
    COLOR_INFOTEXT,
};
COLORREF GetSysColor(SystemColour which);

// Text format flags of a cell (how its text sits in its rectangle).
enum : DWORD {
    DT_TOP = 0x0000,
    DT_LEFT = 0x0000,
    DT_CENTER = 0x0001,
    DT_RIGHT = 0x0002,
    DT_VCENTER = 0x0004,
    DT_BOTTOM = 0x0008,
    DT_WORDBREAK = 0x0010,
    DT_SINGLELINE = 0x0020,
    DT_EXPANDTABS = 0x0040,
    DT_NOCLIP = 0x0100,
    DT_CALCRECT = 0x0400,
    DT_NOPREFIX = 0x0800,
    DT_END_ELLIPSIS = 0x8000,
};

// Key codes of the grid's keyboard handling.
enum : UINT {
    VK_LBUTTON = 0x01,
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_F2 = 0x71,
};

// The key code of a Qt key, 0 for keys the grid does not know; letters give
// their capital.
UINT VirtualKeyOf(int qtKey);

// The first character handed to an edit that a navigation key (Tab, a paging
// or an arrow key) starts, kept apart from typed characters so that a typed
// space or '(' is never taken for a key.
constexpr UINT kEditNavigationKey = 0x110000;
constexpr UINT EditNavigationKey(UINT vk) { return kEditNavigationKey | vk; }
constexpr bool IsEditNavigationKey(UINT first) { return (first & kEditNavigationKey) != 0; }

// Scroll codes of the two scroll bars.
enum : int {
    SB_LINEUP = 0,
    SB_LINELEFT = 0,
    SB_LINEDOWN = 1,
    SB_LINERIGHT = 1,
    SB_PAGEUP = 2,
    SB_PAGELEFT = 2,
    SB_PAGEDOWN = 3,
    SB_PAGERIGHT = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_TOP = 6,
    SB_LEFT = 6,
    SB_BOTTOM = 7,
    SB_RIGHT = 7,
    SB_ENDSCROLL = 8,
};
enum : int { SB_HORZ = 0, SB_VERT = 1, SB_BOTH = 3 };

// Mouse and key flags of a mouse event.
enum : UINT { MK_LBUTTON = 0x01, MK_RBUTTON = 0x02, MK_SHIFT = 0x04, MK_CONTROL = 0x08 };

// Drop effects of drag and drop.
enum : DWORD { DROPEFFECT_NONE = 0, DROPEFFECT_COPY = 1, DROPEFFECT_MOVE = 2 };

// State bits of a cell.
struct GridCellState {
    enum : DWORD {
        Focused = 0x01,
        Selected = 0x02,
        DropHighlighted = 0x04,
        ReadOnly = 0x08,
        Fixed = 0x10,
        FixedRow = 0x20,
        FixedColumn = 0x40,
        Modified = 0x80,
    };
};

// What the mouse is doing in the grid.
enum class GridMouseMode {
    Idle = 0,
    SelectingAll = 1,
    SelectingColumns = 2,
    SelectingRows = 3,
    SelectingCells = 4,
    OverRowDivider = 6,
    ResizingRow = 7,
    OverColumnDivider = 8,
    ResizingColumn = 9,
    EditPending = 10,
    DragPending = 11,
    Dragging = 12,
};

// Which fields of a GridItem are valid.
struct GridItemMask {
    enum : UINT {
        Text = 0x001,
        Image = 0x002,
        Data = 0x004,
        State = 0x008,
        Background = 0x010,
        Foreground = 0x020,
        Format = 0x040,
        Font = 0x080,
        Margin = 0x100,
    };
};

// GetNextItem: what a cell must carry (low bits) and where to look (high bits).
struct GridNextItem {
    enum : int {
        Focused = 0x01,
        Selected = 0x02,
        DropHighlighted = 0x04,
        ReadOnly = 0x08,
        Fixed = 0x10,
        Modified = 0x20,
        Above = 0x100,
        Below = 0x200,
        ToLeft = 0x400,
        ToRight = 0x800,
        Area = Below | ToRight,
        All = Below | ToLeft | ToRight,
    };
};

// Notification codes the grid sends to its owner.
enum : int {
    NM_CLICK = -2,
    NM_DBLCLK = -3,
    NM_RCLICK = -5,
    LVN_ITEMCHANGING = -100,
    LVN_ITEMCHANGED = -101,
    LVN_BEGINLABELEDITA = -105,
    LVN_ENDLABELEDITA = -106,
    LVN_BEGINDRAG = -109,
    LVN_ODCACHEHINT = -113,
    LVN_GETDISPINFO = -150,
};

// The control id of the in-place editor.
constexpr UINT IDC_INPLACE_CONTROL = 8;

class QWidget;

// The header of every notification: sender, its control id, the code.
struct NMHDR {
    QWidget* hwndFrom = nullptr;
    UINT idFrom = 0;
    int code = 0;
};

// A cell notification.
struct NMGRIDCELL {
    NMHDR hdr;
    int iRow = -1;
    int iColumn = -1;
};

// One cell's content as it travels between the grid, its editor and its owner.
struct GridItem {
    int row = -1;
    int col = -1;
    UINT mask = 0;
    UINT nState = 0;
    UINT nFormat = 0;
    int iImage = -1;
    COLORREF crBkClr = CLR_DEFAULT;
    COLORREF crFgClr = CLR_DEFAULT;
    LPARAM lParam = 0;
    QFont lfFont;
    UINT nMargin = 0;
    QString strText;
};

// Virtual mode: the owner fills in the item the grid asks for.
struct GridDispInfo {
    NMHDR hdr;
    GridItem item;
};
