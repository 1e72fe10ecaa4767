/*
 * Runs one queue step on a typed technician number. The derived dialog hands its step to the
 * constructor; OnOK, reached from 确定 or Enter, copies the edit into m_strTechNo, calls the step on
 * the main database, and closes only when the outcome is Done.
 */
#include "TechnicianNumberDialog.h"

#include <consumption/FrontDeskContext.h>

#include <common/ColumnSizes.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CTechnicianNumberDialog::CTechnicianNumberDialog(QWidget* parent, int templateId, const QString& caption, Step step)
    : QDialog(parent)
    , m_step(std::move(step))
{
    setObjectName(QString::number(templateId));
    setWindowTitle(caption);
    m_editTechNo = platform::NumberedEdit(this, 1078);
    platform::LimitGbkBytes(m_editTechNo, columnsize::kTechnicianNumber);
    const platform::OkCancelRow buttons = platform::MakeOkCancelRow(this, QStringLiteral("确定"), QStringLiteral("放弃"));
    connect(buttons.ok, &QPushButton::clicked, this, &CTechnicianNumberDialog::OnOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
    new platform::DialogKeys(this, [this] { OnOK(); }, nullptr);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("技师编号"), this));
    row->addWidget(m_editTechNo);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons.layout);
    setMinimumWidth(240);
}

void CTechnicianNumberDialog::UpdateData(bool save)
{
    if (save)
        m_strTechNo = m_editTechNo->text();
    else
        m_editTechNo->setText(m_strTechNo);
}

void CTechnicianNumberDialog::showEvent(QShowEvent* event)
{
    // The base class handles the show first; the edit then takes focus at every show, ready for
    // typing.
    QDialog::showEvent(event);
    m_editTechNo->setFocus();
}

void CTechnicianNumberDialog::OnOK()
{
    UpdateData(true);
    // No check for an empty number is made here; StopService, for one, answers it with
    // EmptyNumber.
    const TechnicianResult result = m_step(frontdesk::MainDb(), m_strTechNo);
    // Any outcome but Done is shown as text, and the typed number stays in the edit for
    // correction.
    if (result.outcome != TechnicianOutcome::Done) {
        MessageBox(this, technicians::OutcomeText(result), frontdesk::kPrompt, MB_OK);
        return;
    }
    accept();
}
