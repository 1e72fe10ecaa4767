/*
 * Asks for a repair reason in a dialog and hands it back in a public member. The edit trims itself
 * whenever its text changes, so confirming just copies the text out and accepts; cancelling leaves
 * the member untouched.
 */
#include "DlgFtglWxyy.h"

#include <common/ColumnSizes.h>

#include <platform/DialogControls.h>
#include <platform/Gbk.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kReasonBytes = columnsize::kNumberDescription;
}

CDlgFtglWxyy::CDlgFtglWxyy(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("299"));
    setWindowTitle(QStringLiteral("维修原因"));
    m_editReason = new QPlainTextEdit(this);
    m_editReason->setObjectName(QStringLiteral("1368"));
    // The reason is stored in a column of 1000 GBK bytes: typing stops there.
    connect(m_editReason, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_editReason->toPlainText();
        const QString cut = platform::CutGbk(text, kReasonBytes);
        // Setting the text raises textChanged again; the comparison ends that second pass, since
        // the text already fits. setPlainText also puts the cursor back at the start, so it is
        // moved to the end for typing to go on.
        if (cut != text) {
            m_editReason->setPlainText(cut);
            m_editReason->moveCursor(QTextCursor::End);
        }
    });
    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("确定"), QStringLiteral("放弃"));
    connect(buttons.ok, &QPushButton::clicked, this, &CDlgFtglWxyy::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_editReason);
    layout->addLayout(buttons.layout);
    resize(320, 200);
    m_editReason->setFocus();
}

void CDlgFtglWxyy::OnOK()
{
    m_strReason = m_editReason->toPlainText();
    accept();
}
