/*
 * Redraws ordinary QMenu trees with toolbar images, a check mark and its own colours. Toolbar
 * bitmaps fill an image list and a table from command id to image, then RemapMenu walks a menu,
 * gives its entries a record of text, command and image, and installs a shared proxy style. That
 * style asks the owning CGfxPopupMenu for sizes and painting and leaves entries without a record
 * to the application style. Images must be loaded before RemapMenu, because the image is looked up
 * once, when the record is made. The records belong to CGfxPopupMenu; an action holds only the
 * address of its record.
 */
#include "GfxPopupMenu.h"

#include "BarDrawing.h"

#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include <algorithm>

using bardraw::BottomOf;
using bardraw::Draw3dRect;
using bardraw::DrawLine;
using bardraw::Inflate;
using bardraw::RectLTRB;
using bardraw::RightOf;

const QColor CGfxPopupMenu::kMaskColour(192, 192, 192);

namespace {

const char* const kRecordProperty = "GfxPopupItemRecord";

// An action's command id: its data, as the programs' menus set it.
int CommandOf(const QAction* pAction)
{
    // An action whose data is unset or not a number yields 0.
    return pAction->data().toInt();
}

// The entry's text as the menu shows it: the shortcut after a tab.
QString EntryText(const QAction* pAction)
{
    QString text = pAction->text();
    // A tab already in the text wins over the action's shortcut, so "Save\tCtrl+S" is not given a
    // second one. DrawItem splits the text at this tab.
    if (!text.contains(QLatin1Char('\t')) && !pAction->shortcut().isEmpty())
        text += QLatin1Char('\t') + pAction->shortcut().toString(QKeySequence::NativeText);
    return text;
}

// A check mark of our own for entries with a check but no image.
QPixmap CheckMarkImage(const QSize& size)
{
    QPixmap image(size);
    // A new QPixmap has undefined contents, so it must be cleared before the strokes are painted.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 2));
    // The points are fractions of the size, so the mark scales: at 16 by 16 it runs from (4, 8)
    // down to about (6.9, 11.2) and up to (12, 4.8).
    const double w = size.width();
    const double h = size.height();
    painter.drawPolyline(QPolygonF{QPointF(w * 0.25, h * 0.5), QPointF(w * 0.43, h * 0.7), QPointF(w * 0.75, h * 0.3)});
    return image;
}

} // namespace

// Measures and draws the entries of the menus a CGfxPopupMenu converted;
// everything else is the application style's.
class GfxPopupMenuStyle : public QProxyStyle {
public:
    explicit GfxPopupMenuStyle(CGfxPopupMenu* pOwner)
        : m_pOwner(pOwner)
    {
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        const auto* pItem = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (type != CT_MenuItem || !pItem)
            return QProxyStyle::sizeFromContents(type, option, size, widget);
        // The size depends on the entry's kind and text alone, which the
        // option carries.
        PopupItemRecord record;
        if (pItem->menuItemType == QStyleOptionMenuItem::Separator)
            record.nCmd = POPUP_SEPARATOR;
        else if (pItem->menuItemType == QStyleOptionMenuItem::SubMenu)
            record.nCmd = IsTitleMenu(widget) ? POPUP_TITLE : POPUP_SUBMENU;
        // Cut at the same length as in AddMenuItemRecord, so that a long entry is measured with as
        // much text as is drawn.
        record.strText = pItem->text.left(CGfxPopupMenu::kMaxText);
        return m_pOwner->MeasureItem(record);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* pItem = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        const auto* pMenu = qobject_cast<const QMenu*>(widget);
        if (element == CE_MenuItem && pItem && pMenu) {
            // The style option does not name its action, so the action is found by the centre of
            // the rectangle being painted. An entry without a record falls through to the base
            // style.
            if (const PopupItemRecord* pRecord = m_pOwner->GetItemRecord(pMenu->actionAt(option->rect.center()))) {
                CGfxPopupMenu::ItemState state;
                state.bSelected = option->state & State_Selected;
                state.bEnabled = option->state & State_Enabled;
                state.bChecked = pItem->checkType != QStyleOptionMenuItem::NotCheckable && pItem->checked;
                state.bDefault = pItem->menuItemType == QStyleOptionMenuItem::DefaultItem;
                m_pOwner->DrawItem(*painter, option->rect, *pRecord, state);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

private:
    bool IsTitleMenu(const QWidget* widget) const
    {
        return std::any_of(m_pOwner->m_titleMenus.begin(), m_pOwner->m_titleMenus.end(),
                           [widget](const QPointer<QMenu>& pMenu) { return pMenu == widget; });
    }

    CGfxPopupMenu* m_pOwner;
};

CGfxPopupMenu::CGfxPopupMenu(QWidget* pParent)
    : QMenu(pParent)
    , m_fontMenu(QApplication::font("QMenu"))
{
    // Needs m_fontMenu, which the initialiser list has set by now.
    CreateBoldFont();
    const QPalette colours = palette();
    m_clrText = colours.color(QPalette::Active, QPalette::WindowText);
    m_clrSelectedText = colours.color(QPalette::Active, QPalette::HighlightedText);
    m_clrButtonFace = colours.color(QPalette::Active, QPalette::Button);
    m_clrBackground = colours.color(QPalette::Active, QPalette::Window);
    m_clrSelection = colours.color(QPalette::Active, QPalette::Highlight);
    m_clrLightEdge = colours.color(QPalette::Active, QPalette::Light);
    m_clrDarkEdge = colours.color(QPalette::Active, QPalette::Dark);
    m_clrDisabledText = colours.color(QPalette::Disabled, QPalette::WindowText);
    // A list with a single image; DrawItem draws it as index 0.
    m_checkList.Create(16, 16);
    m_checkList.Add(CheckMarkImage(QSize(16, 16)));
    m_pStyle = new GfxPopupMenuStyle(this);
}

CGfxPopupMenu::~CGfxPopupMenu()
{
    // Menus converted here fall back to the application style before the
    // records they draw from go.
    for (const QPointer<QMenu>& pMenu : m_remapped)
        if (pMenu)
            pMenu->setStyle(nullptr);
    // QWidget::setStyle does not take ownership, so the style is deleted here, and only after the
    // loop above has detached it from the menus that still exist.
    delete m_pStyle;
}

bool CGfxPopupMenu::LoadToolBarImages(const ToolBarResource& toolbar)
{
    if (toolbar.nVersion != 1)
        return false;
    // MeasureItem derives the entry height from this size. Toolbars appended later go into the
    // same list and leave the size as it is.
    m_szImage = QSize(toolbar.nWidth, toolbar.nHeight);
    m_imageList.Create(toolbar.nWidth, toolbar.nHeight);
    m_imageList.SetBkColor(m_clrButtonFace);
    AppendToolBarImages(toolbar, 0);
    return true;
}

bool CGfxPopupMenu::AddToolBarImages(const ToolBarResource& toolbar)
{
    if (toolbar.nVersion != 1 || !m_imageList.IsCreated())
        return false;
    // The count is read before the new bitmap is added, so it is the index of the first new image:
    // with 5 images present, the appended ones start at 5.
    AppendToolBarImages(toolbar, m_imageList.GetImageCount());
    return true;
}

void CGfxPopupMenu::AppendToolBarImages(const ToolBarResource& toolbar, int nFirstImage)
{
    m_imageList.Add(toolbar.bitmap, kMaskColour);
    int nImage = nFirstImage;
    // A 0 in the command list uses up no image. With commands 101, 0, 102 and a first image of 0,
    // 101 gets image 0 and 102 gets image 1.
    for (int nCmd : toolbar.arrCommands)
        if (nCmd != 0)
            AddImageCommand(nImage++, nCmd);
}

void CGfxPopupMenu::AddImageCommand(int nImage, int nCmd)
{
    m_imageTable.push_back({nImage, nCmd});
}

int CGfxPopupMenu::FindCommandImage(int nCmd) const
{
    // The first match wins, so when two toolbars carry the same command, the one loaded earlier
    // supplies the image.
    for (const ImageCommand& entry : m_imageTable)
        if (entry.nCmd == nCmd)
            return entry.nImage;
    return -1;
}

PopupItemRecord* CGfxPopupMenu::AddMenuItemRecord(const QString& text, int nCmdOrKind)
{
    auto pRecord = std::make_unique<PopupItemRecord>();
    pRecord->nCmd = nCmdOrKind;
    // A negative value is a kind of entry, not a command. It is stored as the image number too,
    // which keeps DrawItem from drawing an image, since that needs 0 or more.
    pRecord->nImage = nCmdOrKind < 0 ? nCmdOrKind : FindCommandImage(nCmdOrKind);
    pRecord->strText = text.left(kMaxText);
    m_records.push_back(std::move(pRecord));
    // The pointer stays valid while m_records grows, because each record is its own heap object
    // and only the owning pointers move.
    return m_records.back().get();
}

void CGfxPopupMenu::SetRecord(QAction* pAction, PopupItemRecord* pRecord)
{
    // The address is stored as a plain number; the action does not own the record.
    pAction->setProperty(kRecordProperty, QVariant::fromValue(quintptr(pRecord)));
}

PopupItemRecord* CGfxPopupMenu::GetItemRecord(const QAction* pAction) const
{
    if (!pAction)
        return nullptr;
    const QVariant value = pAction->property(kRecordProperty);
    if (!value.isValid())
        return nullptr;
    // The stored address is only compared with the records held here and is not dereferenced, so a
    // value that matches none of them gives null.
    const auto* pWanted = reinterpret_cast<const PopupItemRecord*>(value.value<quintptr>());
    for (const auto& pRecord : m_records)
        if (pRecord.get() == pWanted)
            return pRecord.get();
    return nullptr;
}

void CGfxPopupMenu::RemapMenu(QMenu* pMenu)
{
    RemapMenu(pMenu, 1);
}

// Submenus are converted first, by recursion, and nDepth tells the top level (1) from those below.
// An entry that already has a record keeps it, so a repeated call adds records for new entries
// only and does not pick up changed texts or images.
void CGfxPopupMenu::RemapMenu(QMenu* pMenu, int nDepth)
{
    if (!pMenu)
        return;
    const QList<QAction*> actions = pMenu->actions();
    for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
        QAction* pAction = *it;
        if (QMenu* pSubMenu = pAction->menu()) {
            RemapMenu(pSubMenu, nDepth + 1);
            // A submenu entry without text gets no record and is therefore drawn by the
            // application style.
            if (!pAction->text().isEmpty() && !GetItemRecord(pAction))
                SetRecord(pAction, AddMenuItemRecord(pAction->text(), nDepth == 1 ? POPUP_TITLE : POPUP_SUBMENU));
        } else if (GetItemRecord(pAction)) {
            continue;
        } else if (pAction->isSeparator()) {
            SetRecord(pAction, AddMenuItemRecord(QStringLiteral("--"), POPUP_SEPARATOR));
        } else {
            SetRecord(pAction, AddMenuItemRecord(EntryText(pAction), CommandOf(pAction)));
        }
    }
    const auto known = [pMenu](const QPointer<QMenu>& p) { return p == pMenu; };
    if (std::none_of(m_remapped.begin(), m_remapped.end(), known))
        m_remapped.emplace_back(pMenu);
    // Only the menu passed in by the caller counts as a title menu. The style looks it up here to
    // measure its submenu entries as titles, matching the POPUP_TITLE records made above.
    if (nDepth == 1 && std::none_of(m_titleMenus.begin(), m_titleMenus.end(), known))
        m_titleMenus.emplace_back(pMenu);
    pMenu->setStyle(m_pStyle);
}

void CGfxPopupMenu::EnableMenuItems(QMenu* pMenu, const std::function<bool(int nCmd)>& isEnabled)
{
    if (!pMenu || !isEnabled)
        return;
    const QList<QAction*> actions = pMenu->actions();
    for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
        QAction* pAction = *it;
        // An entry that opens a submenu is not switched itself; the call goes on to the entries
        // inside it.
        if (QMenu* pSubMenu = pAction->menu())
            EnableMenuItems(pSubMenu, isEnabled);
        else if (!pAction->isSeparator())
            pAction->setEnabled(isEnabled(CommandOf(pAction)));
    }
}

void CGfxPopupMenu::CreateBoldFont()
{
    // The bold font is a copy of the current entry font, so this must run again whenever
    // m_pFontCustom changes.
    m_fontBold = EntryFont();
    m_fontBold.setWeight(QFont::Bold);
}

const QFont& CGfxPopupMenu::EntryFont() const
{
    return m_pFontCustom ? *m_pFontCustom : m_fontMenu;
}

QSize CGfxPopupMenu::MeasureItem(const PopupItemRecord& record) const
{
    if (record.nCmd == POPUP_SEPARATOR)
        return QSize(10, 6);
    if (record.strText.isEmpty())
        return QSize(100, m_szImage.height() + 5);
    const QFontMetrics metrics(EntryFont());
    // A title is drawn centred without an image square, so its text size is enough.
    if (record.nCmd == POPUP_TITLE)
        return metrics.size(Qt::TextSingleLine | Qt::TextShowMnemonic, record.strText);
    const QSize text =
        metrics.size(Qt::TextSingleLine | Qt::TextExpandTabs | Qt::TextShowMnemonic, record.strText);
    // The height is also the side of the image square that DrawItem puts at the left, and 17 is
    // the 2 before and 15 after the text there. With 16 by 15 images and text 16 high, the height
    // is max(20, 16) = 20 and the width is the text plus 17 + 20.
    const int height = std::max(m_szImage.height() + 5, text.height());
    return QSize(text.width() + 17 + std::max(m_szImage.width(), height), height);
}

void CGfxPopupMenu::DrawItem(QPainter& painter, const QRect& r, const PopupItemRecord& record,
                             const ItemState& state) const
{
    // q is the square for the image or check mark, as wide as the entry is high, and t is the rest
    // of the row for the text.
    const QRect q(r.left(), r.top(), r.height(), r.height());
    const QRect t = RectLTRB(RightOf(q) + 1, r.top(), RightOf(r), BottomOf(r));
    const bool bActive = state.bSelected && state.bEnabled;
    // Each early return below must restore the painter, or the font and pen would leak into the
    // next entry.
    painter.save();
    painter.setFont(state.bDefault ? m_fontBold : EntryFont());

    if (record.nCmd == POPUP_SEPARATOR) {
        DrawLine(painter, QPoint(r.left() + 2, r.top() + 2), QPoint(RightOf(r) - 2, r.top() + 2), m_clrDarkEdge);
        DrawLine(painter, QPoint(r.left() + 2, r.top() + 3), QPoint(RightOf(r) - 2, r.top() + 3), m_clrLightEdge);
        painter.restore();
        return;
    }
    if (record.nCmd == POPUP_TITLE) {
        painter.fillRect(r, m_clrBackground);
        painter.setPen(m_clrText);
        // The text of an active title moves 2 right and 1 down, together with a frame whose edge
        // colours are in the reverse order of the image frame below.
        painter.drawText(bActive ? r.translated(2, 1) : r, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic,
                         record.strText);
        if (bActive)
            Draw3dRect(painter, r, m_clrDarkEdge, m_clrLightEdge);
        painter.restore();
        return;
    }

    // The upper bound matters when a toolbar lists more commands than its bitmap has images.
    const bool bImage = record.nImage >= 0 && record.nImage < m_imageList.GetImageCount();
    // With an image or check mark, the selection colour covers only the text part and the square
    // stays out of it; otherwise it fills the whole row.
    const QRect fill = (bImage || state.bChecked) ? t : r;
    painter.fillRect(fill, state.bSelected ? m_clrSelection : m_clrBackground);
    if (bImage) {
        const QSize size = m_imageList.GetImageSize();
        const QPoint at(q.left() + (q.width() - size.width()) / 2, q.top() + (q.height() - size.height()) / 2);
        if (bActive)
            Draw3dRect(painter, q, m_clrLightEdge, m_clrDarkEdge);
        else
            Draw3dRect(painter, q, m_clrBackground, m_clrBackground);
        m_imageList.Draw(painter, record.nImage, at, !state.bEnabled);
    } else if (state.bChecked) {
        // The mark is centred and then lifted by 2: in a row 20 high, a 16 high mark starts at (20
        // - 16) / 2 - 2 = 0.
        const QSize size = m_checkList.GetImageSize();
        m_checkList.Draw(painter, 0,
                         QPoint(q.left() + (q.width() - size.width()) / 2,
                                q.top() + (q.height() - size.height()) / 2 - 2));
    }

    const QRect area = RectLTRB(t.left() + 2, t.top(), RightOf(t) - 15, BottomOf(t));
    // The part before the first tab is drawn at the left, the part after it at the right edge of
    // the same box.
    const int tab = record.strText.indexOf(QLatin1Char('\t'));
    const QString left = tab < 0 ? record.strText : record.strText.left(tab);
    const QString right = tab < 0 ? QString() : record.strText.mid(tab + 1);
    auto drawText = [&](const QRect& box, const QColor& colour) {
        painter.setPen(colour);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, left);
        if (!right.isEmpty())
            painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic,
                             right);
    };
    // The light copy must come first, so that the grey text lies over it and leaves only an edge
    // showing. On a selected row the disabled text is drawn once, in the background colour.
    if (!state.bEnabled && !state.bSelected) {
        drawText(Inflate(area, -1), m_clrLightEdge);
        drawText(area, m_clrDisabledText);
    } else if (!state.bEnabled) {
        drawText(area, m_clrBackground);
    } else {
        drawText(area, state.bSelected ? m_clrSelectedText : m_clrText);
    }
    painter.restore();
}
