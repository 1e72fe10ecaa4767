/*
 * Merges the bills of two typed tags into one. Confirming reads both fields, turns back an empty
 * one and sends the merge through the press series; the step it answers decides whether the dialog
 * stays open, closes for a merge that already stands, or goes on to the outcome of this press. The
 * tags of a press whose fate is unknown are kept until a later press, so that a merge found
 * standing is logged under its own tags.
 */
#include "DlgHbzd.h"

#include "OldTagBillEdits.h"

#include <common/AppContext.h>

#include <Varnik/Global.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CDlgHbzd::CDlgHbzd(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("134"));
    setWindowTitle(QStringLiteral("合并账单"));
    m_edit1 = platform::NumberedEdit(this, 1036);
    m_edit2 = platform::NumberedEdit(this, 1037);
    // The limit counts GBK bytes, not characters: 50 bytes hold 50 digits but only 25 Chinese
    // characters.
    platform::LimitGbkBytes(m_edit1, 50);
    platform::LimitGbkBytes(m_edit2, 50);
    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("确定"), QStringLiteral("放弃"));
    connect(buttons.ok, &QPushButton::clicked, this, &CDlgHbzd::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { reject(); });
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("合并牌号1"), this), 0, 0);
    grid->addWidget(m_edit1, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("合并牌号2"), this), 1, 0);
    grid->addWidget(m_edit2, 1, 1);
    grid->addLayout(buttons.layout, 2, 0, 1, 2);
    m_edit1->setFocus();
}

void CDlgHbzd::OnOK()
{
    const QString caption = QStringLiteral("提示");
    m_strTag1 = m_edit1->text();
    m_strTag2 = m_edit2->text();
    if (m_strTag1.isEmpty()) {
        MessageBox(this, QStringLiteral("请输入合并牌号1"), caption, MB_OK);
        return;
    }
    if (m_strTag2.isEmpty()) {
        MessageBox(this, QStringLiteral("请输入合并牌号2"), caption, MB_OK);
        return;
    }
    // Filled only inside the lambda below, so it must not be read until the step is known to be
    // Pressed.
    oldtags::BillEditResult result;
    CADODatabase& main = *g_mainGlobal.GetConnection();
    const PressAnswer answer = m_presses.Press(
        &main, nullptr, oldtags::MergeContent(m_strTag1, m_strTag2), oldtags::MergeThatStands(m_strTag1, m_strTag2),
        [&](const QString& key) {
            result = oldtags::MergeTagBills(main, m_strTag1, m_strTag2, key);
            return result.press;
        });
    if (!answer.told.isEmpty())
        MessageBox(this, answer.told, caption, MB_OK);
    switch (answer.step) {
    // Nothing was taken: the dialog stays as it is.
    case PressAnswer::Step::EarlierNotKnown:
    case PressAnswer::Step::SameNotTaken: return;
    // The merge that stands ended one of the bills: it is logged now, and nothing is left to merge here.
    case PressAnswer::Step::EarlierStands:
    case PressAnswer::Step::ChangedNotTaken:
        // The fields may have been retyped since: if 101 and 102 ended unknown and 103 and 104 are
        // typed now, the log must still name 101 and 102.
        Merged(m_strPressedTag1, m_strPressedTag2);
        accept();
        return;
    case PressAnswer::Step::Pressed: break;
    }
    // Cleared first, so that only an unknown fate leaves tags behind for the next press.
    m_strPressedTag1.clear();
    m_strPressedTag2.clear();
    if (answer.fate == PressFate::Unknown) {
        m_strPressedTag1 = m_strTag1;
        m_strPressedTag2 = m_strTag2;
    }
    QString text;
    switch (result.outcome) {
    case oldtags::BillEditOutcome::Done:
        if (!result.message.isEmpty())
            MessageBox(this, result.message, caption, MB_OK);
        Merged(m_strTag1, m_strTag2);
        accept();
        return;
    case oldtags::BillEditOutcome::Tag1NotInUse:
    case oldtags::BillEditOutcome::Tag2NotInUse: text = QStringLiteral("该牌号还没有启用"); break;
    case oldtags::BillEditOutcome::SameBill: text = QStringLiteral("两张牌号已在同一张帐单上"); break;
    case oldtags::BillEditOutcome::Bill1Settled: text = QStringLiteral("第一张账单已经结帐"); break;
    case oldtags::BillEditOutcome::Bill2Settled: text = QStringLiteral("第二张账单已经结帐"); break;
    // Returns here because no text was chosen; the message comes with the result instead. Like the
    // refusals above, it leaves the dialog open with the tags still typed.
    default: MessageBox(this, result.message, QStringLiteral("错误"), MB_OK); return;
    }
    MessageBox(this, text, caption, MB_OK);
}

// Runs once the merge stands, so a failed log write is only told and undoes nothing; the callers
// close the dialog either way.
void CDlgHbzd::Merged(const QString& tag1, const QString& tag2)
{
    QString failure;
    if (!g_mainGlobal.WriteSystemLog(QStringLiteral("合并牌号%1,%2").arg(tag1, tag2), &failure))
        MessageBox(this, CGlobal::LogNotWrittenText(QStringLiteral("牌号已合并"), failure), QStringLiteral("提示"),
                   MB_OK);
}
