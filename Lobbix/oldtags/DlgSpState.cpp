/*
 * Shows one tag's number and state and returns the operator's choice through m_nState, without
 * touching the database. The caller fills the members after construction, and the first show
 * copies them to the labels. Either button sets the new state and accepts; closing the dialog
 * another way leaves m_nState as it was given.
 */
#include "DlgSpState.h"

#include <common/Codes.h>

#include <platform/DialogControls.h>
#include <platform/PlainText.h>

#include <QGridLayout>
#include <QShowEvent>
#include <QLabel>
#include <QPushButton>

CDlgSpState::CDlgSpState(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("131"));
    setWindowTitle(QStringLiteral("手牌状态"));
    m_staticTag = platform::PlainLabel(this);
    m_staticTag->setObjectName(QStringLiteral("1030"));
    m_staticState = new QLabel(this);
    m_staticState->setObjectName(QStringLiteral("1031"));
    QPushButton* available = platform::NumberedButton(this, 1029, QStringLiteral("可用"));
    QPushButton* faulty = platform::NumberedButton(this, 1007, QStringLiteral("故障"));
    connect(available, &QPushButton::clicked, this, &CDlgSpState::OnAvailable);
    connect(faulty, &QPushButton::clicked, this, &CDlgSpState::OnFaulty);
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("牌号"), this), 0, 0);
    layout->addWidget(m_staticTag, 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("当前状态"), this), 1, 0);
    layout->addWidget(m_staticState, 1, 1);
    layout->addWidget(available, 2, 0);
    layout->addWidget(faulty, 2, 1);
}

QString CDlgSpState::StateText(int state)
{
    if (state == lobbix::Value(lobbix::TagState::Free))
        return QStringLiteral("可用");
    if (state == lobbix::Value(lobbix::TagState::InUse))
        return QStringLiteral("使用");
    // Any value other than Free and InUse ends here, so an unknown state also reads as 故障.
    return QStringLiteral("故障");
}

// The labels are filled here rather than in the constructor because the caller sets the members in
// between; the flag keeps a later show from filling them again.
void CDlgSpState::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

void CDlgSpState::OnInitDialog()
{
    m_initialised = true;
    platform::SetPlainText(m_staticTag, m_strTagNo);
    m_staticState->setText(StateText(m_nState));
}

void CDlgSpState::OnAvailable()
{
    // Set before accept() so that the choice is in place when the modal call returns.
    m_nState = lobbix::Value(lobbix::TagState::Free);
    accept();
}

void CDlgSpState::OnFaulty()
{
    m_nState = lobbix::Value(lobbix::TagState::Faulty);
    accept();
}
