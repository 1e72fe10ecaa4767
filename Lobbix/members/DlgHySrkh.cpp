/*
 * Lets a card number be typed and hands it back through m_strCardNo. The value travels both ways
 * through UpdateData: showing the dialog copies the field into the edit, and OnOK copies the edit
 * back before accepting. The caller may therefore preset m_strCardNo, and reads it after IDOK.
 */
#include "DlgHySrkh.h"

#include <common/ColumnSizes.h>

#include <platform/DialogControls.h>
#include <platform/EditInput.h>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CDlgHySrkh::CDlgHySrkh(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("312"));
    setWindowTitle(QStringLiteral("输入卡号"));

    m_editCardNo = platform::NumberedEdit(this, 1102);
    // The limit counts GBK bytes, not characters: a digit takes one byte and a Chinese character
    // two, so the typed number fits its column.
    platform::LimitGbkBytes(m_editCardNo, columnsize::kMemberNumber);

    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("确认"), QStringLiteral("放弃"));
    connect(buttons.ok, &QPushButton::clicked, this, &CDlgHySrkh::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &CDlgHySrkh::OnCancel);
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("会员卡号"), this), 0, 0);
    fields->addWidget(m_editCardNo, 0, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons.layout);
    resize(240, 90);
}

// Follows the MFC direction: true reads the edit into the field, false writes the field to the
// edit. Nothing is checked, so it returns true both ways.
bool CDlgHySrkh::UpdateData(bool save)
{
    if (save)
        m_strCardNo = m_editCardNo->text();
    else
        m_editCardNo->setText(m_strCardNo);
    return true;
}

void CDlgHySrkh::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Runs at each show, so text left from a cancelled entry is replaced by m_strCardNo.
    UpdateData(false);
    m_editCardNo->setFocus();
}

void CDlgHySrkh::OnOK()
{
    // Must come before accept(), since the caller reads m_strCardNo once the dialog has ended.
    UpdateData(true);
    accept();
}

void CDlgHySrkh::OnCancel()
{
    reject();
}
