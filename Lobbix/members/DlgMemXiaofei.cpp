#include "DlgMemXiaofei.h"

#include "DlgSrkl.h"
#include "MemberReceipts.h"
#include "MemberRecords.h"
#include "MemberScreens.h"

#include <tags/CheckoutMember.h>

#include <common/AppContext.h>
#include <common/ColumnSizes.h>

#include <Varnik/Global.h>

#include <platform/DialogControls.h>
#include <platform/EditInput.h>
#include <platform/MessageBox.h>
#include <platform/Money.h>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CDlgMemXiaofei::CDlgMemXiaofei(QWidget* parent)
    : CMemberLookupDialog(parent)
{
    setObjectName(QStringLiteral("170"));
    setWindowTitle(QStringLiteral("会员消费"));

    m_editNumber = platform::NumberedEdit(this, 1061);
    platform::LimitGbkBytes(m_editNumber, columnsize::kMemberNumber);
    m_editAmount = platform::NumberedEdit(this, 1059);
    m_editName = platform::NumberedEdit(this, 1056);
    m_editName->setReadOnly(true);
    m_editBalance = platform::NumberedEdit(this, 1063);
    m_editBalance->setReadOnly(true);
    m_btnRead = platform::NumberedButton(this, 1307, QStringLiteral("读卡"));

    auto* fields = new QGridLayout;
    const std::pair<const char*, QLineEdit*> rows[] = {
        {"会员编号：", m_editNumber}, {"会员姓名：", m_editName}, {"卡上余额：", m_editBalance}, {"消费金额", m_editAmount}};
    int row = 0;
    for (const auto& [caption, edit] : rows) {
        fields->addWidget(new QLabel(QString::fromUtf8(caption), this), row, 0);
        fields->addWidget(edit, row, 1);
        ++row;
    }
    fields->addWidget(m_btnRead, 0, 2);

    const platform::ButtonRow buttons =
        platform::MakeButtonRow(this, {{1, QStringLiteral("保存")}, {1047, QStringLiteral("打印")}});
    m_btnSave = buttons.Button(1);
    m_btnPrint = buttons.Button(1047);
    connect(m_btnSave, &QPushButton::clicked, this, &CDlgMemXiaofei::OnOK);
    connect(m_btnPrint, &QPushButton::clicked, this, &CDlgMemXiaofei::OnPrint);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons.layout);
    resize(340, 200);

    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });
    AttachCardInput(m_editNumber, m_btnRead);
    UpdateData(false);
}

void CDlgMemXiaofei::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

void CDlgMemXiaofei::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    StartCardInput();
    EnableControls(false);
}

bool CDlgMemXiaofei::UpdateData(bool save)
{
    if (!save) {
        m_editNumber->setText(m_strNumber);
        m_editAmount->setText(money::Format(m_fAmount));
        m_editName->setText(m_strName);
        m_editBalance->setText(money::Format(m_fBalance));
        return true;
    }
    double amount = m_fAmount;
    if (!platform::ReadAmountEdit(m_editAmount, money::kPaymentField, amount))
        return false;
    m_strNumber = m_editNumber->text();
    m_fAmount = amount;
    return true;
}

void CDlgMemXiaofei::EnableControls(bool loaded)
{
    SetLoaded(loaded);
    m_btnSave->setEnabled(loaded);
    m_btnPrint->setEnabled(loaded);
    m_editName->setEnabled(false);
    m_editBalance->setEnabled(false);
    m_editAmount->setEnabled(true);
}

void CDlgMemXiaofei::LoadMember()
{
    if (MemberLoaded())
        return;
    const QString number = m_editNumber->text();
    CADODatabase& db = *g_memberGlobal.GetConnection();
    CheckoutMember member;
    QString password;
    if (!checkout::ReadMember(db, number, member) || !members::ReadStoredPassword(db, number, password))
        return;
    if (!CDlgSrkl::Confirm(this, password))
        return;
    m_strNumber = number;
    m_strName = member.name;
    m_fBalance = member.remain;
    m_fAmount = 0.0;
    EnableControls(true);
    UpdateData(false);
}

void CDlgMemXiaofei::OnOK()
{
    if (!m_btnSave->isEnabled())
        return;
    double amount = 0.0;
    if (!platform::ReadAmountEdit(m_editAmount, members::kCardPaymentField, amount))
        return;
    m_fAmount = amount;
    const members::MemberDesk desk = members::CurrentDesk();
    if (!members::HasServerTime(desk))
        return;
    members::CardPaymentInput input;
    input.key = PostingKey(QStringLiteral("memberpay"));
    input.memberNo = m_strNumber;
    input.amount = m_fAmount;
    input.desk = desk;
    input.ic = Ic();
    const members::MemberResult result =
        members::PayFromCard(*g_mainGlobal.GetConnection(), *g_memberGlobal.GetConnection(), input);
    members::ShowOutcome(this, result);
    if (result.outcome != members::MemberOutcome::Done)
        return;
    PostingDone();
    UpdateData(false);
    EnableControls(false);
    done(IDOK);
}

void CDlgMemXiaofei::OnPrint()
{
    if (!m_btnPrint->isEnabled() || !UpdateData(true))
        return;
    const members::MemberDesk desk = members::CurrentDesk();
    members::ConsumptionVoucher voucher;
    voucher.number = m_strNumber;
    voucher.name = m_strName;
    voucher.amount = m_fAmount;
    voucher.balanceAfter = m_fBalance - m_fAmount;
    voucher.operatorName = desk.operatorName;
    voucher.printTime = desk.now;
    members::PrintReceipt(this, members::ConsumptionVoucherLines(voucher));
}

void CDlgMemXiaofei::OnCancel()
{
    reject();
}
