/*
 * Exchanges one hand tag for another on an open bill. OnOK checks that both tags are typed, then
 * runs oldtags::SwapTag inside m_presses.Press, which supplies the key of the press. The answer's
 * step is handled first, because the swap's own result counts just when this press was carried
 * out.
 */
#include "DlgGenghuansp.h"

#include "OldTagBillEdits.h"

#include <common/AppContext.h>

#include <Varnik/Global.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CDlgGenghuansp::CDlgGenghuansp(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("133"));
    setWindowTitle(QStringLiteral("更换手牌"));
    m_editOld = platform::NumberedEdit(this, 1034);
    m_editNew = platform::NumberedEdit(this, 1035);
    platform::LimitGbkBytes(m_editOld, 50);
    platform::LimitGbkBytes(m_editNew, 50);
    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("确定"), QStringLiteral("放弃"));
    connect(buttons.ok, &QPushButton::clicked, this, &CDlgGenghuansp::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { reject(); });
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("更换前手牌"), this), 0, 0);
    grid->addWidget(m_editOld, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("更换后手牌"), this), 1, 0);
    grid->addWidget(m_editNew, 1, 1);
    grid->addLayout(buttons.layout, 2, 0, 1, 2);
    m_editOld->setFocus();
}

void CDlgGenghuansp::OnOK()
{
    const QString caption = QStringLiteral("提示");
    // Both members are refreshed before the checks, so they hold the typed texts even when the
    // press is refused.
    m_strOldTag = m_editOld->text();
    m_strNewTag = m_editNew->text();
    if (m_strOldTag.isEmpty()) {
        MessageBox(this, QStringLiteral("请输入更换前手牌"), caption, MB_OK);
        return;
    }
    if (m_strNewTag.isEmpty()) {
        MessageBox(this, QStringLiteral("请输入更换后手牌"), caption, MB_OK);
        return;
    }
    // Filled inside the callback below, so it has a meaning only after Step::Pressed.
    oldtags::BillEditResult result;
    CADODatabase& main = *g_mainGlobal.GetConnection();
    const PressAnswer answer = m_presses.Press(
        &main, nullptr, oldtags::SwapContent(m_strOldTag, m_strNewTag), oldtags::SwapThatStands(m_strOldTag, m_strNewTag),
        [&](const QString& key) {
            result = oldtags::SwapTag(main, m_strOldTag, m_strNewTag, key);
            return result.press;
        });
    // The text of the press series is told before the step is acted on, since some steps close the
    // dialog.
    if (!answer.told.isEmpty())
        MessageBox(this, answer.told, caption, MB_OK);
    switch (answer.step) {
    // Nothing was taken: the dialog stays as it is.
    case PressAnswer::Step::EarlierNotKnown:
    case PressAnswer::Step::SameNotTaken: return;
    // The swap that stands freed the old tag: nothing is left to swap here.
    case PressAnswer::Step::EarlierStands:
    case PressAnswer::Step::ChangedNotTaken: accept(); return;
    case PressAnswer::Step::Pressed: break;
    }
    QString text;
    switch (result.outcome) {
    case oldtags::BillEditOutcome::Done:
        // A message may come with a successful swap; it is told and the dialog still closes.
        if (!result.message.isEmpty())
            MessageBox(this, result.message, caption, MB_OK);
        accept();
        return;
    case oldtags::BillEditOutcome::OldTagNotInUse: text = QStringLiteral("该手牌还没有启用"); break;
    case oldtags::BillEditOutcome::NewTagNotFree: text = QStringLiteral("该手牌不可用"); break;
    case oldtags::BillEditOutcome::SwapSettled: text = QStringLiteral("账单已经结帐，不能更换手牌。"); break;
    case oldtags::BillEditOutcome::CheaperTag: text = QStringLiteral("第二种手牌单价低于第一种手牌，不能更换。"); break;
    // Outcomes without a fixed text here bring their own message and are shown as errors; the
    // dialog stays open.
    default: MessageBox(this, result.message, QStringLiteral("错误"), MB_OK); return;
    }
    // Reached by the four refusals above; the dialog stays open so that the tags can be corrected.
    MessageBox(this, text, caption, MB_OK);
}
