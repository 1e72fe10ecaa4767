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

#include <bills/DlgCxPrintReport.h>
#include <bills/DlgCxZdkr.h>
#include <bills/DlgCzYjgl.h>
#include <bills/DlgFdd.h>
#include <bills/DlgGkZdcx.h>
#include <bills/DlgGuaZhangZhangDan.h>
#include <bills/DlgKfrbb.h>
#include <bills/DlgShouyinChaXun.h>
#include <billedits/DlgCfGhdj.h>
#include <billedits/DlgCfcxdj.h>
#include <billedits/DlgCffczd.h>
#include <billedits/DlgCfhbzd.h>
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
#include <members/DlgHyCkxf.h>
#include <oldtags/DlgBxcx.h>
#include <oldtags/DlgChaoshikeren.h>
#include <oldtags/DlgGKbzcx.h>
#include <oldtags/DlgHuiyuanguazhangdan.h>
#include <oldtags/DlgJscx.h>
#include <oldtags/DlgJsszmx.h>
#include <oldtags/DlgRkTj.h>
#include <oldtags/DlgXftj.h>
#include <oldtags/DlgSpwzcx.h>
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
#include <rooms/DlgZdkrSrbb.h>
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

// Board openers receive one string, the tag or room number the board was asked about, and return
// nothing, so the dialog's result is dropped. The string must be stored in the dialog before
// RunModal, which does not return until the dialog is closed. The member that takes it differs
// from dialog to dialog.
void InstallStandardBoardDialogs(BoardDialogs& dialogs)
{
    // Not a dialog of its own: a temporary GuestKeyCard does the work, with the window active at
    // that moment as its parent, and is destroyed when the call ends.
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
        // The number passed is the one stored as the source, not as the target.
        dlg.m_strSource = number;
        RunModal(dlg);
    });
    // This opener ignores the string it is given, so the dialog starts without a preset number.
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
    // The frame's registry has this name too. The two registries are separate, so the dialog has
    // to be registered in each to open from both places.
    dialogs.Register(QStringLiteral("CDlgKfftgl"), [](const QString&) {
        CDlgKfftgl dlg(nullptr);
        RunModal(dlg);
    });
    // Bill edits of the number modes.
    dialogs.Register(QStringLiteral("CDlgCffczd"), [](const QString&) {
        // Neither this dialog nor CDlgCfhbzd nor CDlgCfcxdj is handed the number; CDlgCfGhdj is
        // the one of the four that takes it.
        CDlgCffczd dlg(nullptr);
        RunModal(dlg);
    });
    dialogs.Register(QStringLiteral("CDlgCfhbzd"), [](const QString&) {
        CDlgCfhbzd dlg(nullptr);
        RunModal(dlg);
    });
    dialogs.Register(QStringLiteral("CDlgCfGhdj"), [](const QString& number) {
        CDlgCfGhdj dlg(nullptr);
        dlg.m_strNumber = number;
        RunModal(dlg);
    });
    dialogs.Register(QStringLiteral("CDlgCfcxdj"), [](const QString&) {
        CDlgCfcxdj dlg(nullptr);
        RunModal(dlg);
    });
}

namespace {

// The frame's opener of a dialog that takes nothing and gives nothing back.
template <class Dialog>
FrameDialogs::Opener Plain()
{
    // The dialog is constructed when the opener is called, not when Plain is, so each opening gets
    // a new one. The call is left untouched, which makes this form unsuitable for a dialog that
    // reads or returns values.
    return [](FrameDialogCall&) {
        Dialog dlg(nullptr);
        return RunModal(dlg);
    };
}

} // namespace

// The names are the link to CMainFrame::CommandDialog and must match its strings letter for
// letter; a command whose name is not found here stays disabled. Running the function twice on one
// registry is harmless, because Register replaces the entry.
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

    dialogs.Register(QStringLiteral("CDlgCgpw"), Plain<CDlgCgpw>());
    dialogs.Register(QStringLiteral("CAboutDlg"), Plain<CAboutDlg>());
    // The whole system-settings command: dialog, log, members and file.
    dialogs.Register(QStringLiteral("CDlgXtSZ"), [](FrameDialogCall&) {
        CLobbixApp* app = AfxGetLobbixApp();
        // RunSystemSettings reads from the application object and stores into it by itself, so the
        // frame passes no values for this command and has nothing to save afterwards.
        return app ? RunSystemSettings(*app) : 0;
    });
    // Not Plain, because the rounding setting travels both ways in call.values.
    dialogs.Register(QStringLiteral("CDlgJzset"), OpenDlgJzset);
    // The frame opens this one by name from its own case, so that it can hold the reminder flag up
    // around it.
    dialogs.Register(QStringLiteral("CDlgSjtx"), Plain<CDlgSjtx>());
    dialogs.Register(QStringLiteral("CDlgWupinpeichang"), Plain<CDlgWupinpeichang>());
    dialogs.Register(QStringLiteral("CDlgCzcpgl"), Plain<CDlgCzcpgl>());
    dialogs.Register(QStringLiteral("CDlgJsgl"), Plain<CDlgJsgl>());
    // The set-meal command itself stays disabled by the frame's rule.
    dialogs.Register(QStringLiteral("CDlgTcgl"), Plain<CDlgTcgl>());
    dialogs.Register(QStringLiteral("CDlgBaseXydw"), Plain<CDlgBaseXydw>());
    dialogs.Register(QStringLiteral("CDlgBkyd"), Plain<CDlgBkyd>());
    dialogs.Register(QStringLiteral("CDlgYdTxyd"), Plain<CDlgYdTxyd>());
    // Takes and returns two values, in the order in which the frame's command 32829 fills them.
    dialogs.Register(QStringLiteral("CDlgYdYdset"), OpenDlgYdYdset);
    dialogs.Register(QStringLiteral("CDlgQjfj"), Plain<CDlgQjfj>());
    // The menu runs the audit modally; the frame's timer creates it unseen,
    // and it goes once its audit, which runs on meanwhile, has ended.
    dialogs.Register(QStringLiteral("CDlgShYjsh"), [](FrameDialogCall& call) -> int {
        if (call.modeless) {
            // Created on the heap because it must live on after this opener has returned. The
            // parent from the call owns it, so it is still deleted if the frame goes first.
            auto* dlg = new CDlgShYjsh(call.parent);
            // This flag and the callback are set before OnInitDialog, so both are in place even if
            // the audit ends within that call.
            dlg->m_bUnattended = true;
            // The caller's callback is copied, because the FrameDialogCall is gone by the time the
            // audit ends. The dialog is released with deleteLater and not with delete: this
            // function is stored in the dialog and called from it, so the object must survive
            // until control is back in the event loop.
            dlg->m_auditEnded = [dlg, ended = call.auditEnded](const QStringList& told, bool completed) {
                dlg->deleteLater();
                if (ended)
                    ended(told, completed);
            };
            // Called by hand because the dialog is not shown on this path.
            dlg->OnInitDialog();
            // Means only that the audit was started. How it ended is told through auditEnded.
            return IDOK;
        }
        // The menu's path ignores the call and blocks until the operator closes the dialog.
        CDlgShYjsh dlg(nullptr);
        return RunModal(dlg);
    });
    dialogs.Register(QStringLiteral("CDlgKfftgl"), Plain<CDlgKfftgl>());
    dialogs.Register(QStringLiteral("CDlgKfFfyj"), Plain<CDlgKfFfyj>());
    dialogs.Register(QStringLiteral("CDlgKfftfx"), Plain<CDlgKfftfx>());
    dialogs.Register(QStringLiteral("CDlgKfcxPrintReport"), Plain<CDlgKfcxPrintReport>());
    // Opened by the room-report hub's "生日客人报表", not by a menu of its own.
    dialogs.Register(QStringLiteral("CDlgZdkrSrbb"), Plain<CDlgZdkrSrbb>());
    dialogs.Register(QStringLiteral("CDlgFjMssz"), Plain<CDlgFjMssz>());
    // Settled bills, deposits and the front-desk queries.
    dialogs.Register(QStringLiteral("CDlgFdd"), Plain<CDlgFdd>());
    dialogs.Register(QStringLiteral("CDlgGuaZhangZhangDan"), Plain<CDlgGuaZhangZhangDan>());
    dialogs.Register(QStringLiteral("CDlgCzYjgl"), Plain<CDlgCzYjgl>());
    dialogs.Register(QStringLiteral("CDlgShouyinChaXun"), Plain<CDlgShouyinChaXun>());
    dialogs.Register(QStringLiteral("CDlgGkZdcx"), Plain<CDlgGkZdcx>());
    dialogs.Register(QStringLiteral("CDlgCxPrintReport"), Plain<CDlgCxPrintReport>());
    dialogs.Register(QStringLiteral("CDlgCxZdkr"), [](FrameDialogCall& call) {
        CDlgCxZdkr dlg(nullptr);
        // Opened without values, the dialog gets mode 0, the same as command 32806; command 32807
        // sends 1.
        dlg.m_nMode = call.values.empty() ? 0 : call.values.front();
        return RunModal(dlg);
    });
    // Opened by button 1049 of the room report hub.
    dialogs.Register(QStringLiteral("CDlgKfrbb"), Plain<CDlgKfrbb>());
    // The query keys of the earlier hand-tag model and the older private rooms.
    dialogs.Register(QStringLiteral("CDlgBxcx"), Plain<CDlgBxcx>());
    // The frame's commands for this group have no menu item: Ctrl+1 opens CDlgBxcx, Ctrl+2 this
    // one, Ctrl+3 CDlgSpwzcx and Ctrl+4 CDlgGKbzcx.
    dialogs.Register(QStringLiteral("CDlgJscx"), Plain<CDlgJscx>());
    dialogs.Register(QStringLiteral("CDlgSpwzcx"), Plain<CDlgSpwzcx>());
    dialogs.Register(QStringLiteral("CDlgGKbzcx"), Plain<CDlgGKbzcx>());
    // Frame commands that no menu item or key sends.
    dialogs.Register(QStringLiteral("CDlgHuiyuanguazhangdan"), Plain<CDlgHuiyuanguazhangdan>());
    // The frame still makes an action for each of these commands, without menu or key, so they
    // open when OnCommand is called with their id.
    dialogs.Register(QStringLiteral("CDlgChaoshikeren"), Plain<CDlgChaoshikeren>());
    dialogs.Register(QStringLiteral("CDlgRkTj"), Plain<CDlgRkTj>());
    dialogs.Register(QStringLiteral("CDlgXftj"), Plain<CDlgXftj>());
    dialogs.Register(QStringLiteral("CDlgJsszmx"), Plain<CDlgJsszmx>());
}

// The work sits in the initialiser of a static, so it is done on the first call and skipped on
// later ones. Each CMainFrame can therefore call it before it works out its command states.
void InstallStandardDialogs()
{
    static const bool installed = [] {
        InstallStandardBoardDialogs(BoardDialogs::Standard());
        // Standard() fills a new registry through this same function, so here the openers are
        // registered over themselves with no change in effect.
        InstallStandardFrameDialogs(FrameDialogs::Standard());
        // The reservation entry's 选择 uses the picker of the room check-in.
        InstallContractCompanyPicker([](QWidget* parent, PickedCompany& picked) {
            // The window that asks for the company becomes the parent, so the picker opens over
            // the reservation entry.
            CDlgXzxydw dlg(parent);
            // On any result but IDOK, picked is left as the caller had it, and false says that
            // nothing was chosen.
            if (RunModal(dlg) != IDOK)
                return false;
            // Copied out here because the dialog is destroyed when the function returns.
            picked.id = dlg.m_nXydwsy;
            picked.name = dlg.m_strXydw;
            picked.priceText = dlg.m_strPriceText;
            return true;
        });
        // The value has no meaning of its own; it gives the static something to be initialised
        // with.
        return true;
    }();
    (void)installed;
}
