/*
 * Asks for two numbers and copies the consumption of the first onto the second with
 * CopyConsumption, run inside a press of m_presses. The caller may preset m_strSource and
 * m_strTarget, which the first show puts into the edits. OnCopy reads them back, refuses unusable
 * pairs before any posting, then judges the press and after it the copy. The dialog closes as
 * accepted when the copy stands, whether made now or earlier, and otherwise stays open with the
 * numbers as typed.
 */
#include "DlgXfCopy.h"

#include <consumption/FrontDeskContext.h>
#include <consumption/OtherConsumption.h>

#include <common/AppContext.h>
#include <common/ColumnSizes.h>
#include <common/ControlLibrary.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>

#include <QGridLayout>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CDlgXfCopy::CDlgXfCopy(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("320"));
    setWindowTitle(QStringLiteral("消费复制"));
    m_editSource = platform::NumberedEdit(this, 1398);
    m_editTarget = platform::NumberedEdit(this, 1399);
    platform::LimitGbkBytes(m_editSource, columnsize::kNumberName);
    platform::LimitGbkBytes(m_editTarget, columnsize::kNumberName);
    auto* ok = new CCoolButton(this, 1, QStringLiteral("确定"));
    auto* cancel = new CCoolButton(this, 2, QStringLiteral("放弃"));
    connect(ok, &QPushButton::clicked, this, &CDlgXfCopy::OnCopy);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The key handler runs the same OnCopy as the button, so both ways pass the same checks.
    new platform::DialogKeys(this, [this] { OnCopy(); }, nullptr);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("原 编 号"), this), 0, 0);
    grid->addWidget(m_editSource, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("目标编号"), this), 1, 0);
    grid->addWidget(m_editTarget, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    setMinimumWidth(260);
}

void CDlgXfCopy::UpdateData(bool save)
{
    if (save) {
        m_strSource = m_editSource->text();
        m_strTarget = m_editTarget->text();
        return;
    }
    m_editSource->setText(m_strSource);
    m_editTarget->setText(m_strTarget);
}

void CDlgXfCopy::OnInitDialog()
{
    // Set here and not in showEvent, so a direct call before showing also counts. Later shows then
    // leave typed numbers alone instead of overwriting them from the members.
    m_shown = true;
    UpdateData(false);
    m_editTarget->setFocus();
}

void CDlgXfCopy::showEvent(QShowEvent* event)
{
    if (!m_shown)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CDlgXfCopy::OnCopy()
{
    UpdateData(true);
    // The first matching test decides the message. The empty tests stand before the comparison, so
    // two empty fields ask for the source number and are not reported as equal.
    const QString refusal = m_strSource.isEmpty()          ? QStringLiteral("请输入源编号")
                            : m_strTarget.isEmpty()        ? QStringLiteral("请输入目标编号")
                            : m_strSource == m_strTarget   ? QStringLiteral("源目标与目标编号不能相同")
                                                           : QString();
    if (!refusal.isEmpty()) {
        MessageBox(this, refusal, frontdesk::kPrompt, MB_OK);
        return;
    }
    QDateTime now;
    if (!ReadStepTime(this, now, frontdesk::ServerNow))
        return;
    // Built once and handed to both the press and CopyConsumption, so the two work from the same
    // description of the posting.
    const PostingThatStands stands = consumption::CopyThatStands(m_strSource, m_strTarget);
    CopyResult result;
    // The callback is the one place that fills result, so the switch on answer.step must come
    // before the one on result.outcome. Only Pressed goes on to the second switch.
    const PressAnswer answer =
        m_presses.Press(&frontdesk::MainDb(), nullptr, consumption::CopyContent(m_strSource, m_strTarget), stands,
                        [&](const QString& key) {
                            result = consumption::CopyConsumption(frontdesk::MainDb(), m_strSource, m_strTarget,
                                                                  frontdesk::Context(now), key, stands);
                            return result.press;
                        });
    if (!answer.told.isEmpty())
        MessageBox(this, answer.told, frontdesk::kPrompt, MB_OK);
    switch (answer.step) {
    case PressAnswer::Step::Pressed: break;
    // An earlier press already made this copy, so the dialog closes as it does after a new one and
    // the caller sees the same accepted result.
    case PressAnswer::Step::EarlierStands: accept(); return;
    case PressAnswer::Step::ChangedNotTaken:
    case PressAnswer::Step::SameNotTaken:
    case PressAnswer::Step::EarlierNotKnown: return;
    }
    switch (result.outcome) {
    case CopyOutcome::Copied:
        accept();
        return;
    // Counts as success after its message is shown: the lines are already on the target, and
    // staying open would invite another copy.
    case CopyOutcome::AlreadyPosted:
        MessageBox(this, result.message, frontdesk::kPrompt, MB_OK);
        accept();
        return;
    case CopyOutcome::SourceUnusable:
        MessageBox(this, QStringLiteral("复制源编号不能使用"), frontdesk::kPrompt, MB_OK);
        return;
    case CopyOutcome::TargetUnusable:
        MessageBox(this, QStringLiteral("复制目标编号不能使用"), frontdesk::kPrompt, MB_OK);
        return;
    case CopyOutcome::Failed:
        MessageBox(this, result.message, frontdesk::kPrompt, MB_OK);
        return;
    }
}
