/*
 * Records one use of a month card. The base class looks the member up and offers it to TakeMember,
 * which accepts it after checking the validity window and the password. OnOK then books the use
 * through PressChange and prints a receipt if it was newly posted.
 */
#include "DlgHyykxfX.h"

#include "DlgSrkl.h"
#include "MemberReceipts.h"
#include "MemberRecords.h"
#include "MemberScreens.h"

#include <common/AppContext.h>

#include <Varnik/Global.h>

#include <platform/MessageBox.h>

#include <QPushButton>

CDlgHyykxfX::CDlgHyykxfX(QWidget* parent)
    : CMemberLookupDialog(parent, 306, QStringLiteral("月卡消费"), kUseCard, QStringLiteral("monthuse"))
{
    AddShown("有效日期：", 1376, &m_strWindow);
    connect(AddAction(1, QStringLiteral("保存")), &QPushButton::clicked, this, &CDlgHyykxfX::OnOK);
    resize(360, 160);
    UpdateData(false);
}

bool CDlgHyykxfX::TakeMember(const members::MemberCardState& member)
{
    members::MemberDesk desk;
    // The window is compared with the desk's time and comes before the password, so a member whose
    // card does not hold now is refused without being asked for it.
    if (!TakeDesk(desk) || !members::WindowHolds(member.validFrom, member.validTo, desk.now))
        return false;
    if (!CDlgSrkl::Confirm(this, member.storedPassword))
        return false;
    // Set after both checks, so a refused member does not change the window text.
    m_strWindow = members::WindowText(member.validFrom, member.validTo);
    return true;
}

void CDlgHyykxfX::OnOK()
{
    members::MonthUseInput input;
    if (!MemberLoaded() || !UpdateData(true) || !Address(input))
        return;
    members::MemberResult result;
    // PressChange supplies the key through the callback, so the input is complete only there, just
    // before UseMonth runs.
    const Change change = PressChange(
        members::MonthUseContent(input), members::MonthUseThatStands(input),
        [&](const QString& key) {
            input.key = key;
            return members::UseMonth(*g_mainGlobal.GetConnection(), *g_memberGlobal.GetConnection(), input);
        },
        result);
    if (change == Change::NotPosted)
        return;
    // A use that already stands closes the dialog without a receipt.
    if (change == Change::Stands) {
        done(IDOK);
        return;
    }
    members::PrintReceipt(this, members::MonthUseLines(MemberReceipt<members::MonthCardReceipt>(input.desk)));
    done(IDOK);
}
