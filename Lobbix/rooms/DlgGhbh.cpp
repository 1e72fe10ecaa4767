/*
 * Collects two numbers and a re-charge choice, then posts the move of an open bill from one to the
 * other. The caller fills the members before showing the dialog, the first show copies them into
 * the controls, and the change button copies them back and posts through the press series. The
 * posting itself lies in changenumber::Change; the code here turns its outcome into a message and
 * decides whether the dialog closes. A refusal leaves the typed numbers in place for another try.
 */
#include "DlgGhbh.h"

#include <rooms/ChangeNumberPosting.h>

#include <common/AppContext.h>
#include <common/Codes.h>
#include <common/ColumnSizes.h>
#include <common/LobbixApp.h>

#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>

#include <platform/Clock.h>
#include <platform/DialogControls.h>
#include <platform/MessageBox.h>

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CDlgGhbh::CDlgGhbh(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("195"));
    setWindowTitle(QStringLiteral("更换编号"));
    m_labelCurrent = new QLabel(QStringLiteral("当前编号"), this);
    m_labelCurrent->setObjectName(QStringLiteral("1288"));
    m_labelNew = new QLabel(QStringLiteral("更换编号"), this);
    m_labelNew->setObjectName(QStringLiteral("1289"));
    m_editCurrent = platform::NumberedEdit(this, 1128);
    m_editNew = platform::NumberedEdit(this, 1129);
    platform::LimitGbkBytes(m_editCurrent, columnsize::kNumberName);
    platform::LimitGbkBytes(m_editNew, columnsize::kNumberName);
    m_checkRecharge = platform::NumberedCheck(this, 1294, QStringLiteral("重新计费"));

    auto* fields = new QGridLayout;
    fields->addWidget(m_labelCurrent, 0, 0);
    fields->addWidget(m_editCurrent, 0, 1);
    fields->addWidget(m_labelNew, 1, 0);
    fields->addWidget(m_editNew, 1, 1);
    fields->addWidget(m_checkRecharge, 2, 1);
    const platform::ButtonRow buttons =
        platform::MakeButtonRow(this, {{1011, QStringLiteral("更换")}, {1012, QStringLiteral("放弃")}});
    connect(buttons.Button(1011), &QPushButton::clicked, this, &CDlgGhbh::OnChange);
    connect(buttons.Button(1012), &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons.layout);
    resize(300, 150);
    UpdateData(false);
    // Enter is led to the empty OnOK, so finishing a number with Enter does not move the bill;
    // that takes a press of the change button.
    new platform::DialogKeys(this, [this] { OnOK(); }, nullptr);
}

void CDlgGhbh::UpdateData(bool save)
{
    if (save) {
        m_strCurrent = m_editCurrent->text();
        m_strNew = m_editNew->text();
        m_bRecharge = m_checkRecharge->isChecked() ? 1 : 0;
        return;
    }
    m_editCurrent->setText(m_strCurrent);
    m_editNew->setText(m_strNew);
    m_checkRecharge->setChecked(m_bRecharge != 0);
}

void CDlgGhbh::showEvent(QShowEvent* event)
{
    // A dialog can be shown more than once, while the set-up may run just once: a second run would
    // put the members back over whatever was typed since.
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

void CDlgGhbh::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    // The constructor has already filled the controls, but the caller sets m_strCurrent after
    // constructing, so the members are copied out again here.
    UpdateData(false);
    if (Is(CurrentVenueKind(), lobbix::VenueKind::GuestRooms)) {
        m_labelCurrent->setText(QStringLiteral("当前房号"));
        m_labelNew->setText(QStringLiteral("更换房号"));
        m_checkRecharge->hide();
    }
    m_editCurrent->setFocus();
}

void CDlgGhbh::OnOK()
{
}

void CDlgGhbh::OnChange()
{
    UpdateData(true);
    QDateTime now;
    // The time is read before anything is posted; without it the press ends here and the dialog
    // stays open with its input.
    if (!ReadStepTime(this, now, MemberServerTime))
        return;

    ChangeNumberInput input;
    input.current = m_strCurrent;
    input.target = m_strNew;
    input.venueKind = CurrentVenueKind();
    // A room keeps its price: never re-charged, whatever the box holds.
    input.recharge = m_bRecharge != 0 && !Is(input.venueKind, lobbix::VenueKind::GuestRooms);
    input.account = g_mainGlobal.m_nzhindex;
    input.now = now;
    ChangeNumberResult result;
    CADODatabase& main = *g_mainGlobal.GetConnection();
    // The content and the description of the standing change are both built from the input before
    // the key is put into it. The callback fills in the key, runs the change and keeps its full
    // result, while the series itself gets just the press part. If the callback does not run,
    // result holds nothing to report, which is why the answer's step is examined before the
    // outcome is.
    const PressAnswer answer =
        m_presses.Press(&main, nullptr, changenumber::ChangeContent(input), changenumber::ChangeThatStands(input),
                        [&](const QString& key) {
                            input.key = key;
                            result = changenumber::Change(main, input);
                            return result.press;
                        });
    if (!answer.told.isEmpty())
        MessageBox(this, answer.told, QStringLiteral("提示"), MB_OK);
    switch (answer.step) {
    // Nothing was taken: the dialog stays as it is.
    case PressAnswer::Step::EarlierNotKnown:
    case PressAnswer::Step::SameNotTaken: return;
    // The change that stands moved the bill: the numbers typed here no longer hold.
    case PressAnswer::Step::EarlierStands:
    case PressAnswer::Step::ChangedNotTaken: done(IDOK); return;
    case PressAnswer::Step::Pressed: break;
    }
    QString text;
    switch (result.outcome) {
    case ChangeNumberOutcome::Changed:
        // A change that went through can still carry a message; it is shown before the dialog
        // closes, and closing with IDOK does not depend on it.
        if (!result.message.isEmpty())
            MessageBox(this, result.message, QStringLiteral("提示"), MB_OK);
        done(IDOK);
        return;
    case ChangeNumberOutcome::CurrentEmpty: text = QStringLiteral("请填写当前编号"); break;
    case ChangeNumberOutcome::TargetEmpty: text = QStringLiteral("请填写更换编号"); break;
    case ChangeNumberOutcome::CurrentNotInUse: text = QStringLiteral("当前编号没有使用"); break;
    case ChangeNumberOutcome::TargetNotUsable: text = QStringLiteral("更换编号不能使用"); break;
    // Failed has no fixed wording here: its text is the one Change put into the result. Like the
    // refusals above, it falls through to the message box below and the dialog stays open.
    case ChangeNumberOutcome::Failed: text = result.message; break;
    }
    MessageBox(this, text, QStringLiteral("提示"), MB_OK);
}
