// The launcher view: folders and items by the account's rights, items
// without a page shown disabled, page swapping, menu commands and the
// print forwarding to a printing page.

#include "../BackOfficeFixture.h"

#include <app/LauncherTable.h>
#include <app/LedgrinView.h>
#include <app/MainFrm.h>
#include <bar/GfxOutBarCtrl.h>
#include <pages/PageProtocol.h>
#include <pages/PageRegistry.h>
#include <system/DlgSystemGhkl.h>
#include <system/SystemPages.h>

#include <platform/PrintFrame.h>

#include <QAction>
#include <QCoreApplication>
#include <QPainter>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

using backoffice::AddAccount;
using backoffice::RightsText;

// A page that counts the print steps and asks for `pages` pages.
class PrintingPage : public QWidget, public CPrintablePage {
public:
    PrintingPage(QWidget* parent, int pages)
        : QWidget(parent)
        , m_pages(pages)
    {
    }
    void OnBeginPrinting(CPrintInfo*) override { ++begun; }
    // Drives the print loop through m_bContinuePrinting: with two pages, page 1 sets it true (1 <
    // 2) and page 2 sets it false, which ends the job. The page number is recorded before the
    // check, so the last page is in the list too.
    void OnPrintPage(QPainter* painter, CPrintInfo* info) override
    {
        printed.push_back(info->m_nCurPage);
        painter->drawText(100, 100, QStringLiteral("page %1").arg(info->m_nCurPage));
        info->m_bContinuePrinting = info->m_nCurPage < m_pages;
    }
    void OnEndPrinting(CPrintInfo*) override { ++ended; }
    // The counters and the page list add up over jobs and are not reset, so a test has to read
    // them before it starts a second job.
    int begun = 0;
    int ended = 0;
    std::vector<int> printed;

private:
    int m_pages;
};

// A page that refuses to be closed while `keep` is set.
class GuardedPage : public QWidget, public CModuleCloseGuard {
public:
    using QWidget::QWidget;
    // Returning true means the page stays open; false lets the view replace it.
    bool OnModuleClose() override { return keep; }
    bool keep = true;
};

// Tests build a view for a chosen account with ViewFor and then act on it through Click or a menu
// command. SetUp registers just the system pages, so items of other folders are disabled unless a
// test registers a page for them, which it must do before ViewFor.
class LauncherViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!m_office.Available())
            GTEST_SKIP();
        RegisterSystemPages(m_registry);
    }

    // A view for `account`, built and shown, the start-up click delivered.
    std::unique_ptr<CLedgrinView> ViewFor(int account)
    {
        // Set before the view is built, because the account's rights decide which folders and
        // items the view gets.
        g_mainGlobal.m_nzhindex = account;
        auto view = std::make_unique<CLedgrinView>(m_registry);
        // The size is fixed because page geometry is checked against it later.
        view->resize(900, 600);
        view->show();
        view->OnInitialUpdate();
        // The start-up click is posted rather than made directly, so without this delivery the
        // first page would not be open when the view is returned.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return view;
    }

    QStringList FolderCaptions(const CLedgrinView& view) const
    {
        QStringList captions;
        for (int i = 0; i < view.OutBar()->GetFolderCount(); ++i)
            captions << view.OutBar()->GetFolderText(i);
        return captions;
    }

    // Counts what the account may see, disabled items included, and not just the items that can be
    // opened.
    int ItemCount(const CLedgrinView& view) const
    {
        int count = 0;
        for (const CLauncherFolder& folder : view.Folders())
            count += int(folder.m_codes.size());
        return count;
    }

    // Positions are those in this account's bar, not item codes. No events are delivered here, so
    // a test that checks the page straight afterwards relies on the swap happening within the
    // notification.
    void Click(CLedgrinView& view, int folder, int item)
    {
        view.OutBar()->m_nSelFolder = folder;
        view.OnBarNotify(BAR_ITEM_CLICKED, item);
    }

    backoffice::BackOffice m_office;
    CPageRegistry m_registry;
};

TEST_F(LauncherViewTest, AdministratorSeesEveryFolderAndItemWithUnbuiltPagesDisabled)
{
    auto view = ViewFor(1);
    EXPECT_EQ(FolderCaptions(*view), (QStringList{QStringLiteral("打印报表"), QStringLiteral("数据分析"),
                                                   QStringLiteral("客户中心"), QStringLiteral("基础数据"),
                                                   QStringLiteral("库存管理"), QStringLiteral("系统管理")}));
    EXPECT_EQ(ItemCount(*view), 44);
    // 技师提成 has no page yet: it is shown, disabled, and nothing opens.
    EXPECT_FALSE(view->OutBar()->IsItemEnabled(0, 0));
    // The start-up click goes to the first item of the first folder, which is disabled here, so no
    // page is hosted.
    EXPECT_EQ(view->Page(), nullptr);
    EXPECT_TRUE(view->OutBar()->IsItemEnabled(5, 0));
    EXPECT_TRUE(view->OutBar()->IsItemEnabled(5, 4));
}

TEST_F(LauncherViewTest, EveryItemShowsAPictogramOfItsOwn)
{
    auto view = ViewFor(1);
    CGfxOutBarCtrl* bar = view->OutBar();
    const CImageList* images = bar->GetImageList(BAR_IMAGES_LARGE);
    ASSERT_NE(images, nullptr);
    std::vector<std::pair<QString, QImage>> seen;
    for (int folder = 0; folder < bar->GetFolderCount(); ++folder) {
        // The item calls below work on the selected folder, so each folder is selected before its
        // items are counted and read.
        bar->m_nSelFolder = folder;
        for (int item = 0; item < bar->GetItemCount(); ++item) {
            const QString caption = bar->GetFolderText(folder) + QLatin1Char('/') + bar->GetItemText(item);
            const QPixmap picture = images->GetImage(bar->GetItemImage(item));
            ASSERT_FALSE(picture.isNull()) << caption.toStdString();
            const QImage image = picture.toImage();
            // A pictogram: white strokes on the coloured tile.
            bool strokes = false;
            // Lightness runs from 0 to 255, and one pixel above 240 is enough, so both loops stop
            // at the first hit.
            for (int y = 0; y < image.height() && !strokes; ++y)
                for (int x = 0; x < image.width() && !strokes; ++x)
                    strokes = image.pixelColor(x, y).lightness() > 240;
            EXPECT_TRUE(strokes) << caption.toStdString();
            // Comparing with each earlier image covers every pair once: 44 items make 44 * 43 / 2
            // = 946 comparisons.
            for (const auto& [other, otherImage] : seen)
                EXPECT_NE(image, otherImage) << caption.toStdString() << " looks like " << other.toStdString();
            seen.emplace_back(caption, image);
        }
    }
    // Without this count the test would also pass on an empty bar, where the loops check nothing.
    EXPECT_EQ(seen.size(), 44u);
}

TEST_F(LauncherViewTest, AccountWithoutRightsHasOnlyThePasswordPageWhichOpensAtStart)
{
    const int account = AddAccount(QStringLiteral("clerk"), QStringLiteral("1"), RightsText({}));
    auto view = ViewFor(account);
    EXPECT_EQ(FolderCaptions(*view), QStringList{QStringLiteral("系统管理")});
    ASSERT_EQ(view->Folders().size(), 1u);
    // The single item has code 4 but sits at position 0 in this bar; for account 1 the same code
    // is at position 4.
    EXPECT_EQ(view->Folders()[0].m_codes, std::vector<int>{4});
    EXPECT_EQ(view->OutBar()->GetItemText(0), QStringLiteral("更改口令"));
    EXPECT_NE(dynamic_cast<CDlgSystemGhkl*>(view->Page()), nullptr);
    EXPECT_EQ(view->Page()->geometry().left(), 199);
}

TEST_F(LauncherViewTest, RightsDecideFoldersAndItems)
{
    struct Case {
        const char* name;
        QString rights;
        QStringList folders;
        int items;
    };
    // The item totals include the password page, which needs no right. Rights 34 and 35 give two
    // items plus that page, so 3; right 47 alone gives two, again 3; right 85 gives a folder with
    // no items, so just the password page is counted.
    const Case cases[] = {
        {"analysisFirstWithoutReports", RightsText({3, 34, 35}),
         {QStringLiteral("数据分析"), QStringLiteral("系统管理")}, 3},
        {"rightFortySevenGivesBothItems", RightsText({2, 4, 47}),
         {QStringLiteral("打印报表"), QStringLiteral("基础数据"), QStringLiteral("系统管理")}, 3},
        {"folderRightWithoutItemsIsEmpty", RightsText({85}),
         {QStringLiteral("库存管理"), QStringLiteral("系统管理")}, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own login, user1 to user3, since all the accounts are added to the
        // same back office.
        const int account = AddAccount(QStringLiteral("user%1").arg(++n), QStringLiteral("1"), c.rights);
        auto view = ViewFor(account);
        EXPECT_EQ(FolderCaptions(*view), c.folders) << c.name;
        EXPECT_EQ(ItemCount(*view), c.items) << c.name;
        // The bar index is the position among the folders shown to this account: 数据分析 is second
        // for account 1 but first, at 0, in the first case.
        EXPECT_EQ(view->Folders()[0].m_nBarIndex, 0) << c.name;
    }
}

TEST_F(LauncherViewTest, ChoosingAnotherItemReplacesThePageAndTheSameItemDoesNothing)
{
    auto view = ViewFor(1);
    Click(*view, 5, 1);
    QPointer<QWidget> log = view->Page();
    ASSERT_TRUE(log);
    EXPECT_EQ(log->objectName(), QStringLiteral("141"));
    Click(*view, 5, 1);
    // The same pointer shows that the page was kept and not rebuilt.
    EXPECT_EQ(view->Page(), log.data());
    Click(*view, 5, 4);
    // The old page is destroyed within the click itself, before any events are processed.
    EXPECT_TRUE(log.isNull());
    ASSERT_NE(view->Page(), nullptr);
    EXPECT_EQ(view->Page()->objectName(), QStringLiteral("159"));
    // The bar takes the left 199 pixels and the page fills the rest: 900 - 199 = 701 wide and the
    // full 600 high.
    EXPECT_EQ(view->Page()->geometry(), QRect(199, 0, 900 - 199, 600));
    // Disabled items never open anything; the page stays.
    Click(*view, 0, 0);
    EXPECT_EQ(view->Page()->objectName(), QStringLiteral("159"));
}

TEST_F(LauncherViewTest, APageThatRefusesToCloseStays)
{
    GuardedPage* guarded = nullptr;
    // This takes the place of the page SetUp registered for the same kind and code. The factory
    // runs when the item is opened, so guarded stays null until the click below.
    m_registry.Register(LauncherFolderKind::System, 1, [&guarded](QWidget* parent) {
        guarded = new GuardedPage(parent);
        return guarded;
    });
    auto view = ViewFor(1);
    Click(*view, 5, 1);
    ASSERT_EQ(view->Page(), guarded);
    Click(*view, 5, 4);
    EXPECT_EQ(view->Page(), guarded);
    // The refused click is remembered: the same item again does nothing.
    guarded->keep = false;
    Click(*view, 5, 4);
    EXPECT_EQ(view->Page(), guarded);
    // A different item is a new choice, and the guard now agrees to close. The guarded page is
    // replaced here, so its pointer must not be used after this click.
    Click(*view, 5, 0);
    EXPECT_EQ(view->Page()->objectName(), QStringLiteral("131"));
}

TEST_F(LauncherViewTest, MenuCommandsFollowRightsAndBuiltPages)
{
    const int account = AddAccount(QStringLiteral("auditor"), QStringLiteral("1"), RightsText({5, 43, 27}));
    auto view = ViewFor(account);
    EXPECT_TRUE(view->IsModuleCommandEnabled(32812));  // 日志管理: right held, page built
    EXPECT_FALSE(view->IsModuleCommandEnabled(32811)); // 用户管理: right missing
    EXPECT_FALSE(view->IsModuleCommandEnabled(32773)); // 技师提成: page not built
    EXPECT_TRUE(view->IsModuleCommandEnabled(32815));  // 更改口令: always

    view->OnModuleCommand(32812);
    QCoreApplication::sendPostedEvents();
    ASSERT_NE(view->Page(), nullptr);
    EXPECT_EQ(view->Page()->objectName(), QStringLiteral("141"));
}

TEST_F(LauncherViewTest, APrintingPageIsPrintedThroughThePreviewInItsOrientation)
{
    PrintingPage* page = nullptr;
    // Kind Reports with code 0 is the first item for account 1, so the start-up click opens this
    // page and the test needs no click of its own.
    m_registry.Register(LauncherFolderKind::Reports, 0, [&page](QWidget* parent) {
        page = new PrintingPage(parent, 2);
        return page;
    });
    QTemporaryDir folder;
    platform::PrintCapture capture(folder.path());
    auto view = ViewFor(1);
    ASSERT_EQ(view->Page(), page);
    EXPECT_TRUE(view->CanPrint());

    // PrintingPage settles no orientation itself, so the program's flag decides: 1 gives a
    // landscape job here, and 0 gives a portrait one below.
    m_office.App().m_bPrintLandscape = 1;
    page->RequestPreview();
    ASSERT_EQ(capture.Jobs().size(), 1u);
    EXPECT_TRUE(capture.Jobs()[0].landscape);
    EXPECT_EQ(page->printed, (std::vector<int>{1, 2}));
    EXPECT_EQ(page->begun, 1);
    EXPECT_EQ(page->ended, 1);
    EXPECT_EQ(testsupport::PdfPageCount(capture.Jobs()[0].pdfPath), 2);

    m_office.App().m_bPrintLandscape = 0;
    view->OnFilePrint();
    ASSERT_EQ(capture.Jobs().size(), 2u);
    EXPECT_FALSE(capture.Jobs()[1].landscape);
    platform::SetPrinterDefaultLandscape(false);
}

TEST_F(LauncherViewTest, APageThatDoesNotPrintOffersNoPrintCommand)
{
    g_mainGlobal.m_nzhindex = 1;
    CMainFrame frame(m_registry);
    frame.View()->resize(900, 600);
    frame.View()->OnInitialUpdate();
    QCoreApplication::sendPostedEvents();
    frame.View()->OutBar()->m_nSelFolder = 5;
    frame.View()->OnBarNotify(BAR_ITEM_CLICKED, 1);
    ASSERT_NE(frame.View()->Page(), nullptr);
    EXPECT_FALSE(frame.View()->CanPrint());
    EXPECT_FALSE(frame.Action(57607)->isEnabled());
    // Report pages are not registered in this fixture, so this entry is grey although account 1
    // has the right to it; 32812 has a registered page and is enabled.
    EXPECT_FALSE(frame.Action(32773)->isEnabled());
    EXPECT_TRUE(frame.Action(32812)->isEnabled());
}

} // namespace
