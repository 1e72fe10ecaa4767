/*
 * Changes the settlement of a bill that is already checked out. The first show starts a read off
 * the window's thread; its callback fills the members, shows them with UpdateData(false) and sets
 * m_loaded, without which OnOK does nothing. OnOK takes the controls back with UpdateData(true),
 * builds a SettlementChange and runs it through m_presses. A change that stands is written to the
 * system log by Logged.
 */
#include "DlgGkjzRep.h"

#include "OldTagBillEdits.h"

#include <common/AppContext.h>
#include <common/LobbixApp.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/Clock.h>
#include <platform/DialogControls.h>
#include <platform/EditInput.h>
#include <platform/MessageBox.h>
#include <platform/Money.h>
#include <platform/OpeningLoadNotice.h>
#include <platform/OpeningReadControls.h>

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

namespace {

// Precondition: g_mainGlobal has a connection, as the pointer is dereferenced directly.
CADODatabase& Main()
{
    return *g_mainGlobal.GetConnection();
}

// Starts from the workstation's clock and passes that value to GetServerDate by reference to be
// replaced by the server's time.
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
    // The group ids 0, 1 and 2 are the values of m_nSettleMode; the numbers 1126 to 1128 serve as
    // object names only. Reordering the radios would change the mode that is stored.
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(radios[i].second, this);
        radio->setObjectName(QString::number(radios[i].first));
        m_modeGroup->addButton(radio, i);
        modes->addWidget(radio);
    }
    QPushButton* change = platform::NumberedButton(this, 1, QStringLiteral("修改"));
    connect(change, &QPushButton::clicked, this, &CDlgGkjzRep::OnOK);
    m_btnChange = change;
    m_notice = new platform::OpeningLoadNotice(this);
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { reject(); });

    auto* grid = new QGridLayout(this);
    int row = 0;
    // Captures row by reference, so each ++row below moves the following pairs one line down.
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
    ++row;
    grid->addWidget(m_notice, row, 0, 1, 4);
}

void CDlgGkjzRep::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A show event comes each time the dialog is shown, but the bill is loaded just once.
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
        // An exclusive group does not let its checked radio be cleared. Exclusivity is lifted for
        // the loop so that mode -1 can leave all three radios off.
        m_modeGroup->setExclusive(false);
        for (QAbstractButton* radio : m_modeGroup->buttons())
            radio->setChecked(m_modeGroup->id(radio) == m_nSettleMode);
        m_modeGroup->setExclusive(true);
        return true;
    }
    // Amounts are collected here first and copied to the members after all five were accepted, so
    // a refused amount leaves the members as they were.
    double values[std::size(typed)] = {};
    for (size_t i = 0; i < std::size(typed); ++i) {
        values[i] = *typed[i].member;
        if (!platform::ReadAmountEdit(typed[i].edit, money::kPaymentField, values[i], QStringLiteral("提示")))
            return false;
    }
    for (size_t i = 0; i < std::size(typed); ++i)
        *typed[i].member = values[i];
    m_strRemark = m_editRemark->text();
    // checkedId gives -1 when no radio is on, and that value is kept as "no mode".
    m_nSettleMode = m_modeGroup->checkedId();
    return true;
}

void CDlgGkjzRep::OnInitDialog()
{
    m_initialised = true;
    m_btnChange->setEnabled(false);
    m_notice->Loading();
    const CLobbixApp* app = AfxGetLobbixApp();
    const QString shiftStart = app ? app->m_strShiftStart : QString();
    // What is typed or chosen meanwhile stays.
    const std::shared_ptr<platform::InputDuringRead> typed = platform::KeepInputDuringRead(this);
    // The read gets copies of the bill id, the shift start and the shared series, and so does not
    // touch the dialog from its own thread.
    varnik::LoadOnOpening<oldtags::ChangeDialogData>(
        m_notice, &g_mainGlobal, nullptr,
        [billId = m_strBillId, shiftStart, serials = m_serials](varnik::OpeningDatabases& db) {
            return oldtags::LoadChangeDialog(db.Main(), *serials, billId, shiftStart);
        },
        [this, typed](oldtags::ChangeDialogData data) {
            m_notice->Loaded();
            m_strSerialText = data.serialText;
            m_fSettleAmount = data.settleAmount;
            m_strRemark = data.remark;
            m_fCash = data.cash;
            m_fVoucher = data.voucher;
            m_fStoredValue = data.storedValue;
            m_fCreditCard = data.creditCard;
            // The bill's state counts from 1 and the radios from 0: state 1 becomes mode 0 (结账),
            // state 3 becomes mode 2 (免费), and state 0 becomes -1, which checks no radio.
            m_nSettleMode = data.state - 1;
            m_staticTotal->setText(money::Format(data.total));
            m_staticBathFee->setText(money::Format(data.bathFee));
            // Shown through the input keeper instead of directly, since the edits can be typed in
            // while the bill is being read.
            typed->Show([this] { UpdateData(false); });
            m_loaded = true;
            m_btnChange->setEnabled(true);
            // A serial that could not be taken is told after the bill is shown and 修改 is on; it
            // does not stop the change.
            if (!data.serialFailure.isEmpty())
                MessageBox(this, data.serialFailure, QStringLiteral("错误"), MB_OK);
        },
        [this](const CAdoError& failure) {
            // m_loaded stays false on this path, so 修改 remains off and Enter has no effect either.
            const QString text = varnik::OpeningFailureText(failure);
            m_notice->Failed(text + QLatin1Char('\n') + QStringLiteral("请稍后重新打开。"));
            MessageBox(this, text, QStringLiteral("错误"), MB_OK);
        });
}

void CDlgGkjzRep::OnOK()
{
    // Enter calls this through DialogKeys even while 修改 is off, hence the test of m_loaded.
    if (!m_loaded || !UpdateData(true))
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
    // Without a time for this step nothing is pressed and the dialog stays open.
    if (!ReadStepTime(this, change.now, Now))
        return;
    oldtags::BillEditResult result;
    const QString caption = QStringLiteral("提示");
    // The content and the text of the change are built before a key exists; the callback then puts
    // the key into the change that is carried out.
    const PressAnswer answer = m_presses.Press(
        &Main(), nullptr, oldtags::ChangeContent(change), oldtags::ChangeThatStands(change), [&](const QString& key) {
            change.key = key;
            result = oldtags::ChangeSettlement(Main(), change);
            return result.press;
        });
    if (!answer.told.isEmpty())
        MessageBox(this, answer.told, caption, MB_OK);
    // Only Pressed goes on to the outcome below, because result is filled by the callback.
    // EarlierStands logs and closes, while ChangedNotTaken logs and keeps the dialog open.
    switch (answer.step) {
    // Nothing was taken: the dialog stays as it is.
    case PressAnswer::Step::EarlierNotKnown:
    case PressAnswer::Step::SameNotTaken: return;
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
    // Other outcomes carry their own text and count as errors; nothing is logged for them.
    default: MessageBox(this, result.message, QStringLiteral("错误"), MB_OK); return;
    }
    // A message beside a successful change is told without holding up the log line or the closing.
    if (!result.message.isEmpty())
        MessageBox(this, result.message, caption, MB_OK);
    // With mode -1 no settlement mode was chosen, so no change of it is logged.
    if (m_nSettleMode >= 0)
        Logged();
    accept();
}

// Called after the change stands, so a log line that cannot be written is told but undoes nothing.
void CDlgGkjzRep::Logged()
{
    QString failure;
    if (!g_mainGlobal.WriteSystemLog(QStringLiteral("修改账单%1的结账方式").arg(m_strBillId), &failure))
        MessageBox(this, CGlobal::LogNotWrittenText(QStringLiteral("结账方式已修改"), failure), QStringLiteral("提示"),
                   MB_OK);
}
