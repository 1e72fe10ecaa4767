/*
 * Asks for the number of days by which a guest's stay is extended and passes them to
 * extendstay::Extend. Showing the dialog runs OnInitDialog once, which disables 确定 and starts
 * extendstay::Check; only a passing answer enables the button again. OnConfirm then takes the days
 * from the control, tests them and has them written. The room has to be set before the dialog is
 * shown, because the check copies it at that moment.
 */
#include "DlgBkxf.h"

#include <rooms/ExtendStay.h>

#include <common/AppContext.h>
#include <common/LobbixApp.h>

#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kPrompt = QStringLiteral("提示");

} // namespace

CDlgBkxf::CDlgBkxf(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("298"));
    setWindowTitle(QStringLiteral("宾客续房"));
    m_editRoom = platform::NumberedEdit(this, 1302);
    m_editRoom->setReadOnly(true);
    m_editDays = platform::NumberedEdit(this, 1364);
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("房    号"), this), 0, 0);
    fields->addWidget(m_editRoom, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("续房天数"), this), 1, 0);
    fields->addWidget(m_editDays, 1, 1);
    const platform::ButtonRow buttons =
        platform::MakeButtonRow(this, {{1193, QStringLiteral("确定")}, {2, QStringLiteral("放弃")}});
    m_btnConfirm = buttons.Button(1193);
    connect(m_btnConfirm, &QPushButton::clicked, this, &CDlgBkxf::OnConfirm);
    connect(buttons.Button(2), &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons.layout);
    resize(260, 130);
    // Shows the default of one day; the room is still empty here and is put in by the second call
    // in OnInitDialog.
    UpdateData(false);
    new platform::DialogKeys(this, [this] { OnOK(); }, nullptr);
}

bool CDlgBkxf::UpdateData(bool save)
{
    if (!save) {
        m_editRoom->setText(m_strRoom);
        m_editDays->setText(QString::number(m_nDays));
        return true;
    }
    // Members change only after the text has been accepted, so a refused entry leaves m_nDays at
    // its former value and returns the focus to the field with the text selected.
    const money::ParsedAmount days = money::ParseAmount(m_editDays->text(), extendstay::DaysField());
    if (!days.ok) {
        MessageBox(this, days.refusal, kPrompt, MB_OK);
        m_editDays->setFocus();
        m_editDays->selectAll();
        return false;
    }
    m_nDays = static_cast<int>(days.value);
    m_strRoom = m_editRoom->text();
    return true;
}

void CDlgBkxf::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

void CDlgBkxf::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    UpdateData(false);
    // Whether the stay can be extended decides 确定: it waits for the check.
    m_btnConfirm->setEnabled(false);
    // Venue kind and room are captured by value because the read runs off the window's thread and
    // must not touch the dialog's members.
    varnik::ReadOnOpening<ExtendStayOutcome>(
        this, &g_mainGlobal,
        [venueKind = CurrentVenueKind(), room = m_strRoom](CADODatabase& db) {
            return extendstay::Check(db, venueKind, room);
        },
        [this](ExtendStayOutcome outcome) {
            switch (outcome) {
            case ExtendStayOutcome::Extended:
                m_btnConfirm->setEnabled(true);
                return;
            case ExtendStayOutcome::NotInUse:
                MessageBox(this, QStringLiteral("该房间没有使用，不能续房"), kPrompt, MB_OK);
                return;
            case ExtendStayOutcome::Hourly:
                MessageBox(this, QStringLiteral("该房间为钟点房，不能续房"), kPrompt, MB_OK);
                return;
            default:
                return;
            }
        },
        [this](const QString& failure) { MessageBox(this, failure, ReadFailureCaption(), MB_OK); });
}

void CDlgBkxf::OnConfirm()
{
    // The slot is public, so the button's state is tested again for a call that does not come from
    // a click.
    if (!m_btnConfirm->isEnabled() || !UpdateData(true))
        return;
    if (m_nDays < 0) {
        MessageBox(this, QStringLiteral("请正确填写续房天数"), kPrompt, MB_OK);
        return;
    }
    QString failure;
    if (extendstay::Extend(*g_mainGlobal.GetConnection(), CurrentVenueKind(), m_strRoom, m_nDays, &failure)
        == ExtendStayOutcome::Failed) {
        // After a failure the dialog stays open with the days as entered, ready for another try.
        MessageBox(this, failure, kPrompt, MB_OK);
        return;
    }
    done(IDOK);
}

// Empty, so the call handed to DialogKeys neither closes the dialog nor extends the stay; that is
// left to 确定.
void CDlgBkxf::OnOK()
{
}

