// The openers of the dialogs the board starts. Each subsystem that builds one
// of them adds its line here, in the form
//
//     dialogs.Register(QStringLiteral("CDlgCflbdj"), [](const QString& number) {
//         CDlgCflbdj dlg(nullptr);
//         dlg.m_strNumber = number;
//         RunModal(dlg);
//     });
//
// (the member named where the dialog is built). Until then the command
// opens nothing. The names are listed in BoardDialogs::AllNames().

#include "BoardCommands.h"
#include "GuestKeyCard.h"

#include <tags/DlgCflbdj.h>
#include <tags/DlgCflbjz.h>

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
