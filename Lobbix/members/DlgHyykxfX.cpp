#include "DlgHyykxfX.h"

#include "DlgSrkl.h"
#include "MemberReceipts.h"
#include "MemberRecords.h"
#include "MemberScreens.h"

#include <common/AppContext.h>
#include <common/ColumnSizes.h>

#include <Varnik/Global.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CDlgHyykxfX::CDlgHyykxfX(QWidget* parent)
    : CMemberLookupDialog(parent)
{
    setObjectName(QStringLiteral("306"));
    setWindowTitle(QStringLiteral("月卡消费"));

    m_editNumber = platform::NumberedEdit(this, 1061);
    platform::LimitGbkBytes(m_editNumber, columnsize::kMemberNumber);
    m_editName = platform::NumberedEdit(this, 1056);
    m_editWindow = platform::NumberedEdit(this, 1376);
    m_btnRead = platform::NumberedButton(this, 1307, QStringLiteral("读卡"));
    m_btnSave = platform::NumberedButton(this, 1, QStringLiteral("保存"));
    connect(m_btnSave, &QPushButton::clicked, this, &CDlgHyykxfX::OnOK);

    auto* fields = new QGridLayout;
    const std::pair<const char*, QLineEdit*> rows[] = {
        {"会员编号：", m_editNumber}, {"会员姓名：", m_editName}, {"有效日期：", m_editWindow}};
    int row = 0;
    for (const auto& [caption, edit] : rows) {
        fields->addWidget(new QLabel(QString::fromUtf8(caption), this), row, 0);
        fields->addWidget(edit, row, 1);
        ++row;
    }
    fields->addWidget(m_btnRead, 0, 2);
    fields->addWidget(m_btnSave, row - 1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    resize(360, 160);

    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });
    AttachCardInput(m_editNumber, m_btnRead);
    UpdateData(false);
}

void CDlgHyykxfX::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

void CDlgHyykxfX::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    StartCardInput();
    EnableControls(false);
}

bool CDlgHyykxfX::UpdateData(bool save)
{
    if (save) {
        m_strNumber = m_editNumber->text();
        return true;
    }
    m_editNumber->setText(m_strNumber);
    m_editName->setText(m_strName);
    m_editWindow->setText(m_strWindow);
    return true;
}

void CDlgHyykxfX::EnableControls(bool loaded)
{
    SetLoaded(loaded);
    m_btnSave->setEnabled(loaded);
    m_editName->setEnabled(false);
    m_editWindow->setEnabled(false);
}

void CDlgHyykxfX::LoadMember()
{
    if (MemberLoaded())
        return;
    members::MemberCardState member;
    if (!members::ReadMemberCard(*g_memberGlobal.GetConnection(), m_editNumber->text(), member))
        return;
    const members::MemberDesk desk = members::CurrentDesk();
    if (!members::HasServerTime(desk) || !members::WindowHolds(member.validFrom, member.validTo, desk.now))
        return;
    if (!CDlgSrkl::Confirm(this, member.storedPassword))
        return;
    m_strNumber = member.number;
    m_strName = member.name;
    m_strWindow = members::WindowText(member.validFrom, member.validTo);
    EnableControls(true);
    UpdateData(false);
}

void CDlgHyykxfX::OnOK()
{
    if (!m_btnSave->isEnabled())
        return;
    UpdateData(true);
    const members::MemberDesk desk = members::CurrentDesk();
    if (!members::HasServerTime(desk))
        return;
    members::MonthUseInput input;
    input.memberNo = m_strNumber;
    input.desk = desk;
    input.ic = Ic();
    const members::MemberResult result =
        members::UseMonth(*g_mainGlobal.GetConnection(), *g_memberGlobal.GetConnection(), input);
    members::ShowOutcome(this, result);
    if (result.outcome != members::MemberOutcome::Done)
        return;
    members::MonthCardReceipt receipt;
    receipt.number = m_strNumber;
    receipt.name = m_strName;
    receipt.time = desk.now;
    members::PrintReceipt(this, members::MonthUseLines(receipt));
    done(IDOK);
}

void CDlgHyykxfX::OnCancel()
{
    reject();
}
