/*
 * Builds a dialog with a version label above a button row; button 1 accepts the dialog, and the
 * label, as the dialog's child, is deleted with it.
 */
#include "AboutDlg.h"

#include <platform/DialogControls.h>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("100"));
    setWindowTitle(QStringLiteral("关于管理系统"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Vq5系统5.00 版"), this));
    const platform::ButtonRow buttons = platform::MakeButtonRow(this, {{1, QStringLiteral("确定")}});
    connect(buttons.Button(1), &QPushButton::clicked, this, &QDialog::accept);
    layout->addLayout(buttons.layout);
    setMinimumWidth(240);
}
