#include "DlgHyCscz.h"

#include "MemberReceipts.h"
#include "MemberRecords.h"
#include "MemberScreens.h"

#include <common/AppContext.h>
#include <common/ColumnSizes.h>

#include <Varnik/Global.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/EditInput.h>
#include <platform/Money.h>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CDlgHyCscz::CDlgHyCscz(QWidget* parent)
    : CMemberLookupDialog(parent)
{
    setObjectName(QStringLiteral("303"));
    setWindowTitle(QStringLiteral("会员次数充值"));

    m_editNumber = platform::NumberedEdit(this, 1014);
    platform::LimitGbkBytes(m_editNumber, columnsize::kMemberNumber);
    m_editName = platform::NumberedEdit(this, 1023);
    m_editUses = platform::NumberedEdit(this, 1373);
    m_editAdd = platform::NumberedEdit(this, 1374);
    m_editCash = platform::NumberedEdit(this, 1001);
    m_editCredit = platform::NumberedEdit(this, 1036);
    m_editNote = platform::NumberedEdit(this, 1076);
    platform::LimitGbkBytes(m_editNote, columnsize::kCountCardNote);
    m_btnRead = platform::NumberedButton(this, 1048, QStringLiteral("读取"));
    m_btnTopUp = platform::NumberedButton(this, 1011, QStringLiteral("冲值"));
    connect(m_btnTopUp, &QPushButton::clicked, this, &CDlgHyCscz::OnTopUp);

    auto* fields = new QGridLayout;
    const std::pair<const char*, QLineEdit*> rows[] = {
        {"编    号", m_editNumber}, {"姓    名", m_editName}, {"当前次数", m_editUses}, {"充值次数", m_editAdd},
        {"现    金", m_editCash},   {"信 用 卡", m_editCredit}, {"备    注", m_editNote},
    };
    int row = 0;
    for (const auto& [caption, edit] : rows) {
        fields->addWidget(new QLabel(QString::fromUtf8(caption), this), row, 0);
        fields->addWidget(edit, row, 1);
        ++row;
    }
    fields->addWidget(m_btnRead, 0, 2);
    fields->addWidget(m_btnTopUp, row - 1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    resize(340, 280);

    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });
    AttachCardInput(m_editNumber, m_btnRead);
    UpdateData(false);
}

void CDlgHyCscz::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

void CDlgHyCscz::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    StartCardInput();
    EnableControls(false);
}

bool CDlgHyCscz::UpdateData(bool save)
{
    if (!save) {
        m_editNumber->setText(m_strNumber);
        m_editName->setText(m_strName);
        m_editUses->setText(QString::number(m_nUses));
        m_editAdd->setText(QString::number(m_nAdd));
        m_editCash->setText(money::Format(m_fCash));
        m_editCredit->setText(money::Format(m_fCredit));
        m_editNote->setText(m_strNote);
        return true;
    }
    double add = m_nAdd, cash = m_fCash, credit = m_fCredit;
    if (!platform::ReadAmountEdit(m_editAdd, members::kUsesAddedField, add)
        || !platform::ReadAmountEdit(m_editCash, money::kPaymentField, cash)
        || !platform::ReadAmountEdit(m_editCredit, money::kPaymentField, credit))
        return false;
    m_strNumber = m_editNumber->text();
    m_nAdd = int(add);
    m_fCash = cash;
    m_fCredit = credit;
    m_strNote = m_editNote->text();
    return true;
}

void CDlgHyCscz::EnableControls(bool loaded)
{
    SetLoaded(loaded);
    m_btnTopUp->setEnabled(loaded);
    m_editName->setEnabled(false);
    m_editUses->setEnabled(false);
    for (QWidget* edit : std::initializer_list<QWidget*>{m_editAdd, m_editCash, m_editCredit, m_editNote})
        edit->setEnabled(loaded);
}

void CDlgHyCscz::LoadMember()
{
    if (MemberLoaded())
        return;
    members::MemberCardState member;
    if (!members::ReadMemberCard(*g_memberGlobal.GetConnection(), m_editNumber->text(), member))
        return;
    m_strNumber = member.number;
    m_strName = member.name;
    m_nUses = member.uses;
    m_strNote = member.note;
    m_nAdd = 0;
    m_fCash = m_fCredit = 0.0;
    EnableControls(true);
    UpdateData(false);
}

void CDlgHyCscz::OnTopUp()
{
    if (!m_btnTopUp->isEnabled() || !UpdateData(true))
        return;
    const members::MemberDesk desk = members::CurrentDesk();
    if (!members::HasServerTime(desk))
        return;
    members::CountTopUpInput input;
    input.key = PostingKey(QStringLiteral("counttopup"));
    input.memberNo = m_strNumber;
    input.uses = m_nAdd;
    input.cash = m_fCash;
    input.creditCard = m_fCredit;
    input.note = m_strNote;
    input.desk = desk;
    input.ic = Ic();
    const members::MemberResult result =
        members::TopUpCount(*g_mainGlobal.GetConnection(), *g_memberGlobal.GetConnection(), input);
    members::ShowOutcome(this, result);
    if (result.outcome != members::MemberOutcome::Done)
        return;
    PostingDone();
    members::CountCardReceipt receipt;
    receipt.number = m_strNumber;
    receipt.name = m_strName;
    receipt.note = m_strNote;
    receipt.uses = m_nAdd;
    receipt.usesLeft = result.usesAfter;
    receipt.cash = m_fCash;
    receipt.creditCard = m_fCredit;
    receipt.time = desk.now;
    members::PrintReceipt(this, members::CountTopUpLines(receipt));
    EnableControls(false);
    done(IDOK);
}

void CDlgHyCscz::OnCancel()
{
    reject();
}
