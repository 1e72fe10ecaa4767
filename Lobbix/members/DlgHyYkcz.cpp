#include "DlgHyYkcz.h"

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

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CDlgHyYkcz::CDlgHyYkcz(QWidget* parent)
    : CMemberLookupDialog(parent)
{
    setObjectName(QStringLiteral("304"));
    setWindowTitle(QStringLiteral("月卡充值"));

    m_editNumber = platform::NumberedEdit(this, 1014);
    platform::LimitGbkBytes(m_editNumber, columnsize::kMemberNumber);
    m_editName = platform::NumberedEdit(this, 1023);
    m_editWindow = platform::NumberedEdit(this, 1373);
    m_editCash = platform::NumberedEdit(this, 1001);
    m_editCredit = platform::NumberedEdit(this, 1036);
    m_comboMonth = platform::NumberedDropList(this, 1375);
    m_btnRead = platform::NumberedButton(this, 1048, QStringLiteral("读取"));
    m_btnTopUp = platform::NumberedButton(this, 1011, QStringLiteral("冲值"));
    connect(m_btnTopUp, &QPushButton::clicked, this, &CDlgHyYkcz::OnTopUp);

    auto* fields = new QGridLayout;
    const std::pair<const char*, QWidget*> rows[] = {
        {"编    号", m_editNumber}, {"姓    名", m_editName},   {"有效日期", m_editWindow},
        {"充值月份", m_comboMonth}, {"现    金", m_editCash},   {"信 用 卡", m_editCredit},
    };
    int row = 0;
    for (const auto& [caption, widget] : rows) {
        fields->addWidget(new QLabel(QString::fromUtf8(caption), this), row, 0);
        fields->addWidget(widget, row, 1);
        ++row;
    }
    fields->addWidget(m_btnRead, 0, 2);
    fields->addWidget(m_btnTopUp, row - 1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    resize(360, 240);

    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });
    AttachCardInput(m_editNumber, m_btnRead);
    UpdateData(false);
}

void CDlgHyYkcz::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

void CDlgHyYkcz::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    m_comboMonth->addItem(QStringLiteral("本月"), int(members::PaidMonth::ThisMonth));
    m_comboMonth->addItem(QStringLiteral("下月"), int(members::PaidMonth::NextMonth));
    m_comboMonth->setCurrentIndex(0);
    StartCardInput();
    EnableControls(false);
}

int CDlgHyYkcz::PaidMonthChoice() const
{
    return m_comboMonth->currentData().toInt();
}

bool CDlgHyYkcz::UpdateData(bool save)
{
    if (!save) {
        m_editNumber->setText(m_strNumber);
        m_editName->setText(m_strName);
        m_editWindow->setText(m_strWindow);
        m_editCash->setText(money::Format(m_fCash));
        m_editCredit->setText(money::Format(m_fCredit));
        return true;
    }
    double cash = m_fCash, credit = m_fCredit;
    if (!platform::ReadAmountEdit(m_editCash, money::kPaymentField, cash)
        || !platform::ReadAmountEdit(m_editCredit, money::kPaymentField, credit))
        return false;
    m_strNumber = m_editNumber->text();
    m_fCash = cash;
    m_fCredit = credit;
    return true;
}

void CDlgHyYkcz::EnableControls(bool loaded)
{
    SetLoaded(loaded);
    m_btnTopUp->setEnabled(loaded);
    m_editName->setEnabled(false);
    m_editWindow->setEnabled(false);
    for (QWidget* widget : std::initializer_list<QWidget*>{m_comboMonth, m_editCash, m_editCredit})
        widget->setEnabled(loaded);
}

void CDlgHyYkcz::LoadMember()
{
    if (MemberLoaded())
        return;
    members::MemberCardState member;
    if (!members::ReadMemberCard(*g_memberGlobal.GetConnection(), m_editNumber->text(), member))
        return;
    m_strNumber = member.number;
    m_strName = member.name;
    m_dtValidFrom = member.validFrom;
    m_dtValidTo = member.validTo;
    m_strWindow = members::WindowText(m_dtValidFrom, m_dtValidTo);
    m_fCash = m_fCredit = 0.0;
    EnableControls(true);
    UpdateData(false);
}

void CDlgHyYkcz::OnTopUp()
{
    if (!m_btnTopUp->isEnabled() || !UpdateData(true))
        return;
    const members::MemberDesk desk = members::CurrentDesk();
    if (!members::HasServerTime(desk))
        return;
    members::MonthTopUpInput input;
    input.key = PostingKey(QStringLiteral("monthtopup"));
    input.memberNo = m_strNumber;
    input.choice = members::PaidMonth(PaidMonthChoice());
    input.cash = m_fCash;
    input.creditCard = m_fCredit;
    input.desk = desk;
    input.ic = Ic();
    const members::MemberResult result =
        members::TopUpMonth(*g_mainGlobal.GetConnection(), *g_memberGlobal.GetConnection(), input);
    members::ShowOutcome(this, result);
    if (result.outcome != members::MemberOutcome::Done)
        return;
    PostingDone();
    members::MonthCardReceipt receipt;
    receipt.number = m_strNumber;
    receipt.name = m_strName;
    receipt.paidMonth = result.window.PaidMonthText();
    receipt.cash = m_fCash;
    receipt.creditCard = m_fCredit;
    receipt.time = desk.now;
    members::PrintReceipt(this, members::MonthTopUpLines(receipt));
    EnableControls(false);
    done(IDOK);
}

void CDlgHyYkcz::OnCancel()
{
    reject();
}
