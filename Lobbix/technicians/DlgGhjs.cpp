/*
 * Asks for two technician numbers and posts the handover from one to the other. OnOK reads the
 * fields, then sends the change through m_presses, whose answer decides whether the dialog closes,
 * stays open or goes on to the outcome of the change. The result is shared between OnOK and the
 * posting callback, and is looked at only once the answer says the press was made.
 */
#include "DlgGhjs.h"

#include <technicians/TechnicianQueue.h>

#include <consumption/FrontDeskContext.h>

#include <common/ColumnSizes.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>

#include <QGridLayout>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CDlgGhjs::CDlgGhjs(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("242"));
    setWindowTitle(QStringLiteral("更换技师"));
    m_editCurrent = platform::NumberedEdit(this, 1213);
    m_editNew = platform::NumberedEdit(this, 1214);
    platform::LimitGbkBytes(m_editCurrent, columnsize::kTechnicianNumber);
    platform::LimitGbkBytes(m_editNew, columnsize::kTechnicianNumber);
    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("确定"), QStringLiteral("放弃"));
    connect(buttons.ok, &QPushButton::clicked, this, &CDlgGhjs::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Leads to the same OnOK as the button, so both ways of confirming go through one press
    // series.
    new platform::DialogKeys(this, [this] { OnOK(); }, nullptr);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("当前技师"), this), 0, 0);
    grid->addWidget(m_editCurrent, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("更换技师"), this), 1, 0);
    grid->addWidget(m_editNew, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons.layout);
    setMinimumWidth(260);
}

// Nothing in this class calls it with false, so a caller that presets the numbers has to do that
// itself for them to appear.
void CDlgGhjs::UpdateData(bool save)
{
    if (save) {
        m_strCurrentNo = m_editCurrent->text();
        m_strNewNo = m_editNew->text();
        return;
    }
    m_editCurrent->setText(m_strCurrentNo);
    m_editNew->setText(m_strNewNo);
}

void CDlgGhjs::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Set on every show, so typing starts at the current technician's number.
    m_editCurrent->setFocus();
}

void CDlgGhjs::OnOK()
{
    UpdateData(true);
    // Must follow UpdateData(true), since it works on the numbers just read; the same value goes
    // to both the press and the change.
    const PostingThatStands stands = technicians::ChangeThatStands(m_strCurrentNo, m_strNewNo);
    TechnicianResult result;
    const PressAnswer answer =
        m_presses.Press(&frontdesk::MainDb(), nullptr, technicians::ChangeContent(m_strCurrentNo, m_strNewNo), stands,
                        [&](const QString& key) {
                            result = technicians::ChangeTechnician(frontdesk::MainDb(), m_strCurrentNo, m_strNewNo,
                                                                   key, stands);
                            return result.press;
                        });
    // Shown before the step is acted on, because some steps close the dialog.
    if (!answer.told.isEmpty())
        MessageBox(this, answer.told, frontdesk::kPrompt, MB_OK);
    switch (answer.step) {
    // An earlier press already counts, so the dialog closes as OK without looking at `result`, as
    // after a fresh success.
    case PressAnswer::Step::EarlierStands: accept(); return;
    case PressAnswer::Step::ChangedNotTaken:
    case PressAnswer::Step::SameNotTaken:
    case PressAnswer::Step::EarlierNotKnown: return;
    case PressAnswer::Step::Pressed: break;
    }
    if (result.outcome != TechnicianOutcome::Done) {
        MessageBox(this, technicians::OutcomeText(result), frontdesk::kPrompt, MB_OK);
        // AlreadyPosted is told to the user but still closes with OK; other refusals leave the
        // numbers in place to be corrected.
        if (result.outcome == TechnicianOutcome::AlreadyPosted)
            accept();
        return;
    }
    accept();
}
