/*
 * Does the update inside a modal dialog: the constructor queues OnInitDialog, which copies, stores
 * the report and closes.
 */
#include "FetchelDlg.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>

CFetchelDlg::CFetchelDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("正在更新程序"));
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("1"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("2"));
    auto* buttons = new QHBoxLayout(this);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(240, 80);
    // The copy starts once the dialog's event loop runs.
    QTimer::singleShot(0, this, &CFetchelDlg::OnInitDialog);
}

void CFetchelDlg::OnInitDialog()
{
    // Runs on the event loop's own thread, so no button click is handled until it returns.
    m_report = fetchel::UpdateProgramFiles(m_strServerPath, m_strAppDir, fetchel::ProgramFiles(), m_limits);
    // Also reached after failures; callers judge by m_report, not the dialog's result.
    accept();
}
