/*
 * Draws and drives an outlook bar: a stack of folder buttons, one folder open, with its items or a
 * child widget in the space between. OutBarLayout computes the geometry afresh for each question,
 * while painting also records the scroll arrows that HitTest relies on. A mouse press is one
 * state, m_press, running from BeginPress through PressMove and PressRelease to EndPress. Hover,
 * jiggle and drop marks are state too, painted over the bar by PaintMarks. The owner hears of
 * clicks through BarNotify and is asked to consent to renames and moves through BarNotifyRecord.
 */
#include "GfxOutBarCtrl.h"

#include "BarDrawing.h"
#include "GfxGroupEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QStyle>

#include <algorithm>

using bardraw::BottomOf;
using bardraw::Draw3dRect;
using bardraw::DrawLine;
using bardraw::Inflate;
using bardraw::RectLTRB;
using bardraw::RightOf;
using outbar::kFolderHeight;

const QColor CGfxOutBarCtrl::kBackground(203, 229, 255);
const QColor CGfxOutBarCtrl::kDarkLine(90, 90, 90);
const QColor CGfxOutBarCtrl::kButtonFace(223, 223, 223);
const QColor CGfxOutBarCtrl::kText(0, 0, 0);
const QColor CGfxOutBarCtrl::kDisabledText(96, 96, 96);

namespace {

// The stock GUI font every caption of the bar is drawn and measured with.
QFont BarFont()
{
    return QApplication::font();
}

} // namespace

COutBarItem::COutBarItem(const QString& pszName, int nImage, quint32 dwData)
    : m_nImage(nImage)
    , m_pszName(pszName)
    , m_dwData(dwData)
{
}

COutBarFolder::COutBarFolder(const QString& pszName, quint32 dwData)
    : m_pszName(pszName)
    , m_dwData(dwData)
{
}

CGfxOutBarCtrl::CGfxOutBarCtrl()
    : QWidget(nullptr)
{
    // The whole client area is painted every time; nothing is erased first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves arrive only while a button is down, and hovering would show nothing.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);

    m_timerHover.setInterval(100);
    m_timerScroll.setInterval(300);
    connect(&m_timerHover, &QTimer::timeout, this, &CGfxOutBarCtrl::OnHoverTimer);
    connect(&m_timerScroll, &QTimer::timeout, this, &CGfxOutBarCtrl::OnScrollTimer);
    connect(&m_timerJiggle, &QTimer::timeout, this, &CGfxOutBarCtrl::OnJiggleTimer);
    connect(&m_timerAnimation, &QTimer::timeout, this, [this] { OnAnimationStep(); });
}

CGfxOutBarCtrl::~CGfxOutBarCtrl()
{
    // An editor still open must not report into a bar that is going away.
    for (CGfxGroupEdit* pEdit : findChildren<CGfxGroupEdit*>())
        pEdit->disconnect(this);
    // The filter sits on the application, so it is taken off if the bar goes while a button is
    // held. For an item press, which installs none, the call does nothing.
    if (m_press.kind != PressKind::None)
        qApp->removeEventFilter(this);
}

bool CGfxOutBarCtrl::Create(const QRect& rect, QWidget* pParent, int nID, quint32 dwFlags)
{
    if (!pParent)
        return false;
    m_dwFlags = dwFlags;
    setParent(pParent);
    setObjectName(QString::number(nID));
    setGeometry(rect);
    show();
    return true;
}

void CGfxOutBarCtrl::ModifyFlags(quint32 dwRemove, quint32 dwAdd, unsigned nRedraw)
{
    Q_UNUSED(nRedraw);
    if (dwRemove)
        m_dwFlags &= ~dwRemove;
    if (dwAdd)
        m_dwFlags |= dwAdd;
    InvalidateAll();
}

// Swaps the list used by folders that have none of their own and returns the former one. The bar
// keeps the bare pointer and deletes no list, so a list has to outlive its use here. An unknown
// kind changes nothing and returns null.
CImageList* CGfxOutBarCtrl::SetImageList(CImageList* pList, int nKind)
{
    CImageList* pOld = nullptr;
    if (nKind == BAR_IMAGES_SMALL) {
        pOld = m_pSmallImages;
        m_pSmallImages = pList;
    } else if (nKind == BAR_IMAGES_LARGE) {
        pOld = m_pLargeImages;
        m_pLargeImages = pList;
    } else {
        return nullptr;
    }
    update();
    return pOld;
}

CImageList* CGfxOutBarCtrl::GetImageList(int nKind) const
{
    if (nKind == BAR_IMAGES_SMALL)
        return m_pSmallImages;
    if (nKind == BAR_IMAGES_LARGE)
        return m_pLargeImages;
    return nullptr;
}

// A negative delay turns the folder slide off, as SetSelFolder tests for it; zero lets the timer
// step as fast as the event loop allows.
void CGfxOutBarCtrl::SetAnimationDelay(long nMs)
{
    m_nAnimDelay = nMs;
}

// The interval is also stored, because HighlightItem reads it to decide whether the selected item
// gets a hover frame. Zero or less stops the jiggling.
void CGfxOutBarCtrl::SetHighlightTimer(int nMs)
{
    if (nMs > 0)
        m_timerJiggle.start(nMs);
    else
        m_timerJiggle.stop();
    m_nJiggleTimer = nMs;
}

void CGfxOutBarCtrl::SetSmallIconView(bool bSmall)
{
    m_nFirstItem = 0;
    if (bSmall == IsSmallIconView())
        return;
    if (bSmall)
        m_dwFlags |= BAR_SMALL_ICONS;
    else
        m_dwFlags &= ~quint32(BAR_SMALL_ICONS);
    InvalidateInside();
}

int CGfxOutBarCtrl::AddFolder(const QString& pszName, quint32 dwData)
{
    m_arrFolder.push_back(std::make_unique<COutBarFolder>(pszName, dwData));
    update();
    return GetFolderCount() - 1;
}

// The child is only noted here; SetSelFolder places and shows it when the folder opens. A folder
// with a child draws no items.
int CGfxOutBarCtrl::AddFolderWithChild(const QString& pszName, QWidget* pChild, quint32 dwData)
{
    const int nFolder = AddFolder(pszName, dwData);
    m_arrFolder.back()->m_pChild = pChild;
    return nFolder;
}

// An index outside 0 to count means append: with 3 items, -1 and 7 both become 3. The result is
// the index really used, or -1 when the folder does not exist.
int CGfxOutBarCtrl::InsertItem(int nFolder, int nIndex, const QString& pszText, int nImage, quint32 dwData)
{
    COutBarFolder* pFolder = Folder(nFolder);
    if (!pFolder)
        return -1;
    auto& items = pFolder->m_arrItems;
    if (nIndex < 0 || nIndex > int(items.size()))
        nIndex = int(items.size());
    items.insert(items.begin() + nIndex, std::make_unique<COutBarItem>(pszText, nImage, dwData));
    update();
    return nIndex;
}

// When the open folder is removed, the one before it opens, or else the new first one: without
// folder 2 the bar opens 1, without folder 0 it opens the new 0. With none left the open index is
// -1.
void CGfxOutBarCtrl::RemoveFolder(int nFolder)
{
    if (!Folder(nFolder))
        return;
    m_arrFolder.erase(m_arrFolder.begin() + nFolder);
    if (m_nSelFolder >= nFolder) {
        m_nSelFolder = nFolder - 1;
        if (m_nSelFolder < 0 && !m_arrFolder.empty())
            m_nSelFolder = 0;
        // Another folder is open now: its scroll position and selection
        // start afresh rather than carry the old folder's indices.
        m_nFirstItem = 0;
        m_nSelItem = -1;
    }
    m_nHoverFolder = -1;
    m_nHoverItem = -1;
    InvalidateAll();
}

void CGfxOutBarCtrl::RemoveItem(int nItem)
{
    if (!IsValidItem(nItem))
        return;
    // A valid item implies an open folder, since GetItemCount is 0 without one, so OpenFolder is
    // not null here.
    auto& items = OpenFolder()->m_arrItems;
    items.erase(items.begin() + nItem);
    m_nHoverItem = -1;
    InvalidateInside();
}

void CGfxOutBarCtrl::SetFolderText(int nFolder, const QString& pszText)
{
    if (COutBarFolder* pFolder = Folder(nFolder)) {
        pFolder->m_pszName = pszText;
        QRect r;
        if (GetFolderRect(nFolder, r))
            update(r);
    }
}

void CGfxOutBarCtrl::SetItemText(int nItem, const QString& pszText)
{
    if (COutBarItem* pItem = Item(m_nSelFolder, nItem)) {
        pItem->m_pszName = pszText;
        // A longer caption can wrap to more lines and push the items below it down, so more than
        // the label is repainted.
        InvalidateInside();
    }
}

// The order of steps matters. A running slide is cut short first, and the new slide takes its
// pictures while m_nSelFolder, m_nFirstItem and m_nSelItem still describe the old folder. Then
// they are switched, and only after that is the owner told, so a slot that asks the bar for item
// data gets the new folder's. Selecting the open folder again resets scroll and selection and
// notifies, but does not slide.
void CGfxOutBarCtrl::SetSelFolder(int nFolder)
{
    if (!Folder(nFolder))
        return;
    FinishAnimation();
    if (COutBarFolder* pOpen = OpenFolder(); pOpen && pOpen->m_pChild)
        pOpen->m_pChild->hide();
    if (nFolder != m_nSelFolder && (m_dwFlags & BAR_ANIMATE_FOLDERS) && m_nAnimDelay >= 0)
        AnimateFolderSwitch(m_nSelFolder, nFolder);
    m_nSelFolder = nFolder;
    m_nFirstItem = 0;
    m_nSelItem = -1;
    m_nHoverItem = -1;
    if (QWidget* pChild = Folder(nFolder)->m_pChild) {
        // GetInsideRect depends on which folder is open, so the child is placed after m_nSelFolder
        // has changed.
        pChild->setGeometry(GetInsideRect());
        pChild->show();
    }
    emit BarNotify(BAR_FOLDER_CHANGED, nFolder);
    InvalidateAll();
}

int CGfxOutBarCtrl::GetItemCount() const
{
    const COutBarFolder* pFolder = OpenFolder();
    return pFolder ? int(pFolder->m_arrItems.size()) : 0;
}

bool CGfxOutBarCtrl::IsValidItem(int nItem) const
{
    return nItem >= 0 && nItem < GetItemCount();
}

quint32 CGfxOutBarCtrl::GetItemData(int nItem) const
{
    const COutBarItem* pItem = Item(m_nSelFolder, nItem);
    return pItem ? pItem->m_dwData : 0;
}

int CGfxOutBarCtrl::GetItemImage(int nItem) const
{
    const COutBarItem* pItem = Item(m_nSelFolder, nItem);
    return pItem ? pItem->m_nImage : 0;
}

// DrawItem greys a disabled item and PressRelease reports no click on it; it still gets hover
// frames and can still be dragged.
void CGfxOutBarCtrl::SetItemEnabled(int nFolder, int nItem, bool bEnabled)
{
    if (COutBarItem* pItem = Item(nFolder, nItem)) {
        pItem->m_bEnabled = bEnabled;
        update();
    }
}

bool CGfxOutBarCtrl::IsItemEnabled(int nFolder, int nItem) const
{
    const COutBarItem* pItem = Item(nFolder, nItem);
    return pItem && pItem->m_bEnabled;
}

void CGfxOutBarCtrl::SetItemData(int nItem, quint32 dwData)
{
    if (COutBarItem* pItem = Item(m_nSelFolder, nItem))
        pItem->m_dwData = dwData;
}

void CGfxOutBarCtrl::SetItemImage(int nItem, int nImage)
{
    if (COutBarItem* pItem = Item(m_nSelFolder, nItem)) {
        pItem->m_nImage = nImage;
        InvalidateInside();
    }
}

QString CGfxOutBarCtrl::GetItemText(int nItem) const
{
    const COutBarItem* pItem = Item(m_nSelFolder, nItem);
    return pItem ? pItem->m_pszName : QString();
}

// Here and in GetFolderChild, -1 stands for the open folder; GetFolderText returns an empty string
// for it.
quint32 CGfxOutBarCtrl::GetFolderData(int nFolder) const
{
    const COutBarFolder* pFolder = Folder(nFolder == -1 ? m_nSelFolder : nFolder);
    return pFolder ? pFolder->m_dwData : 0;
}

QWidget* CGfxOutBarCtrl::GetFolderChild(int nFolder) const
{
    const COutBarFolder* pFolder = Folder(nFolder == -1 ? m_nSelFolder : nFolder);
    return pFolder ? pFolder->m_pChild.data() : nullptr;
}

QString CGfxOutBarCtrl::GetFolderText(int nFolder) const
{
    const COutBarFolder* pFolder = Folder(nFolder);
    return pFolder ? pFolder->m_pszName : QString();
}

CImageList* CGfxOutBarCtrl::SetFolderImageList(int nFolder, CImageList* pList, int nKind)
{
    COutBarFolder* pFolder = Folder(nFolder);
    if (!pFolder)
        return nullptr;
    CImageList* pOld = nullptr;
    if (nKind == BAR_IMAGES_SMALL) {
        pOld = pFolder->m_pSmallImages;
        pFolder->m_pSmallImages = pList;
    } else if (nKind == BAR_IMAGES_LARGE) {
        pOld = pFolder->m_pLargeImages;
        pFolder->m_pLargeImages = pList;
    } else {
        return nullptr;
    }
    update();
    return pOld;
}

// Looks in the folder first and then in the bar, separately for each icon size: a folder with only
// large images of its own uses the bar's small ones. Null when neither has a list.
CImageList* CGfxOutBarCtrl::GetFolderImageList(int nFolder, bool bSmall) const
{
    const COutBarFolder* pFolder = Folder(nFolder);
    CImageList* pOwn = pFolder ? (bSmall ? pFolder->m_pSmallImages : pFolder->m_pLargeImages) : nullptr;
    if (pOwn)
        return pOwn;
    return bSmall ? m_pSmallImages : m_pLargeImages;
}

// ---------------------------------------------------------------- geometry

COutBarFolder* CGfxOutBarCtrl::Folder(int nFolder) const
{
    return nFolder >= 0 && nFolder < GetFolderCount() ? m_arrFolder[size_t(nFolder)].get() : nullptr;
}

COutBarFolder* CGfxOutBarCtrl::OpenFolder() const
{
    return Folder(m_nSelFolder);
}

COutBarItem* CGfxOutBarCtrl::Item(int nFolder, int nIndex) const
{
    const COutBarFolder* pFolder = Folder(nFolder);
    if (!pFolder || nIndex < 0 || nIndex >= int(pFolder->m_arrItems.size()))
        return nullptr;
    return pFolder->m_arrItems[size_t(nIndex)].get();
}

QRect CGfxOutBarCtrl::GetInsideRect() const
{
    return OutBarLayout::InsideRect(rect(), GetFolderCount(), m_nSelFolder);
}

bool CGfxOutBarCtrl::GetFolderRect(int nFolder, QRect& rect) const
{
    return OutBarLayout::FolderRect(this->rect(), GetFolderCount(), m_nSelFolder, nFolder, rect);
}

// Measures one item's icon, caption or both. A negative image number or a missing image list gives
// an empty icon size. In the large view the caption wraps at the width of the inside, so the bar's
// width affects its height; in the small view it is one line.
QSize CGfxOutBarCtrl::GetItemSize(int nFolder, int nIndex, int nPart) const
{
    const COutBarItem* pItem = Item(nFolder, nIndex);
    if (!pItem)
        return QSize(0, 0);
    const bool bSmall = IsSmallIconView();
    OutBarItemSize size{QSize(0, 0), QSize(0, 0)};
    if (pItem->m_nImage >= 0 && nPart != ITEM_PART_LABEL)
        if (const CImageList* pList = GetFolderImageList(nFolder, bSmall))
            size.icon = pList->GetImageRect(pItem->m_nImage).size();
    if (!pItem->m_pszName.isEmpty() && nPart != ITEM_PART_ICON) {
        const QFontMetrics metrics(BarFont());
        if (bSmall)
            size.label = QSize(metrics.horizontalAdvance(pItem->m_pszName), metrics.height());
        else
            size.label = metrics
                             .boundingRect(QRect(0, 0, GetInsideRect().width(), 0),
                                           Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, pItem->m_pszName)
                             .size();
    }
    if (nPart == ITEM_PART_ICON)
        return size.icon;
    if (nPart == ITEM_PART_LABEL)
        return size.label;
    return OutBarLayout::WholeSize(size, bSmall);
}

// Takes the inside rectangle and first item as arguments, because the slide lays out a folder in a
// bitmap before it is open. Captions are still measured against the bar's own inside, whose width
// the bitmaps share.
OutBarLayout CGfxOutBarCtrl::LayoutIn(int nFolder, const QRect& inside, int nFirst) const
{
    std::vector<OutBarItemSize> sizes;
    if (const COutBarFolder* pFolder = Folder(nFolder)) {
        sizes.reserve(pFolder->m_arrItems.size());
        for (int i = 0; i < int(pFolder->m_arrItems.size()); ++i)
            sizes.push_back({GetItemSize(nFolder, i, ITEM_PART_ICON), GetItemSize(nFolder, i, ITEM_PART_LABEL)});
    }
    return OutBarLayout(inside, IsSmallIconView(), std::move(sizes), nFirst);
}

// Every call measures all items of the folder again, so a loop should keep one layout, as HitTest
// does, and not call GetItemRect per item.
OutBarLayout CGfxOutBarCtrl::Layout(int nFolder) const
{
    return LayoutIn(nFolder, GetInsideRect(), m_nFirstItem);
}

QRect CGfxOutBarCtrl::GetItemRect(int nFolder, int nIndex) const
{
    return Layout(nFolder).ItemRect(nIndex);
}

QRect CGfxOutBarCtrl::GetIconRect(int nFolder, int nIndex) const
{
    return Layout(nFolder).IconRect(nIndex);
}

QRect CGfxOutBarCtrl::GetLabelRect(int nFolder, int nIndex) const
{
    return Layout(nFolder).LabelRect(nIndex);
}

void CGfxOutBarCtrl::GetVisibleRange(int nFolder, int& nFirst, int& nLast) const
{
    Layout(nFolder).VisibleRange(nFirst, nLast);
}

int CGfxOutBarCtrl::ArrowSize() const
{
    return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

// Tests the arrows first, as they lie over the items, then the folder buttons, then the items.
// nIndex is written only for a folder or an item, so callers start it at -1. The arrow rectangles
// are those of the last paint.
int CGfxOutBarCtrl::HitTest(const QPoint& pt, int& nIndex) const
{
    if (m_bUpArrow && m_rcUpArrow.contains(pt))
        return BAR_HIT_SCROLL_UP;
    if (m_bDownArrow && m_rcDownArrow.contains(pt))
        return BAR_HIT_SCROLL_DOWN;
    for (int f = 0; f < GetFolderCount(); ++f) {
        QRect r;
        if (GetFolderRect(f, r) && r.contains(pt)) {
            nIndex = f;
            return BAR_HIT_FOLDER;
        }
    }
    if (!OpenFolder())
        return BAR_HIT_NONE;
    const OutBarLayout layout = Layout(m_nSelFolder);
    const int insideBottom = BottomOf(layout.Inside());
    for (int i = std::max(m_nFirstItem, 0); i < layout.Count(); ++i) {
        if (IsSmallIconView()) {
            const QRect r = layout.ItemRect(i);
            if (r.top() > insideBottom)
                break;
            if (r.contains(pt)) {
                nIndex = i;
                return BAR_HIT_ITEM;
            }
            continue;
        }
        const QRect icon = layout.IconRect(i);
        if (icon.top() > insideBottom)
            break;
        if (icon.contains(pt)) {
            nIndex = i;
            return BAR_HIT_ITEM;
        }
        // The label is taken three pixels higher than drawn, so that less of the gap between icon
        // and caption misses the item.
        const QRect label = layout.LabelRect(i).adjusted(0, -3, 0, 0);
        if (label.top() > insideBottom)
            break;
        if (label.contains(pt)) {
            nIndex = i;
            return BAR_HIT_ITEM;
        }
    }
    return BAR_HIT_NONE;
}

// Places the mark for a drop before item nPos, or after the last item from the count on. Returns 0
// above the first item, 1 between two, 2 below the last and -1 for no mark. The line is drawn at
// the rectangle's top: for an item whose top is 100, y is 96 and the line lies at 98 if it is the
// first, else at 87, or 95 in the small view.
int CGfxOutBarCtrl::GetDropMarkRect(int nPos, QRect& rect) const
{
    const int count = GetItemCount();
    if (count == 0 || nPos < 0) {
        rect = QRect();
        return -1;
    }
    const QRect inside = GetInsideRect();
    const int left = inside.left() + 2;
    const int right = RightOf(inside) - 2;
    const QRect e = GetItemRect(m_nSelFolder, nPos < count ? nPos : count - 1);
    const int y = nPos < count ? e.top() - 4 : BottomOf(e) + 6;
    if (nPos == 0) {
        rect = RectLTRB(left, y + 2, right, y + 7);
        return 0;
    }
    if (nPos < count) {
        rect = RectLTRB(left, y - 9, right, y);
        if (IsSmallIconView())
            rect.translate(0, 8);
        return 1;
    }
    rect = RectLTRB(left, y, right, y + 5);
    return 2;
}

// PaintDropMark draws up to four rows on either side of the line, so nine rows are repainted: with
// the line at 87, rows 83 to 91.
QRect CGfxOutBarCtrl::DropMarkPaintRect(int nPos) const
{
    QRect r;
    if (GetDropMarkRect(nPos, r) < 0)
        return QRect();
    return RectLTRB(r.left(), r.top() - 4, RightOf(r), r.top() + 5);
}

// ---------------------------------------------------------------- painting

void CGfxOutBarCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // During a slide m_anim.screen holds the entire picture; hover and drop marks are left out
    // until it ends.
    if (m_anim.bRunning) {
        painter.drawPixmap(0, 0, m_anim.screen);
        return;
    }
    RenderBar(painter);
    PaintMarks(painter);
}

// Besides painting, this sets the arrow rectangles and flags that HitTest and the press code use.
// AnimateFolderSwitch calls it too, for the still picture a slide starts from.
void CGfxOutBarCtrl::RenderBar(QPainter& painter)
{
    const QRect inside = GetInsideRect();
    painter.fillRect(inside, kBackground);
    for (int f = 0; f < GetFolderCount(); ++f) {
        QRect r;
        if (GetFolderRect(f, r))
            DrawFolder(painter, f, r, f == m_nPressedFolder);
    }
    const COutBarFolder* pOpen = OpenFolder();
    if (!pOpen || pOpen->m_pChild) {
        m_bUpArrow = m_bDownArrow = false;
        return;
    }
    const OutBarLayout layout = Layout(m_nSelFolder);
    int first = 0;
    int last = -1;
    layout.VisibleRange(first, last);
    const int side = ArrowSize();
    m_rcUpArrow = QRect(RightOf(inside) - outbar::kArrowInset - side, inside.top() + outbar::kArrowInset, side, side);
    m_rcDownArrow = QRect(RightOf(inside) - outbar::kArrowInset - side,
                          BottomOf(inside) - outbar::kArrowInset - side, side, side);
    m_bUpArrow = first > 0;
    m_bDownArrow = last < layout.Count() - 1;
    // The arrows are cut out of the clip region, so items drawn after them cannot paint over them.
    QRegion clip(inside);
    if (m_bUpArrow) {
        DrawArrow(painter, m_rcUpArrow, true, m_bUpPressed);
        clip -= m_rcUpArrow;
    }
    if (m_bDownArrow) {
        DrawArrow(painter, m_rcDownArrow, false, m_bDownPressed);
        clip -= m_rcDownArrow;
    }
    painter.save();
    painter.setClipRegion(clip, Qt::IntersectClip);
    PaintItems(painter, m_nSelFolder, layout, true);
    painter.restore();
}

// Peels its own copy of the rectangle from the outside in: dark line, edges, face. A raised button
// has one ring of edges; a pressed one has two, with the dark side at the top left, which makes it
// look sunken.
void CGfxOutBarCtrl::DrawFolder(QPainter& painter, int nFolder, QRect r, bool bPressed) const
{
    const QColor highlight = palette().color(QPalette::Light);
    const QColor darkShadow = palette().color(QPalette::Shadow);
    if (!bPressed) {
        DrawLine(painter, QPoint(r.left(), r.top()), QPoint(RightOf(r), r.top()), kDarkLine);
        r.setTop(r.top() + 1);
        Draw3dRect(painter, r, highlight, kDarkLine);
        r = Inflate(r, -1);
        painter.fillRect(r, kButtonFace);
    } else {
        DrawLine(painter, QPoint(r.left() + 1, r.top()), QPoint(RightOf(r), r.top()), kDarkLine);
        r.setTop(r.top() + 1);
        Draw3dRect(painter, r, darkShadow, highlight);
        r = Inflate(r, -1);
        Draw3dRect(painter, r, kDarkLine, kButtonFace);
        r = Inflate(r, -1);
        painter.fillRect(r, kButtonFace);
    }
    painter.save();
    painter.setFont(BarFont());
    painter.setPen(Qt::black);
    painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, GetFolderText(nFolder));
    painter.restore();
}

// Draws from the first scrolled-in item down to the first that starts below the inside. bSelection
// is false for a folder that is not open, since m_nSelItem counts within the open one.
void CGfxOutBarCtrl::PaintItems(QPainter& painter, int nFolder, const OutBarLayout& layout, bool bSelection)
{
    painter.save();
    painter.setClipRect(layout.Inside(), Qt::IntersectClip);
    const int bottom = BottomOf(layout.Inside());
    for (int i = std::max(layout.First(), 0); i < layout.Count(); ++i) {
        if (layout.ItemRect(i).top() > bottom)
            break;
        DrawItem(painter, nFolder, layout, i, false, bSelection);
    }
    painter.restore();
}

// The caption is placed from the image's size, under it in the large view and right of it in the
// small one. The selection frame runs one pixel outside the icon and is dark at the top left, so
// it looks sunken.
void CGfxOutBarCtrl::DrawItem(QPainter& painter, int nFolder, const OutBarLayout& layout, int nIndex,
                              bool bImageOnly, bool bSelection) const
{
    const COutBarItem* pItem = Item(nFolder, nIndex);
    if (!pItem)
        return;
    painter.save();
    painter.setFont(BarFont());
    painter.setPen(pItem->m_bEnabled ? kText : kDisabledText);
    const QRect r = layout.ItemRect(nIndex);
    if (const CImageList* pList = GetFolderImageList(nFolder, IsSmallIconView())) {
        const QSize image = layout.ItemSize(nIndex).icon;
        pList->Draw(painter, pItem->m_nImage, layout.ImagePosition(nIndex), !pItem->m_bEnabled);
        if (!bImageOnly && !pItem->m_pszName.isEmpty()) {
            if (IsSmallIconView()) {
                const QFontMetrics metrics(BarFont());
                painter.drawText(QRect(r.left() + image.width() + outbar::kSmallIconGap, r.top(),
                                       metrics.horizontalAdvance(pItem->m_pszName) + 1, metrics.height()),
                                 Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, pItem->m_pszName);
            } else {
                painter.drawText(r.adjusted(0, image.height() + outbar::kLargeIconGap, 0, 0),
                                 Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, pItem->m_pszName);
            }
        }
    }
    if (bSelection && (m_dwFlags & BAR_SELECT_HIGHLIGHT) && m_nSelItem >= 0 && nIndex == m_nSelItem)
        Draw3dRect(painter, Inflate(layout.IconRect(m_nSelItem), 1), palette().color(QPalette::Shadow),
                   kButtonFace);
    painter.restore();
}

// The triangle is sized from the button: at a width of 16, half is 4, so the base reaches 4 pixels
// to either side of the centre and the tip lies 2 rows from it. Pushed, it moves one pixel right
// and down.
void CGfxOutBarCtrl::DrawArrow(QPainter& painter, const QRect& r, bool bUp, bool bPushed) const
{
    painter.fillRect(r, kButtonFace);
    if (bPushed) {
        Draw3dRect(painter, r, palette().color(QPalette::Dark), palette().color(QPalette::Dark));
    } else {
        Draw3dRect(painter, r, kButtonFace, palette().color(QPalette::Shadow));
        Draw3dRect(painter, Inflate(r, -1), palette().color(QPalette::Light), palette().color(QPalette::Dark));
    }
    const int shift = bPushed ? 1 : 0;
    const QPoint centre = r.center() + QPoint(shift, shift);
    const int half = std::max(2, r.width() / 4);
    QPolygon arrow;
    if (bUp)
        arrow << QPoint(centre.x(), centre.y() - half / 2) << QPoint(centre.x() - half, centre.y() + half / 2)
              << QPoint(centre.x() + half, centre.y() + half / 2);
    else
        arrow << QPoint(centre.x(), centre.y() + half / 2) << QPoint(centre.x() - half, centre.y() - half / 2)
              << QPoint(centre.x() + half, centre.y() - half / 2);
    painter.save();
    painter.setPen(Qt::black);
    painter.setBrush(Qt::black);
    painter.drawPolygon(arrow);
    painter.restore();
}

// Lays the marks over a finished bar. The shifted image is drawn on a fresh patch of background,
// and only while its item is the selected one. While a widget inside the bar has the focus, hover
// and drop marks are left out.
void CGfxOutBarCtrl::PaintMarks(QPainter& painter)
{
    const QRect inside = GetInsideRect();
    if (m_nJiggleItem >= 0 && m_nJiggleItem == m_nSelItem) {
        const QRect area = JiggleArea(m_nJiggleItem);
        if (CImageList* pList = GetFolderImageList(m_nSelFolder, IsSmallIconView()); pList && !area.isEmpty()) {
            painter.fillRect(area, kBackground);
            pList->Draw(painter, GetItemImage(m_nJiggleItem), area.topLeft() + QPoint(1, 1) + m_ptJiggle);
        }
    }
    if (EditorHasFocus())
        return;
    QRect r;
    if (m_nHoverFolder >= 0 && GetFolderRect(m_nHoverFolder, r)) {
        const int right = RightOf(r);
        const int bottom = BottomOf(r);
        DrawLine(painter, QPoint(r.left(), bottom - 1), QPoint(right - 1, bottom - 1),
                 palette().color(QPalette::Shadow));
        DrawLine(painter, QPoint(right - 1, bottom - 1), QPoint(right - 1, r.top()), palette().color(QPalette::Shadow));
        DrawLine(painter, QPoint(r.left() + 1, bottom - 2), QPoint(right - 2, bottom - 2), kDarkLine);
        DrawLine(painter, QPoint(right - 2, bottom - 2), QPoint(right - 2, r.top() + 1), kDarkLine);
    }
    if (IsValidItem(m_nHoverItem)) {
        painter.save();
        painter.setClipRect(inside);
        const QRect frame = Inflate(GetIconRect(m_nSelFolder, m_nHoverItem), 1);
        if (m_bHoverItemPressed)
            Draw3dRect(painter, frame, palette().color(QPalette::Shadow), kButtonFace);
        else
            Draw3dRect(painter, frame, kButtonFace, palette().color(QPalette::Shadow));
        painter.restore();
    }
    PaintDropMark(painter);
}

// A line with wedges at both ends that narrow away from it: 7, 5, 3 and 1 pixels on the left, 6, 4
// and 2 on the right. Above the first item only the lower wedges are drawn, below the last only
// the upper ones.
void CGfxOutBarCtrl::PaintDropMark(QPainter& painter)
{
    QRect r;
    const int kind = m_nDropPos >= 0 ? GetDropMarkRect(m_nDropPos, r) : -1;
    if (kind < 0)
        return;
    const QColor black(Qt::black);
    DrawLine(painter, QPoint(r.left(), r.top()), QPoint(RightOf(r), r.top()), black);
    static constexpr int kLeftRows[] = {7, 5, 3, 1};
    static constexpr int kRightRows[] = {6, 4, 2};
    auto wedges = [&](int direction) {
        for (int k = 0; k < 4; ++k)
            painter.fillRect(QRect(r.left(), r.top() + direction * (k + 1), kLeftRows[k], 1), black);
        for (int k = 0; k < 3; ++k)
            painter.fillRect(QRect(RightOf(r) - 1 - kRightRows[k], r.top() + direction * (k + 1), kRightRows[k], 1),
                             black);
    };
    if (kind != 2)
        wedges(1);
    if (kind != 0)
        wedges(-1);
}

// The patch that jiggling repaints: the image plus one pixel at the left and top and two at the
// right and bottom, so a shift by one pixel stays inside. A 32 by 32 image at (84, 10) gives 35 by
// 35 from (83, 9).
QRect CGfxOutBarCtrl::JiggleArea(int nIndex) const
{
    const CImageList* pList = GetFolderImageList(m_nSelFolder, IsSmallIconView());
    const COutBarItem* pItem = Item(m_nSelFolder, nIndex);
    if (!pList || !pItem)
        return QRect();
    const OutBarLayout layout = Layout(m_nSelFolder);
    const QPoint p = layout.ImagePosition(nIndex);
    const QSize image = layout.ItemSize(nIndex).icon;
    return RectLTRB(p.x() - 1, p.y() - 1, p.x() + image.width() + 2, p.y() + image.height() + 2);
}

// ---------------------------------------------------------------- marks

bool CGfxOutBarCtrl::EditorHasFocus() const
{
    // Counts any focused widget inside the bar, not just a rename editor; the bar itself does not
    // count.
    const QWidget* pFocus = QApplication::focusWidget();
    return pFocus && pFocus != this && isAncestorOf(pFocus);
}

void CGfxOutBarCtrl::HighlightFolder(int nFolder)
{
    if (EditorHasFocus() || nFolder == m_nHoverFolder)
        return;
    QRect r;
    if (m_nHoverFolder >= 0 && GetFolderRect(m_nHoverFolder, r))
        update(r);
    m_nHoverFolder = nFolder;
    if (nFolder >= 0 && GetFolderRect(nFolder, r))
        update(r);
}

// Moves the hover frame to nIndex, with -1 for none. The area repainted reaches 2 pixels beyond
// the icon, the frame only 1. The selected item gets no hover frame while jiggling or highlighting
// is on, so m_nHoverItem is then -1 although the pointer is on it.
void CGfxOutBarCtrl::HighlightItem(int nIndex, bool bPressed)
{
    if (EditorHasFocus())
        return;
    if (nIndex == m_nHoverItem && bPressed == m_bHoverItemPressed)
        return;
    m_bHoverItemPressed = bPressed;
    if (IsValidItem(m_nHoverItem))
        update(Inflate(GetIconRect(m_nSelFolder, m_nHoverItem), 2));
    const bool bSelected = nIndex >= 0 && nIndex == m_nSelItem;
    if (bSelected && (m_nJiggleTimer > 0 || (m_dwFlags & BAR_SELECT_HIGHLIGHT))) {
        m_nHoverItem = -1;
        return;
    }
    m_nHoverItem = nIndex;
    if (IsValidItem(nIndex))
        update(Inflate(GetIconRect(m_nSelFolder, nIndex), 2));
}

// One cycle is twelve ticks, counted from -1 to 10: the image goes left and down at 0, back at 1,
// right and down at 2, back at 3 and then rests. At 100 ms a tick that is one wiggle every 1.2 s.
void CGfxOutBarCtrl::OnJiggleTimer()
{
    if (m_nSelItem < 0)
        return;
    if (++m_nJiggleTick > 10)
        m_nJiggleTick = -1;
    switch (m_nJiggleTick) {
    case 0:
        DrawItemIconShifted(-1, 1, m_nSelItem);
        break;
    case 1:
    case 3:
        DrawItemIconShifted(0, 0, m_nSelItem);
        break;
    case 2:
        DrawItemIconShifted(1, 1, m_nSelItem);
        break;
    default:
        break;
    }
}

// Only records the shift and asks for a repaint; PaintMarks does the drawing. An item that is
// scrolled off, or whose edges are not clear of the inside's, is not moved.
void CGfxOutBarCtrl::DrawItemIconShifted(int dx, int dy, int nIndex)
{
    if (nIndex < m_nFirstItem || !IsValidItem(nIndex))
        return;
    const QRect inside = GetInsideRect();
    const QRect r = GetItemRect(m_nSelFolder, nIndex);
    if (!(r.top() > inside.top() && BottomOf(r) < BottomOf(inside)))
        return;
    const QRect area = JiggleArea(nIndex);
    if (area.isEmpty())
        return;
    // Another item was out of place: its patch is repainted so that it appears at rest.
    if (m_nJiggleItem >= 0 && m_nJiggleItem != nIndex)
        update(Inflate(JiggleArea(m_nJiggleItem), 1));
    m_nJiggleItem = nIndex;
    m_ptJiggle = QPoint(dx, dy);
    update(Inflate(area, 1));
}

void CGfxOutBarCtrl::DrawDropMark(int nFrom, int nPos)
{
    Q_UNUSED(nFrom);
    if (nPos == m_nDropPos)
        return;
    if (m_nDropPos >= 0)
        update(DropMarkPaintRect(m_nDropPos));
    m_nDropPos = nPos;
    if (nPos >= 0)
        update(DropMarkPaintRect(nPos));
}

// Clears the marks left behind when the pointer leaves the bar. Polling then stops until
// OnMouseMove marks something again.
void CGfxOutBarCtrl::OnHoverTimer()
{
    if (rect().contains(mapFromGlobal(QCursor::pos())))
        return;
    HighlightFolder(-1);
    HighlightItem(-1, false);
    m_timerHover.stop();
}

// ---------------------------------------------------------------- mouse

void CGfxOutBarCtrl::mouseMoveEvent(QMouseEvent* event)
{
    // Kept for OnScrollTimer, which has no event to read a position from.
    m_ptLastMouse = event->position().toPoint();
    if (m_press.kind != PressKind::None)
        PressMove(m_ptLastMouse);
    else
        OnMouseMove(m_ptLastMouse);
}

void CGfxOutBarCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_press.kind != PressKind::None) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_ptLastMouse = event->position().toPoint();
    // Hit testing works on the final layout, which the picture of a running slide does not show
    // yet.
    FinishAnimation();
    OnLButtonDown(m_ptLastMouse);
}

void CGfxOutBarCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_press.kind == PressKind::None) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_ptLastMouse = event->position().toPoint();
    PressRelease(m_ptLastMouse);
}

// Used only without a press. Old marks go before new ones are set, and each move over a folder or
// item restarts the hover timer, so its next poll comes 100 ms after the last such move.
void CGfxOutBarCtrl::OnMouseMove(const QPoint& point)
{
    int nIndex = -1;
    const int hit = HitTest(point, nIndex);
    if (hit != BAR_HIT_FOLDER && m_nHoverFolder >= 0)
        HighlightFolder(-1);
    if (hit != BAR_HIT_ITEM && m_nHoverItem >= 0)
        HighlightItem(-1, false);
    if (hit == BAR_HIT_FOLDER) {
        HighlightFolder(nIndex);
        m_timerHover.start();
    } else if (hit == BAR_HIT_ITEM) {
        HighlightItem(nIndex, false);
        m_timerHover.start();
    }
    // Over a folder button the pointer becomes the hand.
    if (hit == BAR_HIT_FOLDER)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

// Taking the focus ends a rename in progress, since its editor reports on losing it; that happens
// before the hit test, which then works with the new caption. The rectangle found is kept in the
// press for repainting and, with the arrows, for testing whether the pointer is still on them.
void CGfxOutBarCtrl::OnLButtonDown(const QPoint& point)
{
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    int nIndex = -1;
    const int hit = HitTest(point, nIndex);
    if (hit == BAR_HIT_FOLDER) {
        QRect r;
        GetFolderRect(nIndex, r);
        BeginPress(PressKind::Folder, nIndex, r);
        return;
    }
    if (hit == BAR_HIT_ITEM) {
        BeginPress(PressKind::Item, nIndex, GetItemRect(m_nSelFolder, nIndex));
        return;
    }
    if (IsValidItem(m_nHoverItem))
        update(Inflate(GetIconRect(m_nSelFolder, m_nHoverItem), 2));
    m_nHoverItem = -1;
    if (hit == BAR_HIT_SCROLL_UP)
        BeginPress(PressKind::ScrollUp, -1, m_rcUpArrow);
    else if (hit == BAR_HIT_SCROLL_DOWN)
        BeginPress(PressKind::ScrollDown, -1, m_rcDownArrow);
}

// m_press is filled and the key filter installed before the check for a foreign mouse grab,
// because EndPress undoes both by looking at m_press.kind. A folder press that cannot be followed
// therefore still sends the owner BAR_PRESS_DONE.
void CGfxOutBarCtrl::BeginPress(PressKind kind, int nIndex, const QRect& rect)
{
    m_press = Press{kind, nIndex, rect, true, false};
    // Another window holding the mouse means the press is never followed.
    const QWidget* pGrabber = QWidget::mouseGrabber();
    const bool bFollowed = !pGrabber || pGrabber == this;
    if (kind == PressKind::Folder || kind == PressKind::ScrollUp || kind == PressKind::ScrollDown)
        qApp->installEventFilter(this);
    if (!bFollowed) {
        EndPress();
        return;
    }
    switch (kind) {
    case PressKind::Folder:
        m_nPressedFolder = nIndex;
        update(rect);
        break;
    case PressKind::Item:
        m_nDropPos = -1;
        HighlightItem(nIndex, true);
        break;
    case PressKind::ScrollUp:
        m_bUpPressed = true;
        update(rect);
        // The first repeat comes after 300 ms; a shorter click scrolls once, on release.
        m_timerScroll.start();
        break;
    case PressKind::ScrollDown:
        m_bDownPressed = true;
        update(rect);
        m_timerScroll.start();
        break;
    case PressKind::None:
        break;
    }
}

// A button or arrow comes up when the pointer leaves it and goes down again when it returns. An
// item press becomes a drag only when the pointer reaches something that is no item and
// BAR_DRAG_ITEMS is set; from then on it stays a drag, and moves just update the drop mark and the
// cursor.
void CGfxOutBarCtrl::PressMove(const QPoint& point)
{
    int nIndex = -1;
    const int hit = HitTest(point, nIndex);
    switch (m_press.kind) {
    case PressKind::Folder: {
        const bool bOnButton = hit == BAR_HIT_FOLDER && nIndex == m_press.nIndex;
        if (bOnButton && !m_press.bPressed) {
            m_press.bPressed = true;
            m_nPressedFolder = m_press.nIndex;
            update(m_press.rect);
        } else if (!bOnButton && m_press.bPressed) {
            m_press.bPressed = false;
            m_nPressedFolder = -1;
            update(m_press.rect);
        }
        break;
    }
    case PressKind::Item: {
        const int i = m_press.nIndex;
        if (!m_press.bDragging) {
            if (hit == BAR_HIT_ITEM && nIndex == i) {
                if (!m_press.bPressed) {
                    HighlightItem(i, true);
                    m_press.bPressed = true;
                }
            } else if (hit == BAR_HIT_ITEM) {
                // Sliding straight onto another item lifts the press but does not start a drag.
                if (m_press.bPressed) {
                    HighlightItem(i, false);
                    m_press.bPressed = false;
                }
            } else if (m_dwFlags & BAR_DRAG_ITEMS) {
                HighlightItem(i, true);
                m_press.bPressed = true;
                m_press.bDragging = true;
                setCursor(Qt::DragCopyCursor);
            }
            m_bHoverItemPressed = m_press.bPressed;
            break;
        }
        const int count = GetItemCount();
        const QRect last = GetItemRect(m_nSelFolder, count - 1);
        if (hit == BAR_HIT_ITEM) {
            DrawDropMark(i, nIndex);
            setCursor(Qt::DragCopyCursor);
        } else if (count > 0 && point.y() > BottomOf(last) && point.y() < BottomOf(GetInsideRect())) {
            // Below the last item but still inside means a drop at the end, at position count.
            DrawDropMark(i, count);
            setCursor(Qt::DragCopyCursor);
        } else {
            DrawDropMark(i, -1);
            setCursor(Qt::PointingHandCursor);
        }
        break;
    }
    case PressKind::ScrollUp:
    case PressKind::ScrollDown: {
        const bool bUp = m_press.kind == PressKind::ScrollUp;
        const bool bInside = m_press.rect.contains(point);
        if (bInside && !m_press.bPressed) {
            m_press.bPressed = true;
            (bUp ? m_bUpArrow : m_bDownArrow) = true;
            (bUp ? m_bUpPressed : m_bDownPressed) = true;
            update(m_press.rect);
        } else if (!bInside && m_press.bPressed) {
            m_press.bPressed = false;
            (bUp ? m_bUpArrow : m_bDownArrow) = false;
            (bUp ? m_bUpPressed : m_bDownPressed) = false;
            update(m_press.rect);
        }
        break;
    }
    case PressKind::None:
        break;
    }
}

// Turns the end of a press into its action and leaves the clean-up to EndPress. If a slot called
// from here has already ended the press, for example by hiding the bar, EndPress finds
// PressKind::None and does nothing.
void CGfxOutBarCtrl::PressRelease(const QPoint& point)
{
    switch (m_press.kind) {
    case PressKind::Folder: {
        if (m_press.bPressed) {
            m_press.bPressed = false;
            m_nPressedFolder = -1;
            update(m_press.rect);
        }
        int nIndex = -1;
        if (HitTest(point, nIndex) == BAR_HIT_FOLDER && nIndex != m_nSelFolder)
            SetSelFolder(nIndex);
        break;
    }
    case PressKind::Item: {
        const int i = m_press.nIndex;
        if (m_press.bPressed) {
            HighlightItem(-1, false);
            m_press.bPressed = false;
        }
        int j = -1;
        const int hit = HitTest(point, j);
        const int count = GetItemCount();
        if (!m_press.bDragging) {
            if (hit == BAR_HIT_ITEM && j == i && IsItemEnabled(m_nSelFolder, i)) {
                // Puts the formerly selected image back at rest, because from now on OnJiggleTimer
                // moves only the new one.
                if (m_timerJiggle.isActive() && m_nSelItem >= 0 && m_nSelItem != i)
                    DrawItemIconShifted(0, 0, m_nSelItem);
                if ((m_dwFlags & BAR_SELECT_HIGHLIGHT) && m_nSelItem >= 0)
                    InvalidateRect(Inflate(GetIconRect(m_nSelFolder, m_nSelItem), 1));
                // Set before the signal, so the bar already has its new selection while the owner
                // reacts to the click.
                m_nSelItem = i;
                if (m_dwFlags & BAR_SELECT_HIGHLIGHT)
                    InvalidateRect(Inflate(GetIconRect(m_nSelFolder, i), 1));
                emit BarNotify(BAR_ITEM_CLICKED, i);
            }
            break;
        }
        const bool bOnOther = hit == BAR_HIT_ITEM && j != i;
        const bool bAfterLast = hit != BAR_HIT_ITEM && count > 0 &&
                                point.y() > BottomOf(GetItemRect(m_nSelFolder, count - 1)) &&
                                point.y() < BottomOf(GetInsideRect());
        if (!bOnOther && !bAfterLast)
            break;
        BarNotifyInfo info;
        info.nDragFolder = m_nSelFolder;
        info.nDragItem = i;
        // This is a local variable, so the slot has to answer during the call. With no slot it
        // stays 0 and the item keeps its place.
        long nResult = 0;
        const int nFolder = m_nSelFolder;
        emit BarNotifyRecord(BAR_ITEM_DRAGGED, info, &nResult);
        // The owner may have changed the folder while it was asked.
        if (!nResult || nFolder != m_nSelFolder || !IsValidItem(i))
            break;
        auto& items = OpenFolder()->m_arrItems;
        std::unique_ptr<COutBarItem> pItem = std::move(items[size_t(i)]);
        items.erase(items.begin() + i);
        if (bOnOther) {
            // The item goes in front of the one it was dropped on, and taking it out moves later
            // items up by one. Dragging B (1) onto D (3) in A B C D leaves A C D, 3 becomes 2 and
            // the result is A C B D.
            if (i < j)
                --j;
            j = std::clamp(j, 0, int(items.size()));
        } else {
            j = int(items.size());
        }
        items.insert(items.begin() + j, std::move(pItem));
        break;
    }
    case PressKind::ScrollUp:
    case PressKind::ScrollDown: {
        const bool bDown = m_press.kind == PressKind::ScrollDown;
        if (m_press.bPressed) {
            m_press.bPressed = false;
            (bDown ? m_bDownPressed : m_bUpPressed) = false;
            update(m_press.rect);
        }
        (bDown ? m_bDownArrow : m_bUpArrow) = false;
        if (m_press.rect.contains(point) && CanScroll(bDown))
            ScrollStep(bDown);
        break;
    }
    case PressKind::None:
        break;
    }
    EndPress();
}

// Ends a press after a release, lost activation, hiding, a foreign grab or the end of scrolling.
// The state is copied and reset first, so that a slot run by the signal below, or an event it
// causes, finds no press in progress.
void CGfxOutBarCtrl::EndPress()
{
    const Press press = m_press;
    m_press = Press{};
    if (press.kind == PressKind::Folder || press.kind == PressKind::ScrollUp || press.kind == PressKind::ScrollDown)
        qApp->removeEventFilter(this);
    switch (press.kind) {
    case PressKind::Folder:
        if (press.bPressed) {
            m_nPressedFolder = -1;
            update(press.rect);
        }
        // Same code as an item click, but with BAR_PRESS_DONE in place of an index, so the owner
        // has to tell the two apart. It is sent whether or not the folder changed.
        emit BarNotify(BAR_ITEM_CLICKED, BAR_PRESS_DONE);
        break;
    case PressKind::Item:
        if (press.bDragging) {
            m_nDropPos = -1;
            InvalidateAll();
        }
        m_bHoverItemPressed = false;
        if (press.bPressed)
            update(press.rect);
        unsetCursor();
        break;
    case PressKind::ScrollUp:
    case PressKind::ScrollDown:
        m_timerScroll.stop();
        // The flags are only cleared here; the repaint requested below sets them again from the
        // items then visible.
        if (press.kind == PressKind::ScrollUp)
            m_bUpPressed = m_bUpArrow = false;
        else
            m_bDownPressed = m_bDownArrow = false;
        InvalidateInside();
        break;
    case PressKind::None:
        break;
    }
}

// Up is possible while items are hidden above, down while the last item's bottom lies below the
// inside.
bool CGfxOutBarCtrl::CanScroll(bool bDown) const
{
    if (!bDown)
        return m_nFirstItem > 0;
    const int count = GetItemCount();
    if (count == 0)
        return false;
    return BottomOf(GetItemRect(m_nSelFolder, count - 1)) > BottomOf(GetInsideRect());
}

// Scrolls by one whole item, as m_nFirstItem is an item index and not a pixel offset. False at
// either end, which makes OnScrollTimer end the press.
bool CGfxOutBarCtrl::ScrollStep(bool bDown)
{
    if (!CanScroll(bDown))
        return false;
    m_nFirstItem += bDown ? 1 : -1;
    InvalidateInside();
    return true;
}

// Repeats the scrolling while an arrow is held. With the pointer off the arrow the timer keeps
// running without scrolling, so coming back resumes it. At the end of the list the press ends
// although the mouse button is still down.
void CGfxOutBarCtrl::OnScrollTimer()
{
    const bool bUp = m_press.kind == PressKind::ScrollUp;
    if (!bUp && m_press.kind != PressKind::ScrollDown) {
        m_timerScroll.stop();
        return;
    }
    if (!m_press.bPressed)
        return;
    if (!m_press.rect.contains(m_ptLastMouse)) {
        (bUp ? m_bUpPressed : m_bDownPressed) = false;
        return;
    }
    (bUp ? m_bUpPressed : m_bDownPressed) = true;
    if (!ScrollStep(!bUp))
        EndPress();
}

void CGfxOutBarCtrl::hideEvent(QHideEvent* event)
{
    // Hiding takes the mouse away from a press, as losing the capture does.
    if (m_press.kind != PressKind::None)
        EndPress();
    FinishAnimation();
    QWidget::hideEvent(event);
}

// Without this a press would go on after another window took over, with the key filter still
// swallowing the application's keys.
void CGfxOutBarCtrl::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && m_press.kind != PressKind::None)
        EndPress();
    QWidget::changeEvent(event);
}

// BeginPress installs this on the application, so it sees key presses meant for other widgets too.
// Returning true swallows the key.
bool CGfxOutBarCtrl::eventFilter(QObject* watched, QEvent* event)
{
    // While a folder button or an arrow is held down, keys other than Escape
    // are dropped.
    if (event->type() == QEvent::KeyPress &&
        (m_press.kind == PressKind::Folder || m_press.kind == PressKind::ScrollUp ||
         m_press.kind == PressKind::ScrollDown) &&
        static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
        return true;
    return QWidget::eventFilter(watched, event);
}

// Arrow rectangles and slide bitmaps belong to the old size, so the arrows do not count until the
// next paint and the slide ends. Children of closed folders are resized too; SetSelFolder places a
// child once more on opening it.
void CGfxOutBarCtrl::resizeEvent(QResizeEvent* event)
{
    m_bUpArrow = m_bDownArrow = false;
    FinishAnimation();
    QWidget::resizeEvent(event);
    const QRect inside = GetInsideRect();
    for (const auto& pFolder : m_arrFolder)
        if (pFolder->m_pChild)
            pFolder->m_pChild->setGeometry(inside);
}

// ---------------------------------------------------------------- slide

void CGfxOutBarCtrl::AnimateFolderSwitch(int nFrom, int nTo)
{
    // Only prepares the slide; the timer does the steps. This has to run before SetSelFolder
    // changes the open folder, as the rectangles and the still picture must show the old state.
    const QRect inside = GetInsideRect();
    QRect rf;
    QRect rt;
    if (!isVisible() || inside.width() <= 0 || !GetFolderRect(nFrom, rf) || !GetFolderRect(nTo, rt))
        return;
    const int h = kFolderHeight;
    Animation anim;
    anim.inside = inside;
    anim.screen = QPixmap(size());
    {
        // The painter has its own block so that it is gone before the pixmap is moved into m_anim;
        // the painters below end with their branches for the same reason.
        QPainter painter(&anim.screen);
        RenderBar(painter);
    }
    anim.bmpA = QPixmap(inside.width(), inside.height() + 2 * h);
    anim.bmpB = QPixmap(anim.bmpA.size());
    // Opening a folder further down lets its button rise towards the old one's; opening one
    // further up lets the old button sink. The moving button is painted into the top h rows of its
    // folder's bitmap with the contents below it, so that both move as one picture.
    if (nTo > nFrom) {
        PaintFolderContent(anim.bmpA, nFrom, 0, m_nFirstItem);
        PaintFolderContent(anim.bmpB, nTo, h, 0);
        QPainter painter(&anim.bmpB);
        DrawFolder(painter, nTo, QRect(0, 0, inside.width(), h), false);
        anim.bRising = true;
        // With h = 20, the button at 300 and the limit at 40, the steps are at y = 280, 260 and so
        // on down to 60, twelve in all.
        anim.nNext = rt.top() - h;
        anim.nLimit = BottomOf(rf);
    } else {
        PaintFolderContent(anim.bmpA, nFrom, h, m_nFirstItem);
        PaintFolderContent(anim.bmpB, nTo, 0, 0);
        QPainter painter(&anim.bmpA);
        DrawFolder(painter, nFrom, QRect(0, 0, inside.width(), h), false);
        anim.bRising = false;
        anim.nNext = rf.top() + 1;
        anim.nLimit = BottomOf(inside) - h;
    }
    anim.rcFrom = rf;
    anim.bRunning = true;
    m_anim = std::move(anim);
    m_timerAnimation.start(int(m_nAnimDelay));
}

// nTop leaves room for a button above the contents. A child widget is rendered into the bitmap,
// since PaintItems knows only items. The selection is drawn only for the folder still open, which
// during the preparation is the old one.
void CGfxOutBarCtrl::PaintFolderContent(QPixmap& bitmap, int nFolder, int nTop, int nFirst)
{
    bitmap.fill(kBackground);
    const COutBarFolder* pFolder = Folder(nFolder);
    if (!pFolder)
        return;
    QPainter painter(&bitmap);
    const QRect inside(0, nTop, bitmap.width(), bitmap.height() - nTop);
    if (QWidget* pChild = pFolder->m_pChild) {
        pChild->render(&painter, QPoint(0, nTop), QRegion(),
                       QWidget::DrawWindowBackground | QWidget::DrawChildren);
        return;
    }
    PaintItems(painter, nFolder, LayoutIn(nFolder, inside, nFirst), nFolder == m_nSelFolder);
}

// Counts the positions OnAnimationStep has yet to draw, by the same rule; the closing call that
// ends the slide is not included.
int CGfxOutBarCtrl::AnimationStepsLeft() const
{
    if (!m_anim.bRunning)
        return 0;
    int steps = 0;
    for (int y = m_anim.nNext; m_anim.bRising ? y > m_anim.nLimit : y < m_anim.nLimit;
         y += m_anim.bRising ? -kFolderHeight : kFolderHeight)
        ++steps;
    return steps;
}

// Draws one step over the picture of the step before, in m_anim.screen, which paintEvent then
// shows. Returns false when no step was left; the slide is then finished and the next paint shows
// the real bar.
bool CGfxOutBarCtrl::OnAnimationStep()
{
    if (!m_anim.bRunning)
        return false;
    const int y = m_anim.nNext;
    const bool bMore = m_anim.bRising ? y > m_anim.nLimit : y < m_anim.nLimit;
    if (!bMore) {
        FinishAnimation();
        return false;
    }
    const QRect& inside = m_anim.inside;
    const int width = inside.width();
    const int h = kFolderHeight;
    QPainter painter(&m_anim.screen);
    if (m_anim.bRising) {
        // The contents of `from` above the rising button, the button of `to`
        // with its contents from y down.
        const int top = BottomOf(m_anim.rcFrom) + 1;
        painter.drawPixmap(inside.left(), top, m_anim.bmpA, 0, 1, width, y - top);
        painter.drawPixmap(inside.left(), y, m_anim.bmpB, 0, 0, width, BottomOf(inside) - y + h);
        m_anim.nNext = y - h;
    } else {
        // The contents of `to` above the sinking button of `from`.
        const int top = m_anim.rcFrom.top();
        painter.drawPixmap(inside.left(), top, m_anim.bmpB, 0, 0, width, y - top - 1);
        painter.drawPixmap(inside.left(), y, m_anim.bmpA, 0, 0, width, BottomOf(inside) - y);
        m_anim.nNext = y + h;
    }
    m_anim.y = y;
    update();
    return true;
}

// SetSelFolder switches the folder without waiting for the slide, so ending it early loses nothing
// but the picture. Without a running slide the call changes nothing visible.
void CGfxOutBarCtrl::FinishAnimation()
{
    m_timerAnimation.stop();
    if (!m_anim.bRunning)
        return;
    m_anim.bRunning = false;
    m_anim.bmpA = QPixmap();
    m_anim.bmpB = QPixmap();
    update();
}

// ---------------------------------------------------------------- rename

void CGfxOutBarCtrl::StartFolderRename(int nFolder)
{
    // The editor leaves a 2 pixel rim of the button free. It gets the focus last, after text and
    // connection, since losing the focus is what makes it report. It deletes itself, so no pointer
    // to it is kept.
    QRect r;
    if (!GetFolderRect(nFolder, r))
        return;
    auto* pEdit = new CGfxGroupEdit(this);
    pEdit->m_nIndex = nFolder;
    pEdit->m_nNotifyCode = BAR_FOLDER_EDITED;
    pEdit->Create(Inflate(r, -2), 1, CGfxGroupEdit::MultiLine | CGfxGroupEdit::Centred | CGfxGroupEdit::ClientEdge);
    pEdit->SetText(GetFolderText(nFolder));
    connect(pEdit, &CGfxGroupEdit::BarNotify, this, &CGfxOutBarCtrl::OnEditEnd);
    pEdit->setFocus(Qt::OtherFocusReason);
}

// In the small view a one-line editor is placed right of the icon and 6 pixels higher than the
// label. In the large view a wrapping one spans the inside except for 5 pixels on each side and
// reaches 5 pixels below the label. m_bSingleLine has to agree with the wrap style, as FitToText
// chooses by it.
void CGfxOutBarCtrl::StartItemRename(int nItem)
{
    if (!IsValidItem(nItem))
        return;
    QRect r = GetLabelRect(m_nSelFolder, nItem);
    auto* pEdit = new CGfxGroupEdit(this);
    pEdit->m_nIndex = nItem;
    pEdit->m_nNotifyCode = BAR_ITEM_EDITED;
    int nStyle = CGfxGroupEdit::Border;
    if (IsSmallIconView()) {
        r.translate(GetIconRect(m_nSelFolder, nItem).width() + 1, -6);
        pEdit->m_bSingleLine = 1;
    } else {
        const QRect inside = GetInsideRect();
        r = RectLTRB(inside.left() + 5, r.top(), RightOf(inside) - 5, BottomOf(r) + 5);
        nStyle |= CGfxGroupEdit::MultiLine | CGfxGroupEdit::Centred;
    }
    pEdit->Create(r, 1, nStyle);
    pEdit->SetText(GetItemText(nItem));
    connect(pEdit, &CGfxGroupEdit::BarNotify, this, &CGfxOutBarCtrl::OnEditEnd);
    pEdit->setFocus(Qt::OtherFocusReason);
}

// The caption changes only if the owner sets nResult during the signal; with no slot connected it
// stays 0 and the old caption remains. Index and text are copied first, so nothing is read from
// the editor after the owner was asked.
void CGfxOutBarCtrl::OnEditEnd(int nCode, CGfxGroupEdit* pEdit)
{
    if (!pEdit)
        return;
    BarNotifyInfo info;
    info.nIndex = pEdit->m_nIndex;
    info.pszText = pEdit->m_strText;
    long nResult = 0;
    emit BarNotifyRecord(nCode, info, &nResult);
    if (!nResult)
        return;
    if (nCode == BAR_FOLDER_EDITED) {
        SetFolderText(info.nIndex, info.pszText);
    } else if (nCode == BAR_ITEM_EDITED) {
        SetItemText(info.nIndex, info.pszText);
    }
}

// ---------------------------------------------------------------- commands

bool CGfxOutBarCtrl::IsCommandEnabled(int nCommand) const
{
    // A command is enabled when it would change the view: large icons in the small view and the
    // reverse. Unknown commands are disabled, so OnCommand ignores them.
    if (nCommand == BAR_CMD_LARGE_ICONS)
        return IsSmallIconView();
    if (nCommand == BAR_CMD_SMALL_ICONS)
        return !IsSmallIconView();
    return false;
}

void CGfxOutBarCtrl::OnCommand(int nCommand)
{
    if (!IsCommandEnabled(nCommand))
        return;
    SetSmallIconView(nCommand == BAR_CMD_SMALL_ICONS);
    InvalidateAll();
}

// ---------------------------------------------------------------- invalidation

void CGfxOutBarCtrl::InvalidateRect(const QRect& rect)
{
    update(rect);
    // A repaint of the jiggled image puts it back at rest.
    if (m_nJiggleItem >= 0 && rect.intersects(JiggleArea(m_nJiggleItem)))
        m_nJiggleItem = -1;
}

void CGfxOutBarCtrl::InvalidateAll()
{
    // A full repaint covers the jiggled image in any case, so the mark is dropped without
    // comparing rectangles.
    m_nJiggleItem = -1;
    update();
}

void CGfxOutBarCtrl::InvalidateInside()
{
    InvalidateRect(GetInsideRect());
}
