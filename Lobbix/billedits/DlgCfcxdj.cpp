/*
 * Takes a number and a timing mode and restarts that number's timing through
 * billedits::ReRegister. OnOK carries the whole path: it checks the number, gathers the input,
 * reads the time, runs the edit inside a press and maps the outcome to a message. Only a finished
 * edit closes the dialog with IDOK; after a refusal or an error the entries stay for another try.
 */
#include "DlgCfcxdj.h"

#include "BillEditContext.h"
#include "BillEdits.h"
#include "TimingModeCombo.h"

#include <common/ColumnSizes.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CDlgCfcxdj::CDlgCfcxdj(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("254"));
    setWindowTitle(QStringLiteral("重新登记"));
    m_editNumber = platform::NumberedEdit(this, 1144);
    platform::LimitGbkBytes(m_editNumber, columnsize::kNumberName);
    m_comboMode = billedits::TimingModeCombo(this, 1151);
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("编号"), this), 0, 0);
    fields->addWidget(m_editNumber, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("类型"), this), 1, 0);
    fields->addWidget(m_comboMode, 1, 1);
    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("确认"), QStringLiteral("放弃"));
    connect(buttons.ok, &QPushButton::clicked, this, &CDlgCfcxdj::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
    new platform::DialogKeys(this, [this] { OnOK(); }, {});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons.layout);
    resize(280, 130);
    UpdateData(false);
}

void CDlgCfcxdj::UpdateData(bool save)
{
    if (save)
        m_strNumber = m_editNumber->text();
    else
        m_editNumber->setText(m_strNumber);
}

void CDlgCfcxdj::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can be shown more than once; the flag keeps a later show from resetting the chosen
    // mode.
    if (!m_initialised)
        OnInitDialog();
}

void CDlgCfcxdj::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    m_comboMode->setCurrentIndex(0);
    m_editNumber->setFocus();
}

void CDlgCfcxdj::OnOK()
{
    UpdateData(true);
    if (m_strNumber.isEmpty()) {
        MessageBox(this, QStringLiteral("请填写当前编号"), QStringLiteral("提示"), MB_OK);
        return;
    }
    ReRegisterInput input;
    input.number = m_strNumber;
    input.timingMode = billedits::SelectedTimingMode(m_comboMode);
    input.venueKind = billedits::CurrentVenueKind();
    input.account = billedits::CurrentAccount();
    // The time becomes both the end of the old record and the start of its copy, so without one
    // nothing is attempted.
    if (!ReadStepTime(this, input.now, billedits::ServerNow))
        return;
    BillEditResult result;
    PostingThatStands stands{QStringLiteral("重新登记"), QStringLiteral("办理"), 0.0, QString()};
    stands.what = QStringLiteral("%1的重新登记").arg(input.number);
    // The press key is made from ReRegisterContent and recorded in the edit's transaction, so
    // pressing again after a lost answer can find the edit already made instead of restarting the
    // timing twice. The lambda fills result, which the switch reads only after PressAnswered.
    const PressAnswer answer = m_presses.Press(
        &billedits::MainDatabase(), nullptr, billedits::ReRegisterContent(input), stands, [&](const QString& key) {
            input.pressKey = key;
            result = billedits::ReRegister(billedits::MainDatabase(), input);
            return result.press;
        });
    if (!billedits::PressAnswered(this, answer))
        return;
    switch (result.outcome) {
    case BillEditOutcome::Done:
        done(IDOK);
        return;
    case BillEditOutcome::Failed:
        MessageBox(this, result.message, QStringLiteral("错误"), MB_OK);
        return;
    case BillEditOutcome::EmptyNumber:
        MessageBox(this, QStringLiteral("请填写当前编号"), QStringLiteral("提示"), MB_OK);
        return;
    // The remaining refusals, such as NotOccupied and NoRecordInUse, share one text.
    default:
        MessageBox(this, QStringLiteral("当前编号没有使用"), QStringLiteral("提示"), MB_OK);
        return;
    }
}
