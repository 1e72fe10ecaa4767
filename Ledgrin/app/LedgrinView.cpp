/*
 * Hosts the launcher bar on the left and one page at a time beside it. OnInitialUpdate fills the
 * bar with the folders and items the user has rights to and records in m_arrFolders which kind and
 * codes they stand for. Clicks and menu commands both end in OnBarNotify, which turns a bar
 * position back into a kind and code, closes the open page and opens the new one. Printing goes
 * through Print, which has DrawHostedPage pass each sheet on to the page.
 */
#include "LedgrinView.h"

#include "LauncherPictograms.h"

#include <bar/GfxOutBarCtrl.h>
#include <pages/LedgrinApp.h>
#include <pages/PageProtocol.h>
#include <pages/PageRegistry.h>

#include <Varnik/Global.h>

#include <platform/PrintFrame.h>

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>

namespace {

constexpr int kBarWidth = 200;
constexpr int kImageWidth = 60;
constexpr int kImageHeight = 47;
constexpr quint32 kBarFlags = 0x3FC;

bool HoldsRight(int right)
{
    return right == kNoRightNeeded || g_mainGlobal.GetUserPodedom(g_mainGlobal.m_nzhindex, right);
}

// Forwards the print frame's pages to the hosted page.
void DrawHostedPage(QPainter* painter, CPrintInfo* info, int, void* owner)
{
    // The pointer went in as a QWidget pointer and must come back from void as exactly that; only
    // then can dynamic_cast find the page's printing interface.
    auto* page = dynamic_cast<CPrintablePage*>(static_cast<QWidget*>(owner));
    if (!page)
        return;
    if (info->m_nCurPage == 1)
        page->OnBeginPrinting(info);
    // Cleared before each sheet, so the page has to ask for another one every time. In a
    // three-page report sheets 1 and 2 set it, sheet 3 does not, and OnEndPrinting follows.
    info->m_bContinuePrinting = false;
    page->OnPrintPage(painter, info);
    if (!info->m_bContinuePrinting)
        page->OnEndPrinting(info);
}

} // namespace

CLedgrinView::CLedgrinView(const CPageRegistry& registry, QWidget* parent)
    : QWidget(parent)
    , m_registry(registry)
{
    setObjectName(QStringLiteral("LedgrinView"));
}

CLedgrinView::~CLedgrinView()
{
    // The page goes before the bar and the images it may still draw from.
    delete m_pPage.data();
    delete m_pOutBar;
}

void CLedgrinView::OnInitialUpdate()
{
    m_pOutBar = new CGfxOutBarCtrl;
    m_pOutBar->Create(QRect(0, 50, kBarWidth, 450), this, 0, kBarFlags);
    m_pOutBar->ModifyFlags(BAR_DRAG_ITEMS, 0, 0);
    connect(m_pOutBar, &CGfxOutBarCtrl::BarNotify, this, &CLedgrinView::OnBarNotify);

    const QPixmap strip = LauncherStrip(QSize(kImageWidth, kImageHeight), QColor(0, 128, 128));
    m_imgLarge.Create(kImageWidth, kImageHeight);
    m_imgLarge.Add(strip);
    m_imgSmall.Create(16, kImageHeight);
    m_imgSmall.Add(strip, QColor(0, 128, 128));
    // The bar is given the addresses of members; the destructor deletes the bar in its body, while
    // both lists still exist.
    m_pOutBar->SetImageList(&m_imgLarge, BAR_IMAGES_LARGE);
    m_pOutBar->SetImageList(&m_imgSmall, BAR_IMAGES_SMALL);
    m_pOutBar->SetAnimationDelay(20);
    m_pOutBar->SetHighlightTimer(200);

    // Counts only the folders that are shown, so a bar index is a position in m_arrFolders and not
    // a kind: without the right for Reports, Analysis becomes folder 0.
    int n = 0;
    for (const LauncherFolder& folder : LauncherFolders()) {
        if (!HoldsRight(folder.right))
            continue;
        m_pOutBar->AddFolder(folder.caption, quint32(n));
        CLauncherFolder entry;
        entry.m_nBarIndex = n;
        entry.m_nKind = folder.kind;
        m_arrFolders.push_back(entry);
        ++n;
    }
    for (CLauncherFolder& entry : m_arrFolders) {
        int i = 0;
        for (const LauncherItem& item : LauncherFolderOf(entry.m_nKind).items) {
            if (!HoldsRight(item.right))
                continue;
            // The position i skips items without a right, but the picture is looked up by code. If
            // code 0 is hidden, code 1 stands at position 0 and still gets its own picture.
            m_pOutBar->InsertItem(entry.m_nBarIndex, i, item.caption, LauncherPictureIndex(entry.m_nKind, item.code), 0);
            m_pOutBar->SetItemEnabled(entry.m_nBarIndex, i, IsPageBuilt(entry.m_nKind, item.code));
            entry.m_codes.push_back(item.code);
            ++i;
        }
    }
    m_pOutBar->m_nSelFolder = 0;
    m_pOutBar->setGeometry(0, 0, kBarWidth, height());
    // Opens the first item's page as if it had been clicked, once control is back in the event
    // loop.
    PostItemClick(0);
}

// Only the item is captured; the folder is read from the bar when the queued call runs. With this
// as the context object, a call still waiting is dropped if the view is destroyed.
void CLedgrinView::PostItemClick(int nItem)
{
    QMetaObject::invokeMethod(
        this, [this, nItem] { OnBarNotify(BAR_ITEM_CLICKED, nItem); }, Qt::QueuedConnection);
}

void CLedgrinView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The page keeps the place it was given when it was opened.
    if (m_pOutBar)
        m_pOutBar->setGeometry(0, 0, kBarWidth, event->size().height());
}

void CLedgrinView::OnBarNotify(int nCode, int lParam)
{
    if (nCode != BAR_ITEM_CLICKED || lParam == BAR_PRESS_DONE || !m_pOutBar)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Puts the cursor back on every way out of the function, including the early returns below.
    struct RestoreCursor {
        ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restore;

    const int f = m_pOutBar->m_nSelFolder;
    // A click on the item that was opened last does not load its page again.
    if (f == m_nLastFolder && lParam == m_nLastItem)
        return;
    if (f < 0 || f >= int(m_arrFolders.size()))
        return;
    const CLauncherFolder& folder = m_arrFolders[size_t(f)];
    if (lParam < 0 || lParam >= int(folder.m_codes.size()))
        return;
    const int code = folder.m_codes[size_t(lParam)];
    // An item whose page is not built does nothing at all: the shown page
    // stays and the click is not remembered.
    if (!IsPageBuilt(folder.m_nKind, code))
        return;
    m_nLastItem = lParam;
    m_nLastFolder = f;
    if (!CloseModulePage())
        return;
    OpenPage(folder.m_nKind, code);
}

bool CLedgrinView::IsPageBuilt(LauncherFolderKind kind, int code) const
{
    return m_registry.Has(kind, code);
}

bool CLedgrinView::CloseModulePage()
{
    if (!m_pPage)
        return true;
    // A page can refuse to close by returning true from OnModuleClose; one without the guard
    // interface is simply deleted.
    if (auto* guard = dynamic_cast<CModuleCloseGuard*>(m_pPage.data()); guard && guard->OnModuleClose())
        return false;
    delete m_pPage.data();
    m_pPage = nullptr;
    m_nPageCode = -1;
    // Switching pages sends this signal twice, here with no page open and again from OpenPage.
    emit pageChanged();
    return true;
}

void CLedgrinView::OpenPage(LauncherFolderKind kind, int code)
{
    if (m_pPage)
        return;
    QWidget* page = m_registry.Create(kind, code, this);
    if (!page)
        return;
    m_pPage = page;
    m_pageKind = kind;
    m_nPageCode = code;
    // A page is named after its launcher item unless it names itself; the
    // print preview carries that name.
    if (page->windowTitle().isEmpty()) {
        for (const LauncherItem& item : LauncherFolderOf(kind).items) {
            if (item.code == code)
                page->setWindowTitle(item.caption);
        }
    }
    if (auto* printable = dynamic_cast<CPrintablePage*>(page))
        printable->SetPreviewRequest([this] { OnReportPreview(); });
    QRect r = rect();
    // The bar covers columns 0 to 199 and the page starts at 199, sharing the last one. setLeft
    // keeps the right edge, so a view 1000 wide leaves the page 801.
    r.setLeft(r.left() + kBarWidth - 1);
    // Hidden while it is placed, so that the page first appears at its final size.
    page->hide();
    page->setGeometry(r);
    page->show();
    emit pageChanged();
}

bool CLedgrinView::IsModuleCommandEnabled(int command) const
{
    LauncherFolderKind kind;
    int code = 0;
    if (!FindLauncherCommand(command, kind, code))
        return false;
    for (const LauncherItem& item : LauncherFolderOf(kind).items) {
        if (item.code == code)
            return HoldsRight(item.right) && IsPageBuilt(kind, code);
    }
    return false;
}

void CLedgrinView::OnModuleCommand(int command)
{
    LauncherFolderKind kind;
    int code = 0;
    if (!m_pOutBar || !FindLauncherCommand(command, kind, code))
        return;
    for (const CLauncherFolder& folder : m_arrFolders) {
        if (folder.m_nKind != kind)
            continue;
        // Has to be set before the click is posted, as OnBarNotify takes the folder from here.
        // With all rights held, command 32797 selects folder 3 and posts item 1.
        m_pOutBar->m_nSelFolder = folder.m_nBarIndex;
        for (size_t i = 0; i < folder.m_codes.size(); ++i) {
            if (folder.m_codes[i] == code) {
                PostItemClick(int(i));
                m_pOutBar->update();
            }
        }
        return;
    }
}

bool CLedgrinView::CanPrint() const
{
    // With no page open the cast yields null and the answer is false, so Print can use m_pPage
    // freely after this check.
    const auto* printable = dynamic_cast<const CPrintablePage*>(m_pPage.data());
    return printable && printable->CanPrint();
}

void CLedgrinView::OnReportPreview()
{
    Print(true);
}

void CLedgrinView::OnFilePrint()
{
    // Only direct printing lets the page prepare itself first; the preview goes straight to Print.
    if (auto* printable = dynamic_cast<CPrintablePage*>(m_pPage.data()); printable && printable->CanPrint())
        printable->OnPreparePrinting();
    Print(false);
}

void CLedgrinView::Print(bool preview)
{
    if (!CanPrint())
        return;
    const CLedgrinApp* app = AfxGetLedgrinApp();
    // The orientation is set before the print frame is created; without an application object it
    // is portrait.
    platform::SetPrinterDefaultLandscape(app && app->m_bPrintLandscape != 0);
    auto* frame = new CMainPrintFrame(&DrawHostedPage, this, m_pPage.data(), preview ? 0 : 1, 1,
                                      m_pPage->windowTitle());
    if (preview)
        frame->RunModal();
}
