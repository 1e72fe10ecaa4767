/*
 * Shows an editor for one message and leaves the accepted text in m_strText. OK copies the editor
 * into that member before testing it and closes only when there is text, while the cancel button
 * closes without touching the member.
 */
#include <customers/DlgSendMsg.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

CDlgSendMsg::CDlgSendMsg(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("165"));
    setWindowTitle(QStringLiteral("发送内容"));
    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(QStringLiteral("1070"));
    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("确定"), QStringLiteral("放弃"));
    connect(buttons.ok, &QPushButton::clicked, this, &CDlgSendMsg::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("注：不要超过120个字符"), this));
    layout->addWidget(m_edit, 1);
    layout->addLayout(buttons.layout);
    resize(300, 220);
    m_edit->setFocus();
}

// Copies one way per call: true takes the editor into m_strText, false puts m_strText into the
// editor.
void CDlgSendMsg::UpdateData(bool save)
{
    if (save)
        m_strText = m_edit->toPlainText();
    else
        m_edit->setPlainText(m_strText);
}

void CDlgSendMsg::OnOK()
{
    UpdateData(true);
    if (m_strText.isEmpty()) {
        MessageBox(this, QStringLiteral("请输入发送的内容"), QStringLiteral("提示"), MB_OK);
        return;
    }
    accept();
}
