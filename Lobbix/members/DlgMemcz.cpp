#include "DlgMemcz.h"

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

CDlgMemcz::CDlgMemcz(QWidget* parent)
    : CMemberLookupDialog(parent)
{
    setObjectName(QStringLiteral("136"));
    setWindowTitle(QStringLiteral("会员冲值"));

    m_editNumber = platform::NumberedEdit(this, 1014);
    platform::LimitGbkBytes(m_editNumber, columnsize::kMemberNumber);
    m_editName = platform::NumberedEdit(this, 1023);
    m_editIntegral = platform::NumberedEdit(this, 1019);
    m_editCurrent = platform::NumberedEdit(this, 1037);
    m_editAmount = platform::NumberedEdit(this, 1035);
    m_editCash = platform::NumberedEdit(this, 1001);
    m_editCredit = platform::NumberedEdit(this, 1036);
    m_btnRead = platform::NumberedButton(this, 1048, QStringLiteral("读取"));

    auto* fields = new QGridLayout;
    const std::pair<const char*, QLineEdit*> rows[] = {
        {"编号", m_editNumber},     {"姓名", m_editName},   {"积分", m_editIntegral}, {"当前金额", m_editCurrent},
        {"冲值金额", m_editAmount}, {"现金", m_editCash},   {"信用卡", m_editCredit},
    };
    int row = 0;
    for (const auto& [caption, edit] : rows) {
        fields->addWidget(new QLabel(QString::fromUtf8(caption), this), row, 0);
        fields->addWidget(edit, row, 1);
        ++row;
    }
    fields->addWidget(m_btnRead, 0, 2);

    const platform::ButtonRow buttons = platform::MakeButtonRow(
        this, {{1011, QStringLiteral("冲值")}, {1012, QStringLiteral("修改")}, {1047, QStringLiteral("打印")}});
    m_btnRecharge = buttons.Button(1011);
    m_btnModify = buttons.Button(1012);
    m_btnPrint = buttons.Button(1047);
    connect(m_btnRecharge, &QPushButton::clicked, this, &CDlgMemcz::OnRecharge);
    connect(m_btnModify, &QPushButton::clicked, this, &CDlgMemcz::OnModify);
    connect(m_btnPrint, &QPushButton::clicked, this, &CDlgMemcz::OnPrintVoucher);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons.layout);
    resize(360, 300);

    // Enter does nothing; Escape as the close box.
    new platform::DialogKeys(this, nullptr, [this] { OnCancel(); });
    AttachCardInput(m_editNumber, m_btnRead);
    UpdateData(false);
}

void CDlgMemcz::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

void CDlgMemcz::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    StartCardInput();
    EnableControls(false);
}

bool CDlgMemcz::UpdateData(bool save)
{
    if (!save) {
        m_editNumber->setText(m_strNumber);
        m_editName->setText(m_strName);
        m_editIntegral->setText(money::Format(m_fIntegral));
        m_editCurrent->setText(money::Format(m_fCurrent));
        m_editAmount->setText(money::Format(m_fAmount));
        m_editCash->setText(money::Format(m_fCash));
        m_editCredit->setText(money::Format(m_fCredit));
        return true;
    }
    double amount = m_fAmount, cash = m_fCash, credit = m_fCredit;
    if (!platform::ReadAmountEdit(m_editAmount, money::kPaymentField, amount)
        || !platform::ReadAmountEdit(m_editCash, money::kPaymentField, cash)
        || !platform::ReadAmountEdit(m_editCredit, money::kPaymentField, credit))
        return false;
    m_strNumber = m_editNumber->text();
    m_fAmount = amount;
    m_fCash = cash;
    m_fCredit = credit;
    return true;
}

void CDlgMemcz::EnableControls(bool loaded)
{
    SetLoaded(loaded);
    for (QWidget* widget : std::initializer_list<QWidget*>{m_btnRecharge, m_btnPrint, m_btnModify, m_editAmount,
                                                           m_editCash, m_editCredit})
        widget->setEnabled(loaded);
    for (QWidget* widget : std::initializer_list<QWidget*>{m_editName, m_editIntegral, m_editCurrent})
        widget->setEnabled(false);
}

void CDlgMemcz::LoadMember()
{
    if (MemberLoaded())
        return;
    m_strNumber = m_editNumber->text();
    CADODatabase& db = *g_memberGlobal.GetConnection();
    CheckoutMember member;
    if (!checkout::ReadMember(db, m_strNumber, member))
        return;
    m_strName = member.name;
    m_fIntegral = member.points;
    m_fCurrent = member.remain;
    members::MemberGrade grade;
    if (members::ReadGrade(db, member.gradeId, grade))
        m_fAmount = money::RoundCents(grade.rechargeAmount);
    m_fCash = m_fAmount;
    m_fCredit = 0.0;
    EnableControls(true);
    UpdateData(false);
}

void CDlgMemcz::OnRecharge()
{
    if (!m_btnRecharge->isEnabled() || !UpdateData(true))
        return;
    if (money::ToCents(m_fCash) + money::ToCents(m_fCredit) != money::ToCents(m_fAmount)) {
        MessageBox(this, QStringLiteral("冲值金额不平衡！"), QStringLiteral("提示"), MB_OK);
        return;
    }
    const members::MemberDesk desk = members::CurrentDesk();
    if (!members::HasServerTime(desk))
        return;
    members::RechargeInput input;
    input.key = PostingKey(QStringLiteral("recharge"));
    input.memberNo = m_strNumber;
    input.amount = m_fAmount;
    input.cash = m_fCash;
    input.creditCard = m_fCredit;
    input.desk = desk;
    input.ic = Ic();
    const members::MemberResult result =
        members::Recharge(*g_mainGlobal.GetConnection(), *g_memberGlobal.GetConnection(), input);
    members::ShowOutcome(this, result);
    if (result.outcome != members::MemberOutcome::Done)
        return;
    PostingDone();
    m_strNumber.clear();
    m_strName.clear();
    m_fIntegral = m_fCurrent = m_fAmount = m_fCash = m_fCredit = 0.0;
    m_bVoucherPrinted = 0;
    UpdateData(false);
    EnableControls(false);
    done(IDOK);
}

void CDlgMemcz::OnPrintVoucher()
{
    if (!m_btnPrint->isEnabled() || !UpdateData(true))
        return;
    if (money::ToCents(m_fCash) + money::ToCents(m_fCredit) != money::ToCents(m_fAmount)) {
        MessageBox(this, QStringLiteral("冲值金额不平衡！"), QStringLiteral("提示"), MB_OK);
        return;
    }
    // A voucher is printed only for a recharge that can follow it.
    double ratio = 0.0;
    if (!members::RechargeRatio(*g_memberGlobal.GetConnection(), m_strNumber, ratio)) {
        members::MemberResult refused;
        refused.outcome = members::MemberOutcome::NoGradeRatio;
        members::ShowOutcome(this, refused);
        return;
    }
    const members::MemberDesk desk = members::CurrentDesk();
    members::RechargeVoucher voucher;
    voucher.number = m_strNumber;
    voucher.name = m_strName;
    voucher.current = m_fCurrent;
    voucher.cash = m_fCash;
    voucher.creditCard = m_fCredit;
    voucher.amount = m_fAmount;
    voucher.balance = members::CreditedAmount(ratio, m_fAmount) + m_fCurrent;
    voucher.operatorName = desk.operatorName;
    voucher.printTime = desk.now;
    if (!members::PrintReceipt(this, members::RechargeVoucherLines(voucher)))
        return;
    m_bVoucherPrinted = 1;
    for (QWidget* edit : std::initializer_list<QWidget*>{m_editAmount, m_editCash, m_editCredit})
        edit->setEnabled(false);
}

void CDlgMemcz::OnModify()
{
    if (!m_btnModify->isEnabled())
        return;
    m_strNumber = m_editNumber->text();
    for (QWidget* edit : std::initializer_list<QWidget*>{m_editAmount, m_editCash, m_editCredit})
        edit->setEnabled(true);
    g_mainGlobal.WriteSystemLog(QStringLiteral("修改冲值信息,编号%1,姓名%2").arg(m_strNumber, m_strName));
}

void CDlgMemcz::OnCancel()
{
    if (m_bVoucherPrinted) {
        // A printed voucher is followed by its recharge.
        OnRecharge();
        return;
    }
    QDialog::reject();
}

void CDlgMemcz::reject()
{
    OnCancel();
}
