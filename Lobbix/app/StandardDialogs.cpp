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
#include <members/DlgHyCkxf.h>
#include <members/DlgHyCscz.h>
#include <members/DlgHyYkcz.h>
#include <members/DlgHycxCkcz.h>
#include <members/DlgHycxCkxf.h>
#include <members/DlgHycxYkxf.h>
#include <members/DlgHycxykcz.h>
#include <members/DlgHyykxfX.h>
#include <members/DlgHyyejf.h>
#include <members/DlgMemXiaofei.h>
#include <members/DlgMemberXncz.h>
#include <members/DlgMemcz.h>
#include <members/DlgMemmage.h>
#include <members/Dlghyjb.h>
#include <members/Dlghytkjfhq.h>
#include <panels/DlgSjtx.h>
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
}

namespace {

// The frame's opener of a dialog that takes nothing and gives nothing back.
template <class Dialog>
FrameDialogs::Opener Plain()
{
    return [](FrameDialogCall&) {
        Dialog dlg(nullptr);
        return RunModal(dlg);
    };
}

} // namespace

void InstallStandardFrameDialogs(FrameDialogs& dialogs)
{
    // Members.
    dialogs.Register(QStringLiteral("CDlghyjb"), Plain<CDlghyjb>());
    dialogs.Register(QStringLiteral("CDlgMemmage"), Plain<CDlgMemmage>());
    dialogs.Register(QStringLiteral("CDlgMemcz"), Plain<CDlgMemcz>());
    dialogs.Register(QStringLiteral("CDlgMemXiaofei"), Plain<CDlgMemXiaofei>());
    dialogs.Register(QStringLiteral("CDlghytkjfhq"), Plain<CDlghytkjfhq>());
    dialogs.Register(QStringLiteral("CDlgMemberXncz"), Plain<CDlgMemberXncz>());
    dialogs.Register(QStringLiteral("CDlgHyCscz"), Plain<CDlgHyCscz>());
    dialogs.Register(QStringLiteral("CDlgHyYkcz"), Plain<CDlgHyYkcz>());
    dialogs.Register(QStringLiteral("CDlgHyCkxf"), Plain<CDlgHyCkxf>());
    dialogs.Register(QStringLiteral("CDlgHyykxfX"), Plain<CDlgHyykxfX>());
    dialogs.Register(QStringLiteral("CDlgHyyejf"), Plain<CDlgHyyejf>());
    dialogs.Register(QStringLiteral("CDlgHycxCkcz"), Plain<CDlgHycxCkcz>());
    dialogs.Register(QStringLiteral("CDlgHycxykcz"), Plain<CDlgHycxykcz>());
    dialogs.Register(QStringLiteral("CDlgHycxCkxf"), Plain<CDlgHycxCkxf>());
    dialogs.Register(QStringLiteral("CDlgHycxYkxf"), Plain<CDlgHycxYkxf>());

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
