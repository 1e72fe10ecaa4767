#pragma once
// The outlook-style launcher bar: a column of folder buttons with the open
// folder's items (an image with its caption, large or small) in the space
// between the buttons above it and below it. Pressing a folder button opens
// that folder with a slide, clicking an item tells the owner which one; the
// open folder scrolls with two arrow buttons when its items do not fit.
// Folders and items can be renamed in place (CGfxGroupEdit) and, when the
// owner allows it, items dragged to another place in their folder.
//
// The owner listens to BarNotify and BarNotifyRecord, which carry what the
// WM_BAR_NOTIFY message carries. Geometry lives in OutBarLayout; this class
// measures, paints and follows the mouse. A press is followed by mouse
// events on the bar (the button holds the mouse), not by a nested loop; the
// slide and the timers are QTimers whose slots a caller may run directly.

#include "ImageList.h"
#include "OutBarLayout.h"

#include <QCursor>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

class CGfxGroupEdit;

// The flag word of the bar (GetFlags, ModifyFlags); bits 0x0002 to 0x0040
// are kept and returned but change nothing.
enum BarFlags : quint32 {
    BAR_SMALL_ICONS = 0x0001,
    BAR_DRAG_ITEMS = 0x0080,
    BAR_ANIMATE_FOLDERS = 0x0100,
    BAR_SELECT_HIGHLIGHT = 0x0200,
};

// What HitTest found under a point.
enum BarHitKind {
    BAR_HIT_NONE = -1,
    BAR_HIT_FOLDER = 0,
    BAR_HIT_ITEM = 1,
    BAR_HIT_SCROLL_UP = 2,
    BAR_HIT_SCROLL_DOWN = 3,
};

// The notification codes (the wParam of WM_BAR_NOTIFY).
enum BarNotifyCode {
    BAR_ITEM_CLICKED = 1,
    BAR_ITEM_EDITED = 2,
    BAR_FOLDER_EDITED = 3,
    BAR_ITEM_DRAGGED = 4,
    BAR_FOLDER_CHANGED = 5,
};

// The index BAR_ITEM_CLICKED carries when a press of a folder button ended.
constexpr int BAR_PRESS_DONE = 10000;

// Image-list kinds of SetImageList and SetFolderImageList.
enum BarImageKind {
    BAR_IMAGES_SMALL = 1,
    BAR_IMAGES_LARGE = 2,
};

// The part of an item GetItemSize measures.
enum ItemPart {
    ITEM_PART_ICON = 1,
    ITEM_PART_LABEL = 2,
    ITEM_PART_ALL = 3,
};

// The two commands of the bar (no menu of the program sends them).
enum BarCommand {
    BAR_CMD_LARGE_ICONS = 0,
    BAR_CMD_SMALL_ICONS = 1,
};

// What a rename or a drag tells the owner. A rename fills nIndex and
// pszText, a drag nDragFolder and nDragItem.
struct BarNotifyInfo {
    int nIndex = -1;     // the folder or item whose caption was edited
    QString pszText;     // the new caption
    int nDragFolder = -1; // the open folder of the drag
    int nDragItem = -1;  // where the dragged item was before the move
};

// One item of a folder.
class COutBarItem {
public:
    COutBarItem(const QString& pszName, int nImage, quint32 dwData);
    virtual ~COutBarItem() = default;

    int m_nImage;      // index in the image list; negative: no image
    QString m_pszName; // the caption; null when the item has none
    quint32 m_dwData;  // the caller's data word
    // A disabled item is drawn grey and a click on it tells the owner
    // nothing (its command does not exist yet).
    bool m_bEnabled = true;
};

// One folder of the bar; it owns its items.
class COutBarFolder {
public:
    COutBarFolder(const QString& pszName, quint32 dwData);
    virtual ~COutBarFolder() = default;

    QString m_pszName;
    quint32 m_dwData;
    // The folder's own image lists; null uses the bar's. Not owned.
    CImageList* m_pLargeImages = nullptr;
    CImageList* m_pSmallImages = nullptr;
    std::vector<std::unique_ptr<COutBarItem>> m_arrItems;
    // A window the folder shows instead of items; not owned.
    QPointer<QWidget> m_pChild;
};

class CGfxOutBarCtrl : public QWidget {
    Q_OBJECT
public:
    // Colours of the bar.
    static const QColor kBackground; // behind the items
    static const QColor kDarkLine;   // button lines and edges
    static const QColor kButtonFace; // folder button face, light side of item frames
    static const QColor kText;       // item captions
    static const QColor kDisabledText; // captions of disabled items

    CGfxOutBarCtrl();
    ~CGfxOutBarCtrl() override;

    // Makes the bar a visible child of pParent at `rect`, with the control
    // id as its object name and dwFlags as its flag word.
    bool Create(const QRect& rect, QWidget* pParent, int nID, quint32 dwFlags);

    // Clears the dwRemove bits and sets the dwAdd bits, then repaints.
    void ModifyFlags(quint32 dwRemove, quint32 dwAdd, unsigned nRedraw = 0);
    quint32 GetFlags() const { return m_dwFlags; }

    // Sets the bar's small (BAR_IMAGES_SMALL) or large (BAR_IMAGES_LARGE)
    // list and returns the previous one; any other kind changes nothing and
    // returns null. The lists are the caller's and must outlive the bar.
    CImageList* SetImageList(CImageList* pList, int nKind);
    CImageList* GetImageList(int nKind) const;

    // Milliseconds between the steps of the folder slide; a negative value
    // switches the slide off, 0 steps without waiting.
    void SetAnimationDelay(long nMs);
    // Starts the jiggle of the selected item's image every nMs ms (timer 3);
    // 0 or less stops it.
    void SetHighlightTimer(int nMs);

    bool IsSmallIconView() const { return (m_dwFlags & BAR_SMALL_ICONS) != 0; }
    // Switches the view and scrolls the open folder to its top.
    void SetSmallIconView(bool bSmall);

    // Appends a folder; returns its index.
    int AddFolder(const QString& pszName, quint32 dwData);
    // Appends a folder that shows pChild (a child of the bar) instead of
    // items; returns its index.
    int AddFolderWithChild(const QString& pszName, QWidget* pChild, quint32 dwData);
    // Inserts an item into folder nFolder at nIndex (appends when nIndex is
    // below 0 or past the last item); returns the index used, -1 when
    // nFolder is not a folder.
    int InsertItem(int nFolder, int nIndex, const QString& pszText, int nImage, quint32 dwData);
    // Deletes the folder. When the open folder was it or below it, the folder
    // above the removed one opens (folder 0 when the first was removed).
    void RemoveFolder(int nFolder);
    // Deletes an item of the open folder; nothing for an invalid index.
    void RemoveItem(int nItem);
    void SetFolderText(int nFolder, const QString& pszText);
    // Replaces the caption of an item of the open folder.
    void SetItemText(int nItem, const QString& pszText);

    // Opens folder nFolder: slides to it when folder animation is on, shows
    // its child window, scrolls to its top and clears the selection, then
    // sends BAR_FOLDER_CHANGED. Nothing for an index that is not a folder.
    void SetSelFolder(int nFolder);
    int GetSelFolder() const { return m_nSelFolder; }
    int GetFolderCount() const { return int(m_arrFolder.size()); }
    // Items of the open folder; 0 when no valid folder is open.
    int GetItemCount() const;
    bool IsValidItem(int nItem) const;
    // The item queries act on the open folder and answer 0 or an empty text
    // for an invalid index; the setters then change nothing.
    quint32 GetItemData(int nItem) const;
    int GetItemImage(int nItem) const;
    void SetItemData(int nItem, quint32 dwData);
    void SetItemImage(int nItem, int nImage);
    QString GetItemText(int nItem) const;
    // Enables or disables item nItem of folder nFolder; nothing for an item
    // that does not exist.
    void SetItemEnabled(int nFolder, int nItem, bool bEnabled);
    // False for a disabled item and for one that does not exist.
    bool IsItemEnabled(int nFolder, int nItem) const;
    // nFolder -1 means the open folder; 0 and null for no such folder.
    quint32 GetFolderData(int nFolder = -1) const;
    QWidget* GetFolderChild(int nFolder = -1) const;
    QString GetFolderText(int nFolder) const;
    // Sets the folder's own small or large list; returns the previous one.
    CImageList* SetFolderImageList(int nFolder, CImageList* pList, int nKind);
    // The folder's own list of that size, or else the bar's.
    CImageList* GetFolderImageList(int nFolder, bool bSmall) const;

    // What lies under a client point (BarHitKind); nIndex receives the
    // folder or item index. The arrows count only while the last paint
    // showed them.
    int HitTest(const QPoint& pt, int& nIndex) const;

    // Opens the in-place editor over a folder button or over the caption of
    // an item of the open folder.
    void StartFolderRename(int nFolder);
    void StartItemRename(int nItem);

    // Geometry in client coordinates (rules in OutBarLayout).
    QRect GetInsideRect() const;
    // False for a folder index that does not exist.
    bool GetFolderRect(int nFolder, QRect& rect) const;
    // The size of one part of item nIndex of folder nFolder in the current
    // view: its image (from the folder's list for the view), its caption, or
    // the whole item.
    QSize GetItemSize(int nFolder, int nIndex, int nPart) const;
    QRect GetItemRect(int nFolder, int nIndex) const;
    QRect GetIconRect(int nFolder, int nIndex) const;
    QRect GetLabelRect(int nFolder, int nIndex) const;
    // The items of nFolder shown whole from m_nFirstItem on.
    void GetVisibleRange(int nFolder, int& nFirst, int& nLast) const;
    // Where the drop mark of position nPos (an item index, or the item count
    // for after the last item) lies; returns its kind (0 above the first
    // item, 1 between two items, 2 after the last).
    int GetDropMarkRect(int nPos, QRect& rect) const;

    // The scroll arrows as the last paint placed them.
    bool IsUpArrowShown() const { return m_bUpArrow; }
    bool IsDownArrowShown() const { return m_bDownArrow; }
    bool IsUpArrowPressed() const { return m_bUpPressed; }
    bool IsDownArrowPressed() const { return m_bDownPressed; }
    QRect GetUpArrowRect() const { return m_rcUpArrow; }
    QRect GetDownArrowRect() const { return m_rcDownArrow; }
    // The side of both arrows (the width of a vertical scroll bar).
    int ArrowSize() const;

    // The marks the mouse leaves: hovered folder and item (-1 none), whether
    // the hovered item looks pressed, the folder button drawn pressed, the
    // drop position of a drag (-1 none).
    int GetHoverFolder() const { return m_nHoverFolder; }
    int GetHoverItem() const { return m_nHoverItem; }
    bool IsHoverItemPressed() const { return m_bHoverItemPressed; }
    int GetPressedFolder() const { return m_nPressedFolder; }
    int GetDropPosition() const { return m_nDropPos; }

    // The jiggle (timer 3): its period, tick, and the shift of the last
    // image it drew (none: item -1).
    int GetJiggleTimer() const { return m_nJiggleTimer; }
    int GetJiggleTick() const { return m_nJiggleTick; }
    int GetJiggledItem() const { return m_nJiggleItem; }
    QPoint GetJiggleShift() const { return m_ptJiggle; }
    long GetAnimationDelay() const { return m_nAnimDelay; }

    // The folder slide: whether one runs, the top of the sliding button at
    // the last step, the steps still to come, and the picture shown.
    bool IsAnimating() const { return m_anim.bRunning; }
    int AnimationPosition() const { return m_anim.y; }
    int AnimationStepsLeft() const;
    const QPixmap& AnimationFrame() const { return m_anim.screen; }

    // The timers: 1 hover (100 ms), 2 scroll repeat (300 ms), 3 jiggle.
    QTimer* HoverTimer() { return &m_timerHover; }
    QTimer* ScrollTimer() { return &m_timerScroll; }
    QTimer* JiggleTimer() { return &m_timerJiggle; }
    QTimer* AnimationTimer() { return &m_timerAnimation; }

    // Commands BAR_CMD_LARGE_ICONS and BAR_CMD_SMALL_ICONS: each is enabled
    // only in the other view.
    bool IsCommandEnabled(int nCommand) const;
    void OnCommand(int nCommand);

    // Index of the open folder; the owner sets it directly after adding the
    // folders (no slide, no notification).
    int m_nSelFolder = 1;
    // First item shown in the open folder (the scroll position).
    int m_nFirstItem = 0;
    // The item of the open folder clicked last; -1 none.
    int m_nSelItem = -1;

signals:
    // WM_BAR_NOTIFY with an index: BAR_ITEM_CLICKED with the clicked item of
    // the open folder, or BAR_PRESS_DONE when a folder-button press ended;
    // BAR_FOLDER_CHANGED with the folder SetSelFolder opened.
    void BarNotify(int nCode, int lParam);
    // WM_BAR_NOTIFY with the record: BAR_ITEM_EDITED, BAR_FOLDER_EDITED and
    // BAR_ITEM_DRAGGED. It is emitted synchronously with *pResult at 0; a
    // directly connected slot sets it nonzero to let the bar rename or move.
    void BarNotifyRecord(int nCode, const BarNotifyInfo& info, long* pResult);

public slots:
    // Timer 1: drops both hover marks and stops once the pointer has left.
    void OnHoverTimer();
    // Timer 2: while an arrow is held on, one scroll step.
    void OnScrollTimer();
    // Timer 3: moves the selected item's image through its jiggle.
    void OnJiggleTimer();
    // One step of the folder slide; false once the slide has ended.
    bool OnAnimationStep();
    // Ends a running slide at once.
    void FinishAnimation();
    // The end of an in-place edit (the editor's WM_BAR_NOTIFY): asks the
    // owner and, on a nonzero reply, sets the caption.
    void OnEditEnd(int nCode, CGfxGroupEdit* pEdit);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class PressKind { None, Folder, Item, ScrollUp, ScrollDown };
    struct Press {
        PressKind kind = PressKind::None;
        int nIndex = -1;   // folder or item pressed
        QRect rect;        // its button or item rectangle
        bool bPressed = false;
        bool bDragging = false;
    };
    struct Animation {
        bool bRunning = false;
        bool bRising = false; // the button of the folder opened rises
        QRect inside;         // the inside area before the switch
        QRect rcFrom;         // the button of the folder that was open
        int nNext = 0;        // top of the sliding button at the next step
        int nLimit = 0;       // no step reaches this row
        int y = -1;           // top of the sliding button at the last step
        QPixmap bmpA, bmpB;
        QPixmap screen;
    };

    COutBarFolder* Folder(int nFolder) const;
    COutBarFolder* OpenFolder() const;
    COutBarItem* Item(int nFolder, int nIndex) const;
    OutBarLayout Layout(int nFolder) const;
    OutBarLayout LayoutIn(int nFolder, const QRect& inside, int nFirst) const;

    void RenderBar(QPainter& painter);
    void DrawFolder(QPainter& painter, int nFolder, QRect rect, bool bPressed) const;
    void PaintItems(QPainter& painter, int nFolder, const OutBarLayout& layout, bool bSelection);
    void DrawItem(QPainter& painter, int nFolder, const OutBarLayout& layout, int nIndex, bool bImageOnly,
                  bool bSelection) const;
    void DrawArrow(QPainter& painter, const QRect& rect, bool bUp, bool bPushed) const;
    void PaintMarks(QPainter& painter);
    void PaintDropMark(QPainter& painter);

    void HighlightFolder(int nFolder);
    void HighlightItem(int nIndex, bool bPressed);
    void DrawItemIconShifted(int dx, int dy, int nIndex);
    void DrawDropMark(int nFrom, int nPos);
    QRect JiggleArea(int nIndex) const;
    QRect DropMarkPaintRect(int nPos) const;

    void OnMouseMove(const QPoint& point);
    void OnLButtonDown(const QPoint& point);
    void BeginPress(PressKind kind, int nIndex, const QRect& rect);
    void PressMove(const QPoint& point);
    void PressRelease(const QPoint& point);
    void EndPress();
    bool CanScroll(bool bDown) const;
    bool ScrollStep(bool bDown);

    void AnimateFolderSwitch(int nFrom, int nTo);
    void PaintFolderContent(QPixmap& bitmap, int nFolder, int nTop, int nFirst);

    void InvalidateAll();
    void InvalidateInside();
    void InvalidateRect(const QRect& rect);
    bool EditorHasFocus() const;

    quint32 m_dwFlags = 0x037C;
    std::vector<std::unique_ptr<COutBarFolder>> m_arrFolder;

    int m_nHoverFolder = -1;
    int m_nHoverItem = -1;
    bool m_bHoverItemPressed = false;
    int m_nPressedFolder = -1;
    int m_nDropPos = -1;

    CImageList* m_pLargeImages = nullptr;
    CImageList* m_pSmallImages = nullptr;

    long m_nAnimDelay = 10;
    int m_nJiggleTimer = 0;
    int m_nJiggleTick = 0;
    int m_nJiggleItem = -1;
    QPoint m_ptJiggle;

    bool m_bUpArrow = false;
    bool m_bDownArrow = false;
    bool m_bUpPressed = false;
    bool m_bDownPressed = false;
    QRect m_rcUpArrow;
    QRect m_rcDownArrow;

    Press m_press;
    QPoint m_ptLastMouse;
    Animation m_anim;

    QTimer m_timerHover;
    QTimer m_timerScroll;
    QTimer m_timerJiggle;
    QTimer m_timerAnimation;
};
