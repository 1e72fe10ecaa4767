// Every page of the back office against the right that gates it, by every
// way an operator reaches it: the launcher bar's item and the frame's menu
// command, and 权限设置, the dialog that 用户管理 opens. Each row runs twice on
// the built pages: logged in as an account holding every right but the
// row's one, the page does not open (the item is not in the bar, the menu
// entry is disabled, or, for a folder's right, the enabled entry does
// nothing); logged in as an account holding just that right (and the
// folder's), it opens.

#include "../BackOfficeFixture.h"

#include <app/BuiltPages.h>
#include <app/LauncherTable.h>
#include <app/LedgrinView.h>
#include <app/MainFrm.h>
#include <bar/GfxOutBarCtrl.h>
#include <pages/PageRegistry.h>
#include <system/DlgYhgl.h>

#include <platform/ModalRunner.h>

#include <QAction>
#include <QCoreApplication>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <set>

namespace {

enum class Gate {
    Item,   // the item's own right
    Folder, // the right of the item's folder
};

enum class Path {
    Bar,      // a click on the item in the launcher bar
    Menu,     // the frame's menu command of the item
    InDialog, // 权限设置 of the page 用户管理
};

struct LauncherGateRow {
    std::string name;
    Path path;
    Gate gate;
    int command; // the item's menu command
    LauncherFolderKind kind;
    int code;
    int right;       // 0: nothing gates it
    int folderRight; // the folder's right (0: none)
};

void PrintTo(const LauncherGateRow& row, std::ostream* out)
{
    *out << row.name;
}

// One row per item and path, one per folder right, and the rights dialog.
std::vector<LauncherGateRow> Rows()
{
    std::vector<LauncherGateRow> rows;
    for (const LauncherFolder& folder : LauncherFolders()) {
        for (const LauncherItem& item : folder.items) {
            for (Path path : {Path::Bar, Path::Menu}) {
                const std::string name = std::string(path == Path::Bar ? "bar" : "menu") + std::to_string(item.command);
                rows.push_back({name, path, Gate::Item, item.command, folder.kind, item.code, item.right, folder.right});
            }
        }
        if (folder.right != kNoRightNeeded) {
            const LauncherItem& first = folder.items.front();
            rows.push_back({"folderRight" + std::to_string(folder.right) + "Menu" + std::to_string(first.command),
                            Path::Menu, Gate::Folder, first.command, folder.kind, first.code, first.right,
                            folder.right});
        }
    }
    rows.push_back({"rightsDialogFromUsers", Path::InDialog, Gate::Item, 32811, LauncherFolderKind::System, 0, 42, 0});
    return rows;
}

class LauncherGates : public ::testing::TestWithParam<LauncherGateRow> {
protected:
    void SetUp() override
    {
        if (!m_office.Available())
            GTEST_SKIP();
        RegisterBuiltPages(m_registry);
    }

    // Logs a new account holding `rights` in through the login itself.
    void LogIn(const QString& login, const std::set<int>& rights)
    {
        QString text(92, QLatin1Char('0'));
        for (int right : rights)
            text[right - 1] = QLatin1Char('1');
        backoffice::AddAccount(login, QStringLiteral("pw"), text);
        ASSERT_EQ(g_mainGlobal.LogInUser(login, QStringLiteral("pw"), 0), 1);
        ASSERT_GT(g_mainGlobal.m_nzhindex, 1);
    }

    static void Deliver()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    static bool Hosts(const CLedgrinView& view, LauncherFolderKind kind, int code)
    {
        return view.Page() && view.PageKind() == kind && view.PageCode() == code;
    }

    // Bar position of a folder kind, or -1.
    static int FolderIndex(const CLedgrinView& view, LauncherFolderKind kind)
    {
        for (const CLauncherFolder& folder : view.Folders())
            if (folder.m_nKind == kind)
                return folder.m_nBarIndex;
        return -1;
    }

    static int ItemIndex(const CLedgrinView& view, LauncherFolderKind kind, int code)
    {
        const int folder = FolderIndex(view, kind);
        if (folder < 0)
            return -1;
        const std::vector<int>& codes = view.Folders()[size_t(folder)].m_codes;
        const auto it = std::find(codes.begin(), codes.end(), code);
        return it == codes.end() ? -1 : int(it - codes.begin());
    }

    static void Click(CLedgrinView& view, int folder, int item)
    {
        view.OutBar()->m_nSelFolder = folder;
        view.OnBarNotify(BAR_ITEM_CLICKED, item);
        Deliver();
    }

    // Moves away to 更改口令, which every account has, so that the row's path
    // has to open its page itself.
    static void ShowPasswordPage(CLedgrinView& view)
    {
        if (Hosts(view, LauncherFolderKind::System, 4))
            return;
        Click(view, FolderIndex(view, LauncherFolderKind::System), ItemIndex(view, LauncherFolderKind::System, 4));
        ASSERT_TRUE(Hosts(view, LauncherFolderKind::System, 4));
    }

    // Builds the frame for the logged-in account and takes the row's path.
    // Whether the item was offered (in the bar, or its menu entry enabled);
    // `rightsDialogs` counts the rights dialogs opened.
    bool Take(CMainFrame& frame, int* rightsDialogs)
    {
        const LauncherGateRow& row = GetParam();
        CLedgrinView& view = *frame.View();
        frame.show();
        view.OnInitialUpdate();
        Deliver();
        ShowPasswordPage(view);
        frame.UpdateCommands();
        bool offered = false;
        switch (row.path) {
        case Path::Bar: {
            const int item = ItemIndex(view, row.kind, row.code);
            offered = item >= 0;
            if (offered)
                Click(view, FolderIndex(view, row.kind), item);
            break;
        }
        case Path::Menu:
        case Path::InDialog: {
            QAction* action = frame.Action(row.command);
            EXPECT_NE(action, nullptr);
            offered = action->isEnabled();
            action->trigger();
            // The command's handler, as any other route to it.
            view.OnModuleCommand(row.command);
            Deliver();
            if (row.path == Path::InDialog) {
                platform::ModalScript modal;
                if (auto* users = dynamic_cast<CDlgYhgl*>(view.Page())) {
                    // The accounts are listed once the page's opening read ends.
                    testsupport::AwaitOpeningReads(users);
                    for (int i = 0; i < users->List()->topLevelItemCount(); ++i) {
                        QTreeWidgetItem* item = users->List()->topLevelItem(i);
                        if (item->text(0) == QStringLiteral("clerk")) {
                            users->List()->setCurrentItem(item);
                            item->setSelected(true);
                        }
                    }
                    users->Button(1004)->click();
                }
                *rightsDialogs = modal.Count(QStringLiteral("CDlgSystemQxset"));
            }
            break;
        }
        }
        return offered;
    }

    backoffice::BackOffice m_office;
    CPageRegistry m_registry;
};

TEST_P(LauncherGates, RefusedWithoutItsRightOpenedWithIt)
{
    const LauncherGateRow& row = GetParam();
    const int gate = row.gate == Gate::Folder ? row.folderRight : row.right;
    // An account whose rights nobody else has to outrank: the rights dialog's page lists it.
    backoffice::AddAccount(QStringLiteral("clerk"), QStringLiteral("pw"), backoffice::RightsText({}));

    if (gate != kNoRightNeeded) {
        SCOPED_TRACE("every right but the gate's");
        std::set<int> rights;
        for (int right = 1; right <= 92; ++right)
            if (right != gate)
                rights.insert(right);
        LogIn(QStringLiteral("allbutone"), rights);
        CMainFrame frame(m_registry);
        int rightsDialogs = 0;
        const bool offered = Take(frame, &rightsDialogs);
        // A folder's right leaves the menu entry enabled; it does nothing.
        if (row.gate == Gate::Item) {
            EXPECT_FALSE(offered);
        }
        EXPECT_FALSE(Hosts(*frame.View(), row.kind, row.code));
        EXPECT_EQ(rightsDialogs, 0);
    }

    SCOPED_TRACE("just the gate's right and its folder's");
    std::set<int> rights;
    for (int right : {row.right, row.folderRight})
        if (right != kNoRightNeeded)
            rights.insert(right);
    LogIn(QStringLiteral("justthis"), rights);
    CMainFrame frame(m_registry);
    int rightsDialogs = 0;
    EXPECT_TRUE(Take(frame, &rightsDialogs));
    EXPECT_TRUE(Hosts(*frame.View(), row.kind, row.code));
    if (row.path == Path::InDialog) {
        EXPECT_EQ(rightsDialogs, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LauncherGates, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<LauncherGateRow>& info) { return info.param.name; });

} // namespace
