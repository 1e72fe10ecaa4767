// Each subsystem that builds one of the board's or the frame's dialogs adds
// its opener here, in the form
//
//     dialogs.Register(QStringLiteral("CDlgCflbdj"), [](const QString& number) {
//         CDlgCflbdj dlg(nullptr);
//         dlg.m_strNumber = number;
//         RunModal(dlg);
//     });
//
// setting the members listed beside FrameDialogCall::values where a frame
// dialog takes any. Until then the command that opens it stays disabled.

#include "StandardDialogs.h"

#include "AboutDlg.h"
#include "DlgCgpw.h"
#include "DlgXtSZ.h"

#include <board/BoardCommands.h>
#include <board/GuestKeyCard.h>
#include <common/AppContext.h>
#include <common/FrameDialogs.h>
#include <common/LobbixApp.h>
#include <panels/DlgSjtx.h>
#include <rooms/DlgBkxf.h>
#include <rooms/DlgFjMssz.h>
#include <rooms/DlgGhbh.h>
#include <rooms/DlgKfFfyj.h>
#include <rooms/DlgKfMulbjz.h>
#include <rooms/DlgKfcxPrintReport.h>
#include <rooms/DlgKfftfx.h>
#include <rooms/DlgKfftgl.h>
#include <tags/DlgCflbdj.h>
#include <tags/DlgCflbjz.h>
#include <tags/DlgJzset.h>

#include <platform/ModalRunner.h>

#include <QApplication>

void InstallStandardBoardDialogs(BoardDialogs& dialogs)
{
    dialogs.Register(boarddialog::kGuestKeyCard, [](const QString& room) {
        GuestKeyCard(QApplication::activeWindow()).IssueGuestCard(room);
    });
    dialogs.Register(QStringLiteral("CDlgCflbdj"), [](const QString& number) {
        CDlgCflbdj dlg(nullptr);
        dlg.m_strNumber = number;
        RunModal(dlg);
    });
    dialogs.Register(QStringLiteral("CDlgCflbjz"), [](const QString& number) {
        CDlgCflbjz dlg(nullptr);
        dlg.m_strNumber = number;
        RunModal(dlg);
    });
    dialogs.Register(QStringLiteral("CDlgKfMulbjz"), [](const QString& room) {
        CDlgKfMulbjz dlg(nullptr);
        dlg.m_strRoom = room;
        RunModal(dlg);
    });
    dialogs.Register(QStringLiteral("CDlgGhbh"), [](const QString& number) {
        CDlgGhbh dlg(nullptr);
        dlg.m_strCurrent = number;
        RunModal(dlg);
    });
    dialogs.Register(QStringLiteral("CDlgBkxf"), [](const QString& room) {
        CDlgBkxf dlg(nullptr);
        dlg.m_strRoom = room;
        RunModal(dlg);
    });
    dialogs.Register(QStringLiteral("CDlgKfftgl"), [](const QString&) {
        CDlgKfftgl dlg(nullptr);
        RunModal(dlg);
    });
}

void InstallStandardFrameDialogs(FrameDialogs& dialogs)
{
    dialogs.Register(QStringLiteral("CDlgCgpw"), [](FrameDialogCall&) {
        CDlgCgpw dlg(nullptr);
        return RunModal(dlg);
    });
    dialogs.Register(QStringLiteral("CAboutDlg"), [](FrameDialogCall&) {
        CAboutDlg dlg(nullptr);
        return RunModal(dlg);
    });
    // The whole system-settings command: dialog, log, members and file.
    dialogs.Register(QStringLiteral("CDlgXtSZ"), [](FrameDialogCall&) {
        CLobbixApp* app = AfxGetLobbixApp();
        return app ? RunSystemSettings(*app) : 0;
    });
    dialogs.Register(QStringLiteral("CDlgJzset"), OpenDlgJzset);
    dialogs.Register(QStringLiteral("CDlgSjtx"), [](FrameDialogCall&) {
        CDlgSjtx dlg(nullptr);
        return RunModal(dlg);
    });
    dialogs.Register(QStringLiteral("CDlgKfftgl"), [](FrameDialogCall&) {
        CDlgKfftgl dlg(nullptr);
        return RunModal(dlg);
    });
    dialogs.Register(QStringLiteral("CDlgKfFfyj"), [](FrameDialogCall&) {
        CDlgKfFfyj dlg(nullptr);
        return RunModal(dlg);
    });
    dialogs.Register(QStringLiteral("CDlgKfftfx"), [](FrameDialogCall&) {
        CDlgKfftfx dlg(nullptr);
        return RunModal(dlg);
    });
    dialogs.Register(QStringLiteral("CDlgKfcxPrintReport"), [](FrameDialogCall&) {
        CDlgKfcxPrintReport dlg(nullptr);
        return RunModal(dlg);
    });
    dialogs.Register(QStringLiteral("CDlgFjMssz"), [](FrameDialogCall&) {
        CDlgFjMssz dlg(nullptr);
        return RunModal(dlg);
    });
}

void InstallStandardDialogs()
{
    static const bool installed = [] {
        InstallStandardBoardDialogs(BoardDialogs::Standard());
        InstallStandardFrameDialogs(FrameDialogs::Standard());
        return true;
    }();
    (void)installed;
}
