/*
 * Lets the user pick one of four ways to treat decimals at checkout, held as a mode number. The
 * dialog itself saves nothing: the two functions at the end put the current mode in m_nMode, run
 * it, and take the mode back only on IDOK. One works on the application's setting and saves it,
 * the other on the values of a frame dialog call.
 */
#include "DlgJzset.h"

#include <common/FrameDialogs.h>
#include <common/LobbixApp.h>

#include <platform/DialogControls.h>
#include <platform/ModalRunner.h>

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

CDlgJzset::CDlgJzset(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("234"));
    setWindowTitle(QStringLiteral("结账设置"));

    auto* box = new QGroupBox(QStringLiteral("小数处理"), this);
    auto* radios = new QHBoxLayout(box);
    m_group = new QButtonGroup(this);
    const char* captions[] = {"保留", "去尾", "四舍五入", "进位"};
    // The loop index is both the button id and the mode number, so the caption order fixes what a
    // saved value means: 0 is 保留, 3 is 进位.
    for (int mode = 0; mode < 4; ++mode) {
        auto* radio = new QRadioButton(QString::fromUtf8(captions[mode]), box);
        radio->setObjectName(QString::number(1203 + mode));
        m_group->addButton(radio, mode);
        radios->addWidget(radio);
    }

    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("保存"), QStringLiteral("放弃"));
    connect(buttons.ok, &QPushButton::clicked, this, &CDlgJzset::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &CDlgJzset::OnCancel);
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addLayout(buttons.layout);
    setMinimumWidth(300);
}

bool CDlgJzset::UpdateData(bool save)
{
    if (save) {
        // With no radio checked (a hand-written value outside 0 to 3) the
        // value shown stays.
        if (m_group->checkedId() >= 0)
            m_nMode = m_group->checkedId();
        return true;
    }
    if (QAbstractButton* radio = m_group->button(m_nMode)) {
        radio->setChecked(true);
    } else {
        // A hand-written value outside the group: leave every radio clear.
        m_group->setExclusive(false);
        // An exclusive group does not let its checked button be cleared, hence the switch around
        // this loop. With m_nMode 7, checkedId() is then -1 and OnOK hands 7 back unchanged.
        for (QAbstractButton* button : m_group->buttons())
            button->setChecked(false);
        m_group->setExclusive(true);
    }
    return true;
}

void CDlgJzset::OnInitDialog()
{
    m_initialised = true;
    UpdateData(false);
}

void CDlgJzset::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CDlgJzset::OnOK()
{
    UpdateData(true);
    accept();
}

void CDlgJzset::OnCancel()
{
    reject();
}

int RunCheckoutRoundingSetting(CLobbixApp& app)
{
    CDlgJzset dialog;
    dialog.m_nMode = app.m_nJzwscl;
    const int result = RunModal(dialog);
    if (result == IDOK) {
        // Set before the save, which takes no argument.
        app.m_nJzwscl = dialog.m_nMode;
        app.SaveCheckoutRounding();
    }
    return result;
}

int OpenDlgJzset(FrameDialogCall& call)
{
    CDlgJzset dialog(call.parent);
    // An empty list starts the dialog at mode 0. After IDOK the list holds just the chosen mode;
    // otherwise it stays as passed in.
    dialog.m_nMode = call.values.empty() ? 0 : call.values[0];
    const int result = RunModal(dialog);
    if (result == IDOK)
        call.values = {dialog.m_nMode};
    return result;
}
