/*
 * Edits the start, the end and the left flag of one usage record. Until the record is read, both
 * pickers show the workstation's clock; the first show starts the read for m_nKey, and its result
 * replaces those times and enables the save button. The button and Enter both lead to OnOK, which
 * gathers the controls into a TimingInput and runs SetTiming through m_presses. The time rules are
 * checked by SetTiming, and this dialog turns its refusals into messages.
 */
#include "DlgCfjsset.h"

#include "BillEditContext.h"
#include "BillEdits.h"

#include <common/AppContext.h>

#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/Clock.h>
#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/OpeningReadControls.h>

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace {

// Seconds are part of the display format, so they can be seen and edited. The object name carries
// the control number.
QDateTimeEdit* Picker(QWidget* parent, int id)
{
    auto* picker = new QDateTimeEdit(parent);
    picker->setObjectName(QString::number(id));
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return picker;
}

} // namespace

// The end is copied from the start, which relies on m_dtStart being declared before m_dtEnd:
// members are initialised in declaration order, and swapping the two would copy a time not yet
// set. One clock reading also keeps both equal.
CDlgCfjsset::CDlgCfjsset(QWidget* parent)
    : QDialog(parent)
    , m_dtStart(platform::WorkstationNow())
    , m_dtEnd(m_dtStart)
{
    setObjectName(QStringLiteral("255"));
    setWindowTitle(QStringLiteral("计时设置"));
    m_pickStart = Picker(this, 1125);
    m_pickEnd = Picker(this, 1126);
    m_checkLeft = platform::NumberedCheck(this, 1237, QStringLiteral("结束"));
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("开始时间"), this), 0, 0);
    fields->addWidget(m_pickStart, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("结束时间"), this), 1, 0);
    fields->addWidget(m_pickEnd, 1, 1);
    fields->addWidget(m_checkLeft, 2, 1);
    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("保存"), QStringLiteral("放弃"));
    m_btnSave = buttons.ok;
    connect(buttons.ok, &QPushButton::clicked, this, &CDlgCfjsset::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
    new platform::DialogKeys(this, [this] { OnOK(); }, {});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons.layout);
    resize(320, 150);
    UpdateData(false);
}

void CDlgCfjsset::UpdateData(bool save)
{
    if (save) {
        m_dtStart = m_pickStart->dateTime();
        m_dtEnd = m_pickEnd->dateTime();
        m_bLeft = m_checkLeft->isChecked() ? 1 : 0;
        return;
    }
    // QDateTimeEdit ignores an invalid time: the picker keeps what it showed, and the next
    // UpdateData(true) takes that value into the member.
    m_pickStart->setDateTime(m_dtStart);
    m_pickEnd->setDateTime(m_dtEnd);
    m_checkLeft->setChecked(m_bLeft != 0);
}

void CDlgCfjsset::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

void CDlgCfjsset::OnInitDialog()
{
    if (m_initialised)
        return;
    // Set before the read starts, so showing the window again does not load the record twice.
    m_initialised = true;
    UpdateData(false);
    // 保存 sets the record read: it waits for it.
    m_btnSave->setEnabled(false);
    // What is typed or chosen meanwhile stays.
    const std::shared_ptr<platform::InputDuringRead> typed = platform::KeepInputDuringRead(this);
    varnik::ReadOnOpening<std::optional<UsageRecordRow>>(
        this, &g_mainGlobal,
        [key = m_nKey](CADODatabase& db) -> std::optional<UsageRecordRow> {
            UsageRecordRow row;
            if (!billedits::ReadRecord(db, key, row))
                return std::nullopt;
            return row;
        },
        [this, typed](std::optional<UsageRecordRow> row) {
            if (row) {
                typed->Show([&] {
                    m_dtStart = row->start;
                    m_dtEnd = row->end;
                    m_bLeft = row->left ? 1 : 0;
                    UpdateData(false);
                });
                // Locks the flag of a record that has left, while both pickers stay enabled. A
                // disabled box still reports its tick, so UpdateData(true) goes on passing left as
                // true for it.
                m_checkLeft->setEnabled(!row->left);
            }
            m_btnSave->setEnabled(true);
        },
        [this](const QString& failure) { MessageBox(this, failure, ReadFailureCaption(), MB_OK); });
}

void CDlgCfjsset::OnOK()
{
    // Enter gets here without the button. Without this check it could save the clock times shown
    // before the read over the times of the record.
    if (!m_btnSave->isEnabled())
        return;
    UpdateData(true);
    TimingInput input;
    input.key = m_nKey;
    input.start = m_dtStart;
    input.end = m_dtEnd;
    input.left = m_bLeft != 0;
    input.account = billedits::CurrentAccount();
    if (!ReadStepTime(this, input.now, billedits::ServerNow))
        return;
    BillEditResult result;
    PostingThatStands stands{QStringLiteral("计时设置"), QStringLiteral("保存"), 0.0, QString()};
    stands.what = QStringLiteral("计时设置");
    const PressAnswer answer = m_presses.Press(
        &billedits::MainDatabase(), nullptr, billedits::TimingContent(input), stands, [&](const QString& key) {
            // TimingContent was built before this key was set; SetTiming gets the same input with
            // the key added.
            input.pressKey = key;
            result = billedits::SetTiming(billedits::MainDatabase(), input);
            return result.press;
        });
    if (!billedits::PressAnswered(this, answer))
        return;
    // The refusals return without closing, so the operator can correct the times and save again.
    // Outcomes not listed count as finished and close with IDOK.
    switch (result.outcome) {
    case BillEditOutcome::EndBeforeStart:
        MessageBox(this, QStringLiteral("结束时间不能早于开始时间"), QStringLiteral("提示"), MB_OK);
        return;
    case BillEditOutcome::StartInFuture:
        MessageBox(this, QStringLiteral("开始时间不能晚于当前时间"), QStringLiteral("提示"), MB_OK);
        return;
    case BillEditOutcome::Failed:
        MessageBox(this, result.message, QStringLiteral("错误"), MB_OK);
        return;
    default:
        done(IDOK);
        return;
    }
}
