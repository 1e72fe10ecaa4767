/*
 * Gathers what the member screens need from the running application: the account, venue and clock
 * for a change or a print, installation settings, rights, receipt printing, outcome messages and
 * the grade list. The two desk functions share one helper and differ only in the clock reader they
 * pass, just as the two receipt functions differ only in the text shown on failure. Settings come
 * from the application object, and where there is none the functions fall back to neutral values.
 * The grade list fills later than the call that asks for it, so a screen checks that it is in
 * before relying on the selection.
 */
#include "MemberScreens.h"

#include <common/AppContext.h>
#include <common/Codes.h>
#include <common/LobbixApp.h>
#include <devices/LPTCtrlEx.h>

#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/Clock.h>
#include <platform/MessageBox.h>
#include <platform/OpeningRead.h>
#include <platform/OpeningReadControls.h>

#include <QComboBox>

namespace members {

namespace {

using ClockReader = bool (*)(QWidget*, QDateTime&, const ServerClockRead&);

// Account and venue are filled before the clock is read, so a false return leaves them set while
// the time must not be used. The lambda handed to the reader takes the workstation's time when
// there is no application object.
bool DeskAtTheServersTime(QWidget* owner, MemberDesk& desk, ClockReader readClock)
{
    const CLobbixApp* app = AfxGetLobbixApp();
    desk.account = g_mainGlobal.m_nzhindex;
    desk.venueKind = app ? app->m_nVenueKind : 0;
    desk.venueName = app ? app->m_strVenueName : QString();
    return readClock(owner, desk.now, [app] { return app ? app->ServerNow() : platform::WorkstationNow(); });
}

} // namespace

bool TakeDesk(QWidget* owner, MemberDesk& desk)
{
    return DeskAtTheServersTime(owner, desk, ReadStepTime);
}

bool TakePrintDesk(QWidget* owner, MemberDesk& desk)
{
    return DeskAtTheServersTime(owner, desk, ReadPrintTime);
}

bool UsesIcCards()
{
    const CLobbixApp* app = AfxGetLobbixApp();
    return app && lobbix::Is(app->m_nMemberCardKind, lobbix::CardMedium::IcCard);
}

int MemberCardCode()
{
    const CLobbixApp* app = AfxGetLobbixApp();
    return app ? app->m_nMemberCardCode : 0;
}

bool HasRight(int right)
{
    return CurrentAccountHasRight(right);
}

namespace {

bool PrintOrTell(QWidget* owner, const QStringList& lines, const QString& notPrinted)
{
    CLPTCtrlEx printer(ReceiptPrinterSettingsOf(AfxGetLobbixApp()));
    // Only a return of exactly 1 counts as printed; every other value leads to the message box and
    // false.
    if (printer.PrintReceipt(lines) == 1)
        return true;
    MessageBox(owner, notPrinted, QStringLiteral("提示"), MB_OK);
    return false;
}

} // namespace

bool PrintReceipt(QWidget* owner, const QStringList& lines)
{
    return PrintOrTell(owner, lines, QStringLiteral("凭证没有打印出来，请检查打印机"));
}

bool PrintReceipt(QWidget* owner, const QStringList& lines, const PostingThatStands& posting)
{
    return PrintOrTell(owner, lines, lobbix::ReceiptPrinterFailedText(posting));
}

void ShowOutcome(QWidget* owner, const MemberResult& result)
{
    const QString text = MemberOutcomeText(result);
    // A Done outcome can still carry text, so silence needs both conditions.
    if (result.outcome == MemberOutcome::Done && text.isEmpty())
        return;
    MessageBox(owner, text, QStringLiteral("提示"), MB_OK);
}

void FillGrades(QComboBox* combo, std::function<void()> filled)
{
    platform::FillComboWhenRead(combo,
                                varnik::OpeningRows(&g_memberGlobal,
                                                    QStringLiteral("select * from tbl_MemberGrade_Manage order by "
                                                                   "nMemberGradeID"),
                                                    {}, {QStringLiteral("strMemberGradeName")},
                                                    QStringLiteral("nMemberGradeID")),
                                std::move(filled));
}

bool GradesShown(const QComboBox* combo)
{
    // Both tests are needed: a read that has failed is no longer pending, yet its grades are not
    // in the combo.
    return !platform::OpeningReadsPending(combo) && !platform::ComboReadFailed(combo);
}

} // namespace members
