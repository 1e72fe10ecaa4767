#include "DlgHyCkxf.h"

#include "DlgSrkl.h"
#include "MemberReceipts.h"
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

CDlgHyCkxf::CDlgHyCkxf(QWidget* parent)
    : CMemberLookupDialog(parent)
{
    setObjectName(QStringLiteral("305"));
    setWindowTitle(QStringLiteral("次卡消费"));

    m_editNumber = platform::NumberedEdit(this, 1061);
    platform::LimitGbkBytes(m_editNumber, columnsize::kMemberNumber);
    m_editName = platform::NumberedEdit(this, 1056);
    m_editLeft = platform::NumberedEdit(this, 1376);
    m_editTake = platform::NumberedEdit(this, 1377);
    m_editNote = platform::NumberedEdit(this, 1076);
    platform::LimitGbkBytes(m_editNote, columnsize::kCountCardNote);
    m_btnRead = platform::NumberedButton(this, 1307, QStringLiteral("读卡"));
    m_btnSave = platform::NumberedButton(this, 1, QStringLiteral("保存"));
    connect(m_btnSave, &QPushButton::clicked, this, &CDlgHyCkxf::OnOK);

    auto* fields = new QGridLayout;
    const std::pair<const char*, QLineEdit*> rows[] = {
        {"会员编号：", m_editNumber}, {"会员姓名：", m_editName}, {"剩余次数：", m_editLeft},
        {"本次消费：", m_editTake},   {"备    注：", m_editNote},
    };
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
    resize(340, 220);

    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });
    AttachCardInput(m_editNumber, m_btnRead);
    UpdateData(false);
}

void CDlgHyCkxf::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

void CDlgHyCkxf::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    StartCardInput();
    EnableControls(false);
}

bool CDlgHyCkxf::UpdateData(bool save)
{
    if (!save) {
        m_editNumber->setText(m_strNumber);
        m_editName->setText(m_strName);
        m_editLeft->setText(QString::number(m_nLeft));
        m_editTake->setText(QString::number(m_nTake));
        m_editNote->setText(m_strNote);
        return true;
    }
    double take = m_nTake;
    if (!platform::ReadAmountEdit(m_editTake, members::kUsesTakenField, take))
        return false;
    m_strNumber = m_editNumber->text();
    m_nTake = int(take);
    m_strNote = m_editNote->text();
    return true;
}

void CDlgHyCkxf::EnableControls(bool loaded)
{
    SetLoaded(loaded);
    m_btnSave->setEnabled(loaded);
    m_editName->setEnabled(false);
    m_editLeft->setEnabled(false);
}

void CDlgHyCkxf::LoadMember()
{
    if (MemberLoaded())
        return;
    members::MemberCardState member;
    if (!members::ReadMemberCard(*g_memberGlobal.GetConnection(), m_editNumber->text(), member))
        return;
    if (!CDlgSrkl::Confirm(this, member.storedPassword))
        return;
    m_strNumber = member.number;
    m_strName = member.name;
    m_nLeft = member.uses;
    m_strNote = member.note;
    EnableControls(true);
    UpdateData(false);
}

void CDlgHyCkxf::OnOK()
{
    if (!m_btnSave->isEnabled())
        return;
    if (m_nLeft <= 0) {
        MessageBox(this, QStringLiteral("次数不够"), QStringLiteral("提示"), MB_OK);
        return;
    }
    if (!UpdateData(true))
        return;
    const members::MemberDesk desk = members::CurrentDesk();
    if (!members::HasServerTime(desk))
        return;
    members::CountUseInput input;
    input.memberNo = m_strNumber;
    input.uses = m_nTake;
    input.desk = desk;
    input.ic = Ic();
    const members::MemberResult result =
        members::UseCount(*g_mainGlobal.GetConnection(), *g_memberGlobal.GetConnection(), input);
    members::ShowOutcome(this, result);
    if (result.outcome != members::MemberOutcome::Done)
        return;
    members::CountCardReceipt receipt;
    receipt.number = m_strNumber;
    receipt.name = m_strName;
    receipt.note = m_strNote;
    receipt.uses = m_nTake;
    receipt.usesLeft = result.usesAfter;
    receipt.time = desk.now;
    members::PrintReceipt(this, members::CountUseLines(receipt));
    done(IDOK);
}

void CDlgHyCkxf::OnCancel()
{
    reject();
}
