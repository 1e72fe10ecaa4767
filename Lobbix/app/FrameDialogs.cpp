// Each subsystem that builds one of the frame's dialogs adds its opener to
// InstallStandardFrameDialogs, in the form
//
//     dialogs.Register(QStringLiteral("CDlgFdd"), [](FrameDialogCall&) {
//         CDlgFdd dlg(nullptr);
//         return RunModal(dlg);
//     });
//
// setting the members listed beside FrameDialogCall::values where the dialog
// takes any. Until then the command that opens it stays disabled.

#include "FrameDialogs.h"

#include "AboutDlg.h"
#include "AppContext.h"
#include "DlgCgpw.h"
#include "DlgXtSZ.h"
#include "LobbixApp.h"
#include <panels/DlgSjtx.h>
#include <tags/DlgJzset.h>

#include <platform/ModalRunner.h>

// Assigning through operator[] means a second registration under the same name replaces the first,
// so the last installer to run decides which opener is used.
void FrameDialogs::Register(const QString& dialog, Opener opener)
{
    m_openers[dialog] = std::move(opener);
}

// A name registered with an empty function counts as unavailable. Open makes the same test, so a
// command enabled on the strength of this answer has something to call.
bool FrameDialogs::IsAvailable(const QString& dialog) const
{
    const auto it = m_openers.find(dialog);
    return it != m_openers.end() && it->second;
}

// Returns the opener's result, or 0 when there is none to call; callers that test for IDOK then
// take it as not confirmed. The call goes by reference because some openers hand their results
// back in call.values.
int FrameDialogs::Open(const QString& dialog, FrameDialogCall& call) const
{
    const auto it = m_openers.find(dialog);
    if (it == m_openers.end() || !it->second)
        return 0;
    return it->second(call);
}

int FrameDialogs::Open(const QString& dialog) const
{
    // This call lives only for the opening, so anything the opener writes into it is lost. Use the
    // two-argument form when values must come back.
    FrameDialogCall call;
    return Open(dialog, call);
}

// A fixed list that says nothing about which openers are registered; IsAvailable answers that.
QStringList FrameDialogs::AllNames()
{
    return {
        QStringLiteral("CDlgCgpw"),          QStringLiteral("CAboutDlg"),
        QStringLiteral("CDlgXtSZ"),          QStringLiteral("CDlgJzset"),
        QStringLiteral("CDlgBkyd"),          QStringLiteral("CDlgYdTxyd"),
        QStringLiteral("CDlgWupinpeichang"), QStringLiteral("CDlgGuaZhangZhangDan"),
        QStringLiteral("CDlgKfftgl"),        QStringLiteral("CDlgFdd"),
        QStringLiteral("CDlgTcgl"),          QStringLiteral("CDlgQjfj"),
        QStringLiteral("CDlgJsgl"),          QStringLiteral("CDlgCzcpgl"),
        QStringLiteral("CDlgBaseXydw"),      QStringLiteral("CDlgShYjsh"),
        QStringLiteral("CDlgCzYjgl"),        QStringLiteral("CDlgSjtx"),
        QStringLiteral("CDlgKfFfyj"),        QStringLiteral("CDlghyjb"),
        QStringLiteral("CDlgMemmage"),       QStringLiteral("CDlgMemcz"),
        QStringLiteral("CDlgMemXiaofei"),    QStringLiteral("CDlghytkjfhq"),
        QStringLiteral("CDlgMemberXncz"),    QStringLiteral("CDlgHyCscz"),
        QStringLiteral("CDlgHyYkcz"),        QStringLiteral("CDlgHyCkxf"),
        QStringLiteral("CDlgHyykxfX"),       QStringLiteral("CDlgShouyinChaXun"),
        QStringLiteral("CDlgGkZdcx"),        QStringLiteral("CDlgHyyejf"),
        QStringLiteral("CDlgKfftfx"),        QStringLiteral("CDlgKfcxPrintReport"),
        QStringLiteral("CDlgCxPrintReport"), QStringLiteral("CDlgCxZdkr"),
        QStringLiteral("CDlgHycxCkcz"),      QStringLiteral("CDlgHycxykcz"),
        QStringLiteral("CDlgHycxCkxf"),      QStringLiteral("CDlgHycxYkxf"),
        QStringLiteral("CDlgFjMssz"),        QStringLiteral("CDlgYdYdset"),
        QStringLiteral("CDlgBxcx"),          QStringLiteral("CDlgJscx"),
        QStringLiteral("CDlgSpwzcx"),        QStringLiteral("CDlgGKbzcx"),
    };
}

FrameDialogs& FrameDialogs::Standard()
{
    // Built on first use and never deleted, so the registry stays usable while other static
    // objects are being destroyed. The installer gets the new object as a parameter because a call
    // to Standard() from inside this initialiser would re-enter it.
    static FrameDialogs* dialogs = [] {
        auto* made = new FrameDialogs;
        InstallStandardFrameDialogs(*made);
        return made;
    }();
    return *dialogs;
}

void InstallStandardFrameDialogs(FrameDialogs& dialogs)
{
    // The dialog is constructed inside the opener, not at registration, so each opening starts
    // with a fresh object that is gone once RunModal has returned.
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
        // Without an application object there are no settings to edit, and 0 reads as not
        // confirmed.
        return app ? RunSystemSettings(*app) : 0;
    });
    // Registered directly as a function; it gets the FrameDialogCall, in which the frame passes
    // the current rounding setting as values[0] and expects the new one back.
    dialogs.Register(QStringLiteral("CDlgJzset"), OpenDlgJzset);
    dialogs.Register(QStringLiteral("CDlgSjtx"), [](FrameDialogCall&) {
        CDlgSjtx dlg(nullptr);
        return RunModal(dlg);
    });
}
