// Every window of the back office fits a 1024 x 768 screen with every
// control inside it and every text whole: each dialog, and the main frame
// with each launcher page in it. The dialogs listed and the pages the
// launcher opens are every window class of the back office's sources.
// None of their labels reads a text as markup. With names of two million
// characters in the databases, each opens showing them cut.

#include "../BackOfficeFixture.h"

#include <DatabaseTest.h>
#include <OutsideText.h>
#include <ScreenFit.h>
#include <TestSupport.h>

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

#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/PlainText.h>

#include <QCoreApplication>
#include <QWidget>

#include <algorithm>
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
    {"CDlgKcCgjgcx", [] { return std::unique_ptr<QWidget>(new CDlgKcCgjgcx(&g_mainGlobal)); }},
    {"CDlgKcCgrklr", [] { return std::unique_ptr<QWidget>(new CDlgKcCgrklr()); }},
    {"CDlgSystemQxset", [] { return std::unique_ptr<QWidget>(new CDlgSystemQxset()); }},
    };
    return windows;
}

// Widget classes that are no window of their own: the launcher's parts, the
// bases of pages, and the item pickers of 标准消耗设置.
const QStringList& NoWindows()
{
    static const QStringList parts{
        QStringLiteral("CLedgrinView"),    QStringLiteral("CGfxOutBarCtrl"), QStringLiteral("CGfxSplitterOverlay"),
        QStringLiteral("CReportPage"),     QStringLiteral("CAnalysisPage"),  QStringLiteral("CBaseDataPage"),
        QStringLiteral("CTypedFormPage"),  QStringLiteral("CMemberSmsPage"), QStringLiteral("CFormZjxfLb"),
        QStringLiteral("CFormZjxfQd")};
    return parts;
}

QString Sources()
{
    return testsupport::SourceDir() + QStringLiteral("/Ledgrin");
}

// The main frame on the smallest screen with every launcher item's page
// opened in turn; `visit` gets the item's caption and its page.
int VisitEveryPage(CMainFrame& frame, const std::function<void(const QString&, QWidget&)>& visit)
{
    frame.resize(testsupport::kSmallestScreenClientArea);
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
            QCoreApplication::processEvents();
            if (!view->Page())
                continue;
            ++opened;
            visit(view->OutBar()->GetItemText(item), *view->Page());
        }
    }
    return opened;
}

// Every launcher item that has a page.
int BuiltPageCount(const CPageRegistry& registry)
{
    int built = 0;
    for (const LauncherFolder& folder : LauncherFolders()) {
        for (const LauncherItem& item : folder.items)
            built += registry.Has(folder.kind, item.code) ? 1 : 0;
    }
    return built;
}

TEST(BackOfficeWindowsFit, TheListNamesEveryDialog)
{
    const QStringList dialogs = testsupport::ClassesDerivedFrom(Sources(), QStringLiteral("QDialog"));
    ASSERT_GE(dialogs.size(), 10);
    for (const QString& name : dialogs) {
        const bool listed = std::any_of(Dialogs().begin(), Dialogs().end(),
                                        [&](const Window& w) { return name == QLatin1String(w.name); });
        EXPECT_TRUE(listed) << name.toStdString() << " is not in the list of dialogs";
    }
}

TEST(BackOfficeWindowsFit, EveryDialogFitsTheSmallestScreen)
{
    backoffice::BackOffice office(testsupport::Engine::SQLite, true);
    if (!office.Available())
        GTEST_SKIP();
    platform::MessageBoxScript boxes;
    platform::ModalScript modals;
    for (const Window& window : Dialogs()) {
        std::unique_ptr<QWidget> widget = window.make();
        EXPECT_STREQ(widget->metaObject()->className(), window.name);
        const QString problems = testsupport::SmallestScreenProblems(*widget);
        EXPECT_TRUE(problems.isEmpty()) << window.name << ": " << problems.toStdString();
    }
}

// On the smallest screen, every page has what it needs beside the bar, and
// the pages are every page class of the sources.
TEST(BackOfficeWindowsFit, TheMainFrameFitsWithEveryPage)
{
    backoffice::BackOffice office(testsupport::Engine::SQLite, true);
    if (!office.Available())
        GTEST_SKIP();
    platform::MessageBoxScript boxes;
    platform::ModalScript modals;
    CPageRegistry registry;
    RegisterBuiltPages(registry);
    CMainFrame frame(registry);
    {
        const QString problem = testsupport::ScreenFitProblem(frame, testsupport::kSmallestScreenClientArea);
        EXPECT_TRUE(problem.isEmpty()) << "CMainFrame: " << problem.toStdString();
    }
    QStringList pageClasses;
    const int opened = VisitEveryPage(frame, [&](const QString& caption, QWidget& page) {
        pageClasses << QString::fromUtf8(page.metaObject()->className());
        const QSize needed = page.minimumSize().expandedTo(page.minimumSizeHint());
        EXPECT_TRUE(needed.width() <= page.width() && needed.height() <= page.height())
            << caption.toStdString() << ": needs " << needed.width() << "x" << needed.height() << ", has "
            << page.width() << "x" << page.height();
        const QString outside = testsupport::ControlsOutside(page);
        EXPECT_TRUE(outside.isEmpty()) << caption.toStdString() << ": " << outside.toStdString();
        const QString cut = testsupport::CutTexts(page);
        EXPECT_TRUE(cut.isEmpty()) << caption.toStdString() << ": cut: " << cut.toStdString();
    });
    EXPECT_EQ(opened, BuiltPageCount(registry));
    EXPECT_GE(opened, 30);
    {
        const QString cut = testsupport::CutTexts(frame);
        EXPECT_TRUE(cut.isEmpty()) << "CMainFrame: cut: " << cut.toStdString();
    }
    for (const QString& name : testsupport::ClassesDerivedFrom(Sources(), QStringLiteral("QWidget"))) {
        EXPECT_TRUE(pageClasses.contains(name) || NoWindows().contains(name))
            << name.toStdString() << " is no page the launcher opens";
    }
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

// Every name-like column holds a name of two million characters, written
// straight into SQLite as another tool may: each dialog, and the main frame
// with each launcher page, opens, is laid out and painted as with short
// names, showing no text longer than its display length; the data keeps
// the names whole.
TEST(BackOfficeWindowTexts, EveryWindowAndPageShowsLongNamesCut)
{
    backoffice::BackOffice office(testsupport::Engine::SQLite, true);
    if (!office.Available())
        GTEST_SKIP();
    ASSERT_TRUE(testsupport::WriteLongNames(*g_mainGlobal.GetConnection(), *g_memberGlobal.GetConnection()));
    platform::MessageBoxScript boxes;
    platform::ModalScript modals;
    int shownCut = 0; // the long names the windows show
    for (const Window& window : Dialogs()) {
        std::unique_ptr<QWidget> widget = window.make();
        widget->show();
        QCoreApplication::processEvents();
        widget->grab();
        const QString texts = testsupport::TextsShownLong(*widget, &shownCut);
        EXPECT_TRUE(texts.isEmpty()) << window.name << ": " << texts.toStdString();
    }
    CPageRegistry registry;
    RegisterBuiltPages(registry);
    CMainFrame frame(registry);
    const int opened = VisitEveryPage(frame, [&](const QString& caption, QWidget& page) {
        page.grab();
        const QString texts = testsupport::TextsShownLong(frame, &shownCut);
        EXPECT_TRUE(texts.isEmpty()) << caption.toStdString() << ": " << texts.toStdString();
    });
    EXPECT_GE(opened, 30);
    EXPECT_GE(shownCut, 20);
    for (const QString& box : boxes.Texts())
        EXPECT_LE(box.size(), 20 * platform::kDisplayLineLength) << box.left(200).toStdString();
    for (const testsupport::NameColumn& name : testsupport::NameColumns())
        EXPECT_GE(testsupport::ReadCount(name.member ? g_memberGlobal.GetConnection() : g_mainGlobal.GetConnection(),
                                         QStringLiteral("select length(%1) from %2 where rowid=(select min(rowid) "
                                                        "from %2)")
                                             .arg(QLatin1String(name.column), QLatin1String(name.table))),
                  2'000'000)
            << name.table << "." << name.column;
}

// Every report's print preview, opened from its page in the main frame as
// 打印 opens it, fits the same screen and is titled with the page's name.
TEST(BackOfficeWindowsFit, EveryReportPreviewFitsTheSmallestScreen)
{
    backoffice::BackOffice office(testsupport::Engine::SQLite, true);
    if (!office.Available())
        GTEST_SKIP();
    CPageRegistry registry;
    RegisterBuiltPages(registry);
    CMainFrame frame(registry);
    CLedgrinView* view = frame.View();
    int previewed = 0;
    VisitEveryPage(frame, [&](const QString& caption, QWidget&) {
        if (!view->CanPrint())
            return;
        ++previewed;
        QString title;
        const QString problem = testsupport::PreviewFitProblem([view] { view->OnReportPreview(); }, &title);
        EXPECT_TRUE(problem.isEmpty()) << caption.toStdString() << ": " << problem.toStdString();
        EXPECT_EQ(title, caption);
    });
    EXPECT_GE(previewed, 20);
}

} // namespace
