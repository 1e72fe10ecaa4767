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
#include <consumption/DlgCsLbdj.h>
#include <consumption/DlgCzcpgl.h>
#include <consumption/DlgTcgl.h>
#include <consumption/DlgWupinpeichang.h>
#include <consumption/DlgXfCopy.h>
#include <consumption/DlgXiaofeidengji.h>
#include <panels/DlgSjtx.h>
#include <reservations/DlgBaseXydw.h>
#include <reservations/ContractCompanyPicker.h>
#include <reservations/DlgBkyd.h>
#include <reservations/DlgYdTxyd.h>
#include <reservations/DlgXzxydw.h>
#include <reservations/DlgYdYdset.h>
#include <rooms/DlgKfnewLbdj.h>
#include <rooms/DlgKfnewsGhdj.h>
#include <rooms/DlgKfysyj.h>
#include <rooms/DlgQjfj.h>
#include <rooms/DlgShYjsh.h>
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
#include <technicians/DlgJsgl.h>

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
    dialogs.Register(QStringLiteral("CDlgXiaofeidengji"), [](const QString& number) {
        CDlgXiaofeidengji dlg(nullptr);
        dlg.m_strNumber = number;
        RunModal(dlg);
    });
    dialogs.Register(QStringLiteral("CDlgXfCopy"), [](const QString& number) {
        CDlgXfCopy dlg(nullptr);
        dlg.m_strSource = number;
        RunModal(dlg);
    });
    dialogs.Register(QStringLiteral("CDlgCsLbdj"), [](const QString&) {
        CDlgCsLbdj dlg(nullptr);
        RunModal(dlg);
    });
    dialogs.Register(QStringLiteral("CDlgKfnewLbdj"), [](const QString& room) {
        CDlgKfnewLbdj dlg(nullptr);
        dlg.m_strRoomNo = room;
        RunModal(dlg);
    });
    dialogs.Register(QStringLiteral("CDlgKfysyj"), [](const QString& room) {
        CDlgKfysyj dlg(nullptr);
        dlg.m_strRoomNo = room;
        RunModal(dlg);
    });
    dialogs.Register(QStringLiteral("CDlgKfnewsGhdj"), [](const QString& room) {
        CDlgKfnewsGhdj dlg(nullptr);
        dlg.m_strRoomNo = room;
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
    dialogs.Register(QStringLiteral("CDlgWupinpeichang"), [](FrameDialogCall&) {
        CDlgWupinpeichang dlg(nullptr);
        return RunModal(dlg);
    });
    dialogs.Register(QStringLiteral("CDlgCzcpgl"), [](FrameDialogCall&) {
        CDlgCzcpgl dlg(nullptr);
        return RunModal(dlg);
    });
    dialogs.Register(QStringLiteral("CDlgJsgl"), [](FrameDialogCall&) {
        CDlgJsgl dlg(nullptr);
        return RunModal(dlg);
    });
    // The set-meal command itself stays disabled by the frame's rule.
    dialogs.Register(QStringLiteral("CDlgTcgl"), [](FrameDialogCall&) {
        CDlgTcgl dlg(nullptr);
        return RunModal(dlg);
    });
    dialogs.Register(QStringLiteral("CDlgBaseXydw"), [](FrameDialogCall&) {
        CDlgBaseXydw dlg(nullptr);
        return RunModal(dlg);
    });
    dialogs.Register(QStringLiteral("CDlgBkyd"), [](FrameDialogCall&) {
        CDlgBkyd dlg(nullptr);
        return RunModal(dlg);
    });
    dialogs.Register(QStringLiteral("CDlgYdTxyd"), [](FrameDialogCall&) {
        CDlgYdTxyd dlg(nullptr);
        return RunModal(dlg);
    });
    dialogs.Register(QStringLiteral("CDlgYdYdset"), OpenDlgYdYdset);
    dialogs.Register(QStringLiteral("CDlgQjfj"), [](FrameDialogCall&) {
        CDlgQjfj dlg(nullptr);
        return RunModal(dlg);
    });
    // The menu runs the audit modally; the frame's timer creates it
    // modeless, lets it post while it initialises and deletes it at once.
    dialogs.Register(QStringLiteral("CDlgShYjsh"), [](FrameDialogCall& call) -> int {
        if (call.modeless) {
            CDlgShYjsh dlg(call.parent);
            dlg.OnInitDialog();
            return IDOK;
        }
        CDlgShYjsh dlg(nullptr);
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
        // The reservation entry's 选择 uses the picker of the room check-in.
        InstallContractCompanyPicker([](QWidget* parent, PickedCompany& picked) {
            CDlgXzxydw dlg(parent);
            if (RunModal(dlg) != IDOK)
                return false;
            picked.id = dlg.m_nXydwsy;
            picked.name = dlg.m_strXydw;
            picked.priceText = dlg.m_strPriceText;
            return true;
        });
        return true;
    }();
    (void)installed;
}
