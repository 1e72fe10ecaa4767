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
    const oldtags::BillEditResult result = oldtags::MergeTagBills(*g_mainGlobal.GetConnection(), m_strTag1, m_strTag2);
    QString text;
    switch (result.outcome) {
    case oldtags::BillEditOutcome::Done: {
        QString failure;
        if (!g_mainGlobal.WriteSystemLog(QStringLiteral("合并牌号%1,%2").arg(m_strTag1, m_strTag2), &failure))
            MessageBox(this, CGlobal::LogNotWrittenText(QStringLiteral("牌号已合并"), failure), caption, MB_OK);
        accept();
        return;
    }
    case oldtags::BillEditOutcome::Tag1NotInUse:
    case oldtags::BillEditOutcome::Tag2NotInUse: text = QStringLiteral("该牌号还没有启用"); break;
    case oldtags::BillEditOutcome::SameBill: text = QStringLiteral("两张牌号已在同一张帐单上"); break;
    case oldtags::BillEditOutcome::Bill1Settled: text = QStringLiteral("第一张账单已经结帐"); break;
    case oldtags::BillEditOutcome::Bill2Settled: text = QStringLiteral("第二张账单已经结帐"); break;
    default: MessageBox(this, result.message, QStringLiteral("错误"), MB_OK); return;
    }
    MessageBox(this, text, caption, MB_OK);
}
