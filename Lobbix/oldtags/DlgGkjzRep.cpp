#include "DlgGkjzRep.h"

#include "OldTagBillEdits.h"

#include <common/AppContext.h>
#include <common/LobbixApp.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>

#include <platform/Clock.h>
#include <platform/DialogControls.h>
#include <platform/EditInput.h>
#include <platform/MessageBox.h>
#include <platform/Money.h>

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

namespace {

CADODatabase& Main()
{
    return *g_mainGlobal.GetConnection();
}

QDateTime Now()
{
    QDateTime now = platform::WorkstationNow();
    g_mainGlobal.GetServerDate(now);
    return now;
}

} // namespace

CDlgGkjzRep::CDlgGkjzRep(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("177"));
    setWindowTitle(QStringLiteral("结账修改"));
    m_editSerial = platform::NumberedEdit(this, 1084);
    m_editSerial->setReadOnly(true);
    m_editSettle = platform::NumberedEdit(this, 1059);
    m_editRemark = platform::NumberedEdit(this, 1076);
    platform::LimitGbkBytes(m_editRemark, 1000);
    m_editCash = platform::NumberedEdit(this, 1140);
    m_editVoucher = platform::NumberedEdit(this, 1141);
    m_editStoredValue = platform::NumberedEdit(this, 1143);
    m_editCreditCard = platform::NumberedEdit(this, 1142);
    m_staticTotal = new QLabel(QStringLiteral("0.00"), this);
    m_staticTotal->setObjectName(QStringLiteral("1188"));
    m_staticBathFee = new QLabel(QStringLiteral("0.00"), this);
    m_staticBathFee->setObjectName(QStringLiteral("1190"));
    m_modeGroup = new QButtonGroup(this);
    auto* modes = new QHBoxLayout;
    const std::pair<int, QString> radios[] = {
        {1126, QStringLiteral("结账")}, {1127, QStringLiteral("挂账")}, {1128, QStringLiteral("免费")}};
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(radios[i].second, this);
        radio->setObjectName(QString::number(radios[i].first));
        m_modeGroup->addButton(radio, i);
        modes->addWidget(radio);
    }
    QPushButton* change = platform::NumberedButton(this, 1, QStringLiteral("修改"));
    connect(change, &QPushButton::clicked, this, &CDlgGkjzRep::OnOK);
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { reject(); });

    auto* grid = new QGridLayout(this);
    int row = 0;
    auto pair = [&](const QString& caption, QWidget* w, int col) {
        grid->addWidget(new QLabel(caption, this), row, col);
        grid->addWidget(w, row, col + 1);
    };
    pair(QStringLiteral("账单"), m_editSerial, 0);
    ++row;
    pair(QStringLiteral("共计金额"), m_staticTotal, 0);
    pair(QStringLiteral("浴资"), m_staticBathFee, 2);
    ++row;
    pair(QStringLiteral("结算金额"), m_editSettle, 0);
    pair(QStringLiteral("备注"), m_editRemark, 2);
    ++row;
    pair(QStringLiteral("现金支付"), m_editCash, 0);
    pair(QStringLiteral("代金券支付"), m_editVoucher, 2);
    ++row;
    pair(QStringLiteral("储值卡支付"), m_editStoredValue, 0);
    pair(QStringLiteral("信用卡支付"), m_editCreditCard, 2);
    ++row;
    grid->addLayout(modes, row, 0, 1, 4);
    ++row;
    grid->addWidget(change, row, 3);
}

void CDlgGkjzRep::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

bool CDlgGkjzRep::UpdateData(bool save)
{
    struct Typed {
        QLineEdit* edit;
        double* member;
    };
    const Typed typed[] = {{m_editSettle, &m_fSettleAmount},
                           {m_editCash, &m_fCash},
                           {m_editVoucher, &m_fVoucher},
                           {m_editStoredValue, &m_fStoredValue},
                           {m_editCreditCard, &m_fCreditCard}};
    if (!save) {
        m_editSerial->setText(m_strSerialText);
        m_editRemark->setText(m_strRemark);
        for (const Typed& t : typed)
            t.edit->setText(money::Format(*t.member));
        m_modeGroup->setExclusive(false);
        for (QAbstractButton* radio : m_modeGroup->buttons())
            radio->setChecked(m_modeGroup->id(radio) == m_nSettleMode);
        m_modeGroup->setExclusive(true);
        return true;
    }
    double values[std::size(typed)] = {};
    for (size_t i = 0; i < std::size(typed); ++i) {
        values[i] = *typed[i].member;
        if (!platform::ReadAmountEdit(typed[i].edit, money::kPaymentField, values[i], QStringLiteral("提示")))
            return false;
    }
    for (size_t i = 0; i < std::size(typed); ++i)
        *typed[i].member = values[i];
    m_strRemark = m_editRemark->text();
    m_nSettleMode = m_modeGroup->checkedId();
    return true;
}

void CDlgGkjzRep::OnInitDialog()
{
    m_initialised = true;
    const CLobbixApp* app = AfxGetLobbixApp();
    try {
        m_strSerialText = oldtags::SerialText(Main(), m_strBillId, Now(), app ? app->m_strShiftStart : QString());
    } catch (const CAdoError& error) {
        MessageBox(this, error.Description(), QStringLiteral("错误"), MB_OK);
    }
    double bathFee = 0;
    int state = 0;
    CADORecordset rs(&Main());
    if (rs.Open(QStringLiteral("SELECT * FROM tbl_Guest_KaiDan_Record WHERE strKaiDanID=?"), {m_strBillId}) && !rs.IsEOF()) {
        bathFee = rs.FieldFloat(QStringLiteral("fmenpiao"));
        state = rs.FieldInt(QStringLiteral("nJieZhangState"));
        m_fSettleAmount = rs.FieldFloat(QStringLiteral("fjiesuanjine"));
        m_strRemark = rs.FieldString(QStringLiteral("strBeiZhu"));
        if (state == 1) {
            m_fCash = rs.FieldFloat(QStringLiteral("fXJ"));
            m_fVoucher = rs.FieldFloat(QStringLiteral("fDJQ"));
            m_fStoredValue = rs.FieldFloat(QStringLiteral("fhyk"));
            m_fCreditCard = rs.FieldFloat(QStringLiteral("fXYK"));
        } else {
            m_fCash = m_fVoucher = m_fStoredValue = m_fCreditCard = 0;
        }
    }
    m_nSettleMode = state - 1;
    m_staticTotal->setText(money::Format(oldtags::ChangeDialogTotal(Main(), m_strBillId, bathFee)));
    m_staticBathFee->setText(money::Format(bathFee));
    UpdateData(false);
}

void CDlgGkjzRep::OnOK()
{
    if (!UpdateData(true))
        return;
    oldtags::SettlementChange change;
    change.billId = m_strBillId;
    change.mode = m_nSettleMode;
    change.remark = m_strRemark;
    change.settleAmount = m_fSettleAmount;
    change.cash = m_fCash;
    change.voucher = m_fVoucher;
    change.storedValue = m_fStoredValue;
    change.creditCard = m_fCreditCard;
    if (!ReadStepTime(this, change.now, Now))
        return;
    oldtags::BillEditResult result;
    const QString caption = QStringLiteral("提示");
    const PressAnswer answer = m_presses.Press(
        &Main(), nullptr, oldtags::ChangeContent(change), oldtags::ChangeThatStands(change), [&](const QString& key) {
            change.key = key;
            result = oldtags::ChangeSettlement(Main(), change);
            return result.press;
        });
    if (!answer.told.isEmpty())
        MessageBox(this, answer.told, caption, MB_OK);
    switch (answer.step) {
    case PressAnswer::Step::EarlierNotKnown: return;
    // The change that stands is logged now; what was typed since waits for the next press.
    case PressAnswer::Step::ChangedNotTaken: Logged(); return;
    case PressAnswer::Step::EarlierStands:
        Logged();
        accept();
        return;
    case PressAnswer::Step::Pressed: break;
    }
    switch (result.outcome) {
    case oldtags::BillEditOutcome::Done: break;
    case oldtags::BillEditOutcome::Underpaid: MessageBox(this, QStringLiteral("支付金额不足"), caption, MB_OK); return;
    case oldtags::BillEditOutcome::NotCheckedOut:
        MessageBox(this, QStringLiteral("该账单还没有结帐，不能修改结账方式"), caption, MB_OK);
        return;
    case oldtags::BillEditOutcome::MemberPaid:
        MessageBox(this, QStringLiteral("该账单有储值卡支付，不能改为挂账或免费"), caption, MB_OK);
        return;
    case oldtags::BillEditOutcome::StoredValueMoved:
        MessageBox(this, QStringLiteral("储值卡金额不正确"), caption, MB_OK);
        return;
    default: MessageBox(this, result.message, QStringLiteral("错误"), MB_OK); return;
    }
    if (!result.message.isEmpty())
        MessageBox(this, result.message, caption, MB_OK);
    if (m_nSettleMode >= 0)
        Logged();
    accept();
}

void CDlgGkjzRep::Logged()
{
    QString failure;
    if (!g_mainGlobal.WriteSystemLog(QStringLiteral("修改账单%1的结账方式").arg(m_strBillId), &failure))
        MessageBox(this, CGlobal::LogNotWrittenText(QStringLiteral("结账方式已修改"), failure), QStringLiteral("提示"),
                   MB_OK);
}
