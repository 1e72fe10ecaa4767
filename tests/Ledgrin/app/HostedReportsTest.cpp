// The report pages in the launcher: their items are enabled, 打印 on a page
// and the frame's print command both go through the view's print preview in
// the orientation the page settles, and the chart pages offer no printing.

#include "../BackOfficeFixture.h"

#include <app/BuiltPages.h>
#include <app/LedgrinView.h>
#include <app/MainFrm.h>
#include <bar/GfxOutBarCtrl.h>
#include <pages/PageProtocol.h>
#include <pages/PageRegistry.h>
#include <reports/DlgDybbJstc.h>
#include <reports/DlgDybbYysr.h>
#include <reports/DlgSjfxyysr.h>
#include <reports/ReportPage.h>

#include <platform/PrintFrame.h>

#include <QAction>
#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include <utility>

#include <gtest/gtest.h>

namespace {

// Each test drives a real main frame built over the full page registry. SetUp makes account 1 the
// current one and fills the launcher bar, Open then chooses an item as a click would, and the
// tests read the page, the bar and the frame's actions afterwards.
class HostedReportsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here leaves m_frame null. The test body is not run then, but TearDown still is,
        // so TearDown must not use the frame.
        if (!m_office.Available())
            GTEST_SKIP();
        RegisterBuiltPages(m_registry);
        // The current account has to be set before OnInitialUpdate, because the bar's folders and
        // items depend on its rights.
        g_mainGlobal.m_nzhindex = 1;
        m_frame = std::make_unique<CMainFrame>(m_registry);
        m_frame->View()->resize(1000, 700);
        m_frame->View()->OnInitialUpdate();
        QCoreApplication::sendPostedEvents();
    }
    // The landscape default lives outside the fixture, so a landscape job would carry over into
    // the next test if it were not reset.
    void TearDown() override { platform::SetPrinterDefaultLandscape(false); }

    QWidget* Open(int folder, int item)
    {
        CLedgrinView* view = m_frame->View();
        // The click notification passes just the item's position, so the folder has to be selected
        // first.
        view->OutBar()->m_nSelFolder = folder;
        view->OnBarNotify(BAR_ITEM_CLICKED, item);
        QCoreApplication::sendPostedEvents();
        // Refreshes the actions for the new page, since tests check their enabled state right
        // after Open.
        m_frame->UpdateCommands();
        return view->Page();
    }

    backoffice::BackOffice m_office;
    CPageRegistry m_registry;
    // Declared last so that the frame is destroyed first, while the registry it was given and the
    // back office still exist.
    std::unique_ptr<CMainFrame> m_frame;
};

TEST_F(HostedReportsTest, TheReportItemsAreEnabled)
{
    struct Item {
        int folder;
        int item;
        int command;
        bool built;
    };
    // In folder 0 the command is 32773 plus the item's position, so item 6 gives 32779. Folder 1
    // starts after the 18 items of folder 0, at 32791.
    const Item items[] = {
        {0, 0, 32773, true},  {0, 1, 32774, true},  {0, 2, 32775, true},   {0, 3, 32776, true},
        {0, 6, 32779, true},  {0, 7, 32780, true},  {0, 8, 32781, true},   {0, 9, 32782, true},
        {0, 10, 32783, true}, {0, 11, 32784, true}, {0, 12, 32785, true},  {0, 17, 32790, true},
        {1, 0, 32791, true},  {1, 1, 32792, true},
        // The member reports of 打印报表 and the stock reports.
        {0, 4, 32777, true},  {0, 5, 32778, true},  {0, 13, 32786, true},  {0, 14, 32787, true},
        {0, 15, 32788, true}, {0, 16, 32789, true}, {4, 1, 32806, true},   {4, 2, 32807, true},
        {4, 3, 32808, true},  {4, 4, 32809, true},  {4, 5, 32810, true},
    };
    for (const Item& item : items) {
        EXPECT_EQ(m_frame->View()->OutBar()->IsItemEnabled(item.folder, item.item), item.built)
            << item.folder << "/" << item.item;
        EXPECT_EQ(m_frame->Action(item.command)->isEnabled(), item.built) << item.command;
    }
}

TEST_F(HostedReportsTest, PrintOnThePageAndThePrintCommandGoThroughTheViewsPreview)
{
    QTemporaryDir folder;
    platform::PrintCapture capture(folder.path());
    auto* page = qobject_cast<CDlgDybbJstc*>(Open(0, 0));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(m_frame->View()->CanPrint());
    EXPECT_TRUE(m_frame->Action(57607)->isEnabled());

    // The page's own 打印 button: the view's preview, in the orientation
    // the page settles, which becomes the program's.
    m_office.App().m_bPrintLandscape = page->PrintLandscape() ? 0 : 1;
    auto* print = page->findChild<QPushButton*>(QStringLiteral("1059"));
    ASSERT_NE(print, nullptr);
    print->click();
    // Fatal on failure, because the lines below index the first job.
    ASSERT_EQ(capture.Jobs().size(), 1u);
    EXPECT_EQ(capture.Jobs()[0].landscape, page->PrintLandscape());
    EXPECT_EQ(m_office.App().m_bPrintLandscape != 0, page->PrintLandscape());
    // The number of pages depends on the report, so just a lower bound is checked.
    EXPECT_GE(capture.Jobs()[0].pageCount, 1);
    EXPECT_GE(testsupport::PdfPageCount(capture.Jobs()[0].pdfPath), 1);

    // The frame's print command prints the same page without the page's
    // button having been pressed again.
    m_office.App().m_bPrintLandscape = page->PrintLandscape() ? 0 : 1;
    m_frame->Action(57607)->trigger();
    ASSERT_EQ(capture.Jobs().size(), 2u);
    EXPECT_EQ(capture.Jobs()[1].landscape, page->PrintLandscape());
    EXPECT_FALSE(capture.Jobs()[1].pdfPath.isEmpty());
}

TEST_F(HostedReportsTest, TheMemberAndStockReportsPrintThroughTheView)
{
    QTemporaryDir folder;
    platform::PrintCapture capture(folder.path());
    for (const auto& [folderIndex, item] : {std::pair{0, 5}, std::pair{4, 2}}) {
        SCOPED_TRACE(folderIndex * 100 + item);
        QWidget* page = Open(folderIndex, item);
        ASSERT_NE(qobject_cast<reports::CReportPage*>(page), nullptr);
        EXPECT_TRUE(m_frame->View()->CanPrint());
        // The capture keeps the jobs of earlier rounds, so the count is compared with its value
        // before the trigger: 0 to 1, then 1 to 2.
        const size_t before = capture.Jobs().size();
        m_frame->Action(57607)->trigger();
        EXPECT_EQ(capture.Jobs().size(), before + 1);
    }
}

TEST_F(HostedReportsTest, AChartPageOffersNoPrinting)
{
    ASSERT_NE(qobject_cast<CDlgSjfxyysr*>(Open(1, 0)), nullptr);
    EXPECT_FALSE(m_frame->View()->CanPrint());
    EXPECT_FALSE(m_frame->Action(57607)->isEnabled());
}

TEST_F(HostedReportsTest, AnotherItemReplacesTheReportPage)
{
    QPointer<QWidget> first = Open(0, 0);
    ASSERT_NE(qobject_cast<CDlgDybbJstc*>(first.data()), nullptr);
    Open(0, 2);
    // Outside an event loop a plain sendPostedEvents leaves objects passed to deleteLater alive.
    // Asking for DeferredDelete by type destroys them, so the QPointer can turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_NE(qobject_cast<CDlgDybbYysr*>(m_frame->View()->Page()), nullptr);
}

} // namespace
