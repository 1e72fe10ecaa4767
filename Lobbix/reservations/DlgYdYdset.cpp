/*
 * Builds the settings dialog in code and carries two values, view and slot length, between the
 * caller and the controls. OpenDlgYdYdset copies call.values into the members and runs the dialog;
 * the first show fills the controls from them through OnInitDialog. OnOK reads the controls back
 * through UpdateData and closes only when that succeeds. The opener then returns the members in
 * call.values, which stay as they were after any other result.
 */
#include "DlgYdYdset.h"

#include <common/FrameDialogs.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

CDlgYdYdset::CDlgYdYdset(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("313"));
    setWindowTitle(QStringLiteral("预订设置"));

    auto* viewBox = new QGroupBox(QStringLiteral("预订方式"), this);
    auto* radios = new QHBoxLayout(viewBox);
    m_groupView = new QButtonGroup(this);
    auto* list = new QRadioButton(QStringLiteral("列表"), viewBox);
    list->setObjectName(QStringLiteral("1378"));
    auto* graphic = new QRadioButton(QStringLiteral("图形"), viewBox);
    graphic->setObjectName(QStringLiteral("1379"));
    // The button ids are the values of m_nView, so UpdateData can pass the member to button() and
    // take checkedId() back without a mapping.
    m_groupView->addButton(list, 0);
    m_groupView->addButton(graphic, 1);
    radios->addWidget(list);
    radios->addWidget(graphic);

    m_editSlot = platform::NumberedEdit(this, 1380);
    auto* slot = new QHBoxLayout;
    slot->addWidget(new QLabel(QStringLiteral("间隔时长(分)"), this));
    slot->addWidget(m_editSlot, 1);

    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("保存"), QStringLiteral("放弃"));
    connect(buttons.ok, &QPushButton::clicked, this, &CDlgYdYdset::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &CDlgYdYdset::OnCancel);
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(viewBox);
    layout->addLayout(slot);
    layout->addLayout(buttons.layout);
    setMinimumWidth(280);
}

bool CDlgYdYdset::UpdateData(bool save)
{
    if (!save) {
        // button() gives null for a view other than 0 or 1; both radios then stay unchecked.
        if (QAbstractButton* radio = m_groupView->button(m_nView))
            radio->setChecked(true);
        m_editSlot->setText(QString::number(m_nSlotMinutes));
        return true;
    }
    bool ok = false;
    // Surrounding blanks are accepted, so " 30 " gives 30; an empty field or "7.5" leaves ok
    // false.
    const int minutes = m_editSlot->text().trimmed().toInt(&ok);
    if (!ok) {
        MessageBox(this, QStringLiteral("请输入一个整数。"), QStringLiteral("提示"), MB_OK);
        m_editSlot->setFocus();
        m_editSlot->selectAll();
        return false;
    }
    if (minutes < 1) {
        MessageBox(this, QStringLiteral("间隔时长不能小于1分钟。"), QStringLiteral("提示"), MB_OK);
        m_editSlot->setFocus();
        m_editSlot->selectAll();
        return false;
    }
    // With no radio checked, checkedId() is -1 and m_nView keeps its value. Both members are set
    // after the last check, so a refusal changes neither.
    if (m_groupView->checkedId() >= 0)
        m_nView = m_groupView->checkedId();
    m_nSlotMinutes = minutes;
    return true;
}

void CDlgYdYdset::OnInitDialog()
{
    m_initialised = true;
    UpdateData(false);
}

void CDlgYdYdset::showEvent(QShowEvent* event)
{
    // OnInitDialog sets the flag, so showing the dialog again does not overwrite what was typed.
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CDlgYdYdset::OnOK()
{
    if (!UpdateData(true))
        return;
    accept();
}

void CDlgYdYdset::OnCancel()
{
    reject();
}

int OpenDlgYdYdset(FrameDialogCall& call)
{
    CDlgYdYdset dialog(call.parent);
    // A missing value counts as 0. For the slot length the edit then shows 0, which saving refuses
    // until it is changed.
    dialog.m_nView = call.values.size() > 0 ? call.values[0] : 0;
    dialog.m_nSlotMinutes = call.values.size() > 1 ? call.values[1] : 0;
    const int result = RunModal(dialog);
    if (result == IDOK)
        call.values = {dialog.m_nView, dialog.m_nSlotMinutes};
    return result;
}
