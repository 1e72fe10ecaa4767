// Every window of the back office fits a 1366 x 768 screen: each dialog,
// and the main frame with each launcher page in it. None of their labels
// reads a text as markup.

#include "../BackOfficeFixture.h"

#include <OutsideText.h>
#include <ScreenFit.h>

#include <app/BuiltPages.h>
#include <app/LauncherTable.h>
#include <app/LedgrinView.h>
#include <app/MainFrm.h>
#include <bar/GfxOutBarCtrl.h>
#include <pages/PageRegistry.h>
#include <app/AboutDlg.h>
#include <app/DlgLogin.h>
#include <basedata/DlgBaseBhpltj.h>
#include <basedata/DlgJcBzxhsz.h>
#include <basedata/DlgJcSlsz.h>
#include <customers/DlgSendMsg.h>
#include <customers/DlgYgsrxs.h>
#include <reports/DlgDybbTbfx.h>
#include <reports/DlgDybbZdmx.h>
#include <reports/DlgSystemPrintSet.h>
#include <stock/DlgJcLrsl.h>
#include <stock/DlgKcCgjgcx.h>
#include <stock/DlgKcCgrklr.h>
#include <system/DlgSystemQxset.h>

#include <QCoreApplication>
#include <QWidget>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

struct Window {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
};

const std::vector<Window>& Dialogs()
{
    static const std::vector<Window> windows{
    {"CAboutDlg", [] { return std::unique_ptr<QWidget>(new CAboutDlg()); }},
    {"CDlgLogin", [] { return std::unique_ptr<QWidget>(new CDlgLogin()); }},
    {"CDlgBaseBhpltj", [] { return std::unique_ptr<QWidget>(new CDlgBaseBhpltj()); }},
    {"CDlgJcBzxhsz", [] { return std::unique_ptr<QWidget>(new CDlgJcBzxhsz(1)); }},
    {"CDlgJcSlsz", [] { return std::unique_ptr<QWidget>(new CDlgJcSlsz(1.0)); }},
    {"CDlgSendMsg", [] { return std::unique_ptr<QWidget>(new CDlgSendMsg()); }},
    {"CDlgYgsrxs", [] { return std::unique_ptr<QWidget>(new CDlgYgsrxs()); }},
    {"CDlgDybbTbfx", [] { return std::unique_ptr<QWidget>(new CDlgDybbTbfx()); }},
    {"CDlgDybbZdmx", [] { return std::unique_ptr<QWidget>(new CDlgDybbZdmx(&g_mainGlobal)); }},
    {"CDlgSystemSetKd", [] { return std::unique_ptr<QWidget>(new CDlgSystemSetKd()); }},
    {"CDlgSystemPrintSet", [] { return std::unique_ptr<QWidget>(new CDlgSystemPrintSet()); }},
    {"CDlgJcLrsl", [] { return std::unique_ptr<QWidget>(new CDlgJcLrsl()); }},
    {"CDlgKcCgjgcx", [] { return std::unique_ptr<QWidget>(new CDlgKcCgjgcx(g_mainGlobal.GetConnection())); }},
    {"CDlgKcCgrklr", [] { return std::unique_ptr<QWidget>(new CDlgKcCgrklr()); }},
    {"CDlgSystemQxset", [] { return std::unique_ptr<QWidget>(new CDlgSystemQxset()); }},
    };
    return windows;
}

TEST(BackOfficeWindowsFit, EveryDialogFitsTheSmallScreen)
{
    backoffice::BackOffice office;
    if (!office.Available())
        GTEST_SKIP();
    for (const Window& window : Dialogs()) {
        std::unique_ptr<QWidget> widget = window.make();
        const QString problem = testsupport::ScreenFitProblem(*widget);
        EXPECT_TRUE(problem.isEmpty()) << window.name << ": " << problem.toStdString();
    }
}

TEST(BackOfficeWindowsFit, TheMainFrameFitsWithEveryPage)
{
    backoffice::BackOffice office;
    if (!office.Available())
        GTEST_SKIP();
    CPageRegistry registry;
    RegisterBuiltPages(registry);
    CMainFrame frame(registry);
    {
        const QString problem = testsupport::ScreenFitProblem(frame);
        EXPECT_TRUE(problem.isEmpty()) << "CMainFrame: " << problem.toStdString();
    }
    // On the small screen, every page has what it needs beside the bar.
    frame.resize(testsupport::kSmallScreenClientArea);
    frame.show();
    CLedgrinView* view = frame.View();
    view->OnInitialUpdate();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    int opened = 0;
    for (int folder = 0; folder < view->OutBar()->GetFolderCount(); ++folder) {
        view->OutBar()->m_nSelFolder = folder;
        for (int item = 0; item < view->OutBar()->GetItemCount(); ++item) {
            if (!view->OutBar()->IsItemEnabled(folder, item))
                continue;
            view->OnBarNotify(BAR_ITEM_CLICKED, item);
            QCoreApplication::sendPostedEvents();
            if (!view->Page())
                continue;
            ++opened;
            QWidget* page = view->Page();
            const QSize needed = page->minimumSize().expandedTo(page->minimumSizeHint());
            EXPECT_TRUE(needed.width() <= page->width() && needed.height() <= page->height())
                << view->OutBar()->GetItemText(item).toStdString() << ": needs " << needed.width() << "x"
                << needed.height() << ", has " << page->width() << "x" << page->height();
        }
    }
    EXPECT_GE(opened, 30);
}

// Names from the databases reach labels everywhere: no label of a dialog or
// of a page in the main frame, Qt's own included, takes its text as markup.
TEST(BackOfficeWindowLabels, NoLabelReadsTextAsMarkup)
{
    backoffice::BackOffice office;
    if (!office.Available())
        GTEST_SKIP();
    for (const Window& window : Dialogs()) {
        std::unique_ptr<QWidget> widget = window.make();
        const QString labels = testsupport::LabelsReadingMarkup(*widget);
        EXPECT_TRUE(labels.isEmpty()) << window.name << ": " << labels.toStdString();
    }
    CPageRegistry registry;
    RegisterBuiltPages(registry);
    CMainFrame frame(registry);
    frame.show();
    CLedgrinView* view = frame.View();
    view->OnInitialUpdate();
    QCoreApplication::sendPostedEvents();
    int opened = 0;
    for (int folder = 0; folder < view->OutBar()->GetFolderCount(); ++folder) {
        view->OutBar()->m_nSelFolder = folder;
        for (int item = 0; item < view->OutBar()->GetItemCount(); ++item) {
            if (!view->OutBar()->IsItemEnabled(folder, item))
                continue;
            view->OnBarNotify(BAR_ITEM_CLICKED, item);
            QCoreApplication::sendPostedEvents();
            if (!view->Page())
                continue;
            ++opened;
            const QString labels = testsupport::LabelsReadingMarkup(frame);
            EXPECT_TRUE(labels.isEmpty()) << view->OutBar()->GetItemText(item).toStdString() << ": "
                                          << labels.toStdString();
        }
    }
    EXPECT_GE(opened, 30);
}

// Every report's print preview, opened from its page in the main frame as
// 打印 opens it, fits the same screen.
TEST(BackOfficeWindowsFit, EveryReportPreviewFitsTheSmallScreen)
{
    backoffice::BackOffice office;
    if (!office.Available())
        GTEST_SKIP();
    CPageRegistry registry;
    RegisterBuiltPages(registry);
    CMainFrame frame(registry);
    frame.resize(testsupport::kSmallScreenClientArea);
    frame.show();
    CLedgrinView* view = frame.View();
    view->OnInitialUpdate();
    QCoreApplication::sendPostedEvents();
    int previewed = 0;
    for (int folder = 0; folder < view->OutBar()->GetFolderCount(); ++folder) {
        view->OutBar()->m_nSelFolder = folder;
        for (int item = 0; item < view->OutBar()->GetItemCount(); ++item) {
            if (!view->OutBar()->IsItemEnabled(folder, item))
                continue;
            view->OnBarNotify(BAR_ITEM_CLICKED, item);
            QCoreApplication::sendPostedEvents();
            if (!view->Page() || !view->CanPrint())
                continue;
            ++previewed;
            const QString problem = testsupport::PreviewFitProblem([view] { view->OnReportPreview(); });
            EXPECT_TRUE(problem.isEmpty()) << view->OutBar()->GetItemText(item).toStdString() << ": "
                                           << problem.toStdString();
        }
    }
    EXPECT_GE(previewed, 20);
}

} // namespace
