/*
 * Collects a number of points and a remark and posts them as a redemption for one member. The
 * opener must set m_strMemberNumber before OK is pressed. OnOK moves the controls into the
 * members, fills the input, takes the desk and posts through m_presses; the answer decides whether
 * the dialog closes or stays open for another try.
 */
#include "DlgHqjflr.h"

#include "MemberRecords.h"
#include "MemberScreens.h"

#include <common/AppContext.h>
#include <common/ColumnSizes.h>

#include <Varnik/Global.h>

#include <platform/DialogControls.h>
#include <platform/EditInput.h>
#include <platform/MessageBox.h>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CDlgHqjflr::CDlgHqjflr(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("185"));
    setWindowTitle(QStringLiteral("积分换取录入"));
    m_editPoints = platform::NumberedEdit(this, 1103);
    m_editRemark = platform::NumberedEdit(this, 1016);
    platform::LimitGbkBytes(m_editRemark, columnsize::kRedemptionRemark);
    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("确定"), QStringLiteral("放弃"));
    connect(buttons.ok, &QPushButton::clicked, this, &CDlgHqjflr::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &CDlgHqjflr::OnCancel);
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("换取积分"), this), 0, 0);
    fields->addWidget(m_editPoints, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("备注"), this), 1, 0);
    fields->addWidget(m_editRemark, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons.layout);
    setMinimumWidth(300);
    // Shows the members' initial values. Nothing refreshes the controls when the dialog is shown,
    // so an opener that changes m_fPoints or m_strRemark must call UpdateData(false) itself.
    UpdateData(false);
}

void CDlgHqjflr::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A show event comes again whenever the dialog is hidden and shown; the flag keeps the focus
    // and selection from being reset then.
    if (!m_initialised)
        OnInitDialog();
}

void CDlgHqjflr::OnInitDialog()
{
    m_initialised = true;
    m_editPoints->setFocus();
    m_editPoints->selectAll();
}

bool CDlgHqjflr::UpdateData(bool save)
{
    if (!save) {
        // The 'f' format with no decimals writes 1000000 in full, where the default format would
        // give "1e+06".
        m_editPoints->setText(QString::number(m_fPoints, 'f', 0));
        m_editRemark->setText(m_strRemark);
        return true;
    }
    // The amount is read into a local first, so when it is refused both members keep their old
    // values.
    double points = m_fPoints;
    if (!platform::ReadAmountEdit(m_editPoints, members::kRedeemPointsField, points))
        return false;
    m_fPoints = points;
    m_strRemark = m_editRemark->text();
    return true;
}

void CDlgHqjflr::OnOK()
{
    if (!UpdateData(true))
        return;
    members::RedemptionInput input;
    input.memberNo = m_strMemberNumber;
    input.points = m_fPoints;
    input.remark = m_strRemark;
    if (!members::TakeDesk(this, input.desk))
        return;
    members::MemberResult result;
    // The content and the standing text are built before the press hands its key to the callback,
    // which stores it in the input just before posting. The callback also keeps the full result
    // for ShowOutcome.
    const PressAnswer answer = m_presses.Press(
        g_mainGlobal.GetConnection(), g_memberGlobal.GetConnection(), members::RedemptionContent(input),
        members::RedemptionThatStands(input), [&](const QString& key) {
            input.key = key;
            result = members::RedeemPoints(*g_mainGlobal.GetConnection(), *g_memberGlobal.GetConnection(), input);
            return result.press;
        });
    if (!answer.told.isEmpty())
        MessageBox(this, answer.told, QStringLiteral("提示"), MB_OK);
    switch (answer.step) {
    // An earlier press already made this redemption, so the dialog closes as accepted without
    // reading result. The next three steps leave it open, and only Pressed goes on to the outcome.
    case PressAnswer::Step::EarlierStands: accept(); return;
    case PressAnswer::Step::ChangedNotTaken:
    case PressAnswer::Step::SameNotTaken:
    case PressAnswer::Step::EarlierNotKnown: return;
    case PressAnswer::Step::Pressed: break;
    }
    members::ShowOutcome(this, result);
    // The outcome has been shown by now; anything but Done keeps the dialog and its entries for
    // another try.
    if (result.outcome != members::MemberOutcome::Done)
        return;
    accept();
}

void CDlgHqjflr::OnCancel()
{
    reject();
}
