#pragma once
// The launcher view: the outlook bar on the left (200 pixels) with the
// folders and items the logged-in account may use, and the page of the
// last chosen item in the rest. Which folders and items exist is decided
// once, in OnInitialUpdate, from the account's rights; an item whose page
// is not built yet is shown disabled. Pages come from a CPageRegistry; the
// view owns the hosted page and forwards printing to it through the print
// preview.

#include "LauncherTable.h"

#include <bar/ImageList.h>

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class CGfxOutBarCtrl;
class CPageRegistry;

// One folder of the bar: its kind, its position, and the item codes in bar
// order.
struct CLauncherFolder {
    int m_nBarIndex = 0;
    LauncherFolderKind m_nKind = LauncherFolderKind::Reports;
    std::vector<int> m_codes;
};

class CLedgrinView : public QWidget {
    Q_OBJECT
public:
    // The registry must outlive the view.
    explicit CLedgrinView(const CPageRegistry& registry, QWidget* parent = nullptr);
    ~CLedgrinView() override;

    // Builds the bar for g_mainGlobal's account and posts a click on the
    // first item of the first folder.
    void OnInitialUpdate();

    CGfxOutBarCtrl* OutBar() const { return m_pOutBar; }
    const std::vector<CLauncherFolder>& Folders() const { return m_arrFolders; }
    // The hosted page, or null.
    QWidget* Page() const { return m_pPage; }
    // Folder kind and item code of the hosted page (valid while Page()).
    LauncherFolderKind PageKind() const { return m_pageKind; }
    int PageCode() const { return m_nPageCode; }

    // True when the item's page is built (registered).
    bool IsPageBuilt(LauncherFolderKind kind, int code) const;
    // Asks the hosted page whether it may go (CModuleCloseGuard), then
    // deletes it: true when no page is hosted any more.
    bool CloseModulePage();
    // Makes the item's page the hosted one, placed right of the bar. Does
    // nothing for an item without a page.
    void OpenPage(LauncherFolderKind kind, int code);

    // The menu command of an item: enabled when the account holds the
    // item's right and its page is built.
    bool IsModuleCommandEnabled(int command) const;
    // Switches the bar to the command's folder and opens the item as a click
    // would (posted); nothing when the account lacks the folder.
    void OnModuleCommand(int command);

    // True when the hosted page prints (CPrintablePage).
    bool CanPrint() const;
    // The print preview of the hosted page (WM_REPORT_PREVIEW), in the
    // orientation CLedgrinApp::m_bPrintLandscape asks for.
    void OnReportPreview();
    // The print command (Ctrl+P): the same steps straight to the printer.
    void OnFilePrint();

public slots:
    // WM_BAR_NOTIFY from the bar: only BAR_ITEM_CLICKED with an item index
    // opens a page.
    void OnBarNotify(int nCode, int lParam);

signals:
    // The hosted page changed (the frame updates its print command).
    void pageChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PostItemClick(int nItem);
    void Print(bool preview);

    const CPageRegistry& m_registry;
    CGfxOutBarCtrl* m_pOutBar = nullptr;
    CImageList m_imgLarge;
    CImageList m_imgSmall;
    std::vector<CLauncherFolder> m_arrFolders;
    int m_nLastFolder = -1;
    int m_nLastItem = -1;
    QPointer<QWidget> m_pPage;
    LauncherFolderKind m_pageKind = LauncherFolderKind::Reports;
    int m_nPageCode = -1;
};
