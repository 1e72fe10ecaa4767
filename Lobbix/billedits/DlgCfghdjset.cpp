/*
 * Edits the timing mode and the persons of one usage record. The constructor builds the controls
 * without touching the database; the first show starts a read for the key in m_nKey, and its
 * result fills the controls and enables the save button. Saving turns the controls back into
 * values, takes the step time and runs the write through m_presses, which supplies the key written
 * along with it. The opener must set m_nKey before the window is shown, because the read copies it
 * at that moment.
 */
#include "DlgCfghdjset.h"

#include "BillEditContext.h"
#include "BillEdits.h"
#include "TimingModeCombo.h"

#include <common/AppContext.h>

#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/DialogControls.h>
#include <platform/EditInput.h>
#include <platform/MessageBox.h>
#include <platform/OpeningReadControls.h>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace {

// Persons on a number: a whole count.
constexpr money::AmountField kPersonsField{0.0, 9999.0, 0};

} // namespace

CDlgCfghdjset::CDlgCfghdjset(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("204"));
    setWindowTitle(QStringLiteral("更换设置"));
    m_editPersons = platform::NumberedEdit(this, 1224);
    m_comboMode = billedits::TimingModeCombo(this, 1151);
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("类型"), this), 0, 0);
    fields->addWidget(m_comboMode, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("人数"), this), 1, 0);
    fields->addWidget(m_editPersons, 1, 1);
    const platform::ButtonRow buttons =
        platform::MakeButtonRow(this, {{1011, QStringLiteral("保存")}, {1012, QStringLiteral("放弃")}});
    m_btnSave = buttons.Button(1011);
    connect(buttons.Button(1011), &QPushButton::clicked, this, &CDlgCfghdjset::OnSave);
    connect(buttons.Button(1012), &QPushButton::clicked, this, &QDialog::reject);
    new platform::DialogKeys(this, [this] { OnOK(); }, {});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons.layout);
    resize(260, 130);
    UpdateData(false);
}

// Works in one direction: with save true the call leaves the members alone. OnSave reads the
// persons with ReadAmountEdit and the mode with SelectedTimingMode instead.
void CDlgCfghdjset::UpdateData(bool save)
{
    if (!save)
        m_editPersons->setText(QString::number(m_nPersons));
}

void CDlgCfghdjset::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

void CDlgCfghdjset::OnInitDialog()
{
    if (m_initialised)
        return;
    // Set before the read is started, so a second show while the record is still on its way does
    // not start another read.
    m_initialised = true;
    m_comboMode->setCurrentIndex(0);
    UpdateData(false);
    // 保存 sets the record read: it waits for it.
    m_btnSave->setEnabled(false);
    // What is typed or chosen meanwhile stays.
    const std::shared_ptr<platform::InputDuringRead> typed = platform::KeepInputDuringRead(this);
    varnik::ReadOnOpening<std::optional<UsageRecordRow>>(
        this, &g_mainGlobal,
        [key = m_nKey](CADODatabase& db) -> std::optional<UsageRecordRow> {
            // Runs off the window's thread: it works on the copied key and the connection handed
            // in, and must not touch the dialog or its controls.
            UsageRecordRow row;
            if (!billedits::ReadRecord(db, key, row))
                return std::nullopt;
            return row;
        },
        [this, typed](std::optional<UsageRecordRow> row) {
            if (row) {
                typed->Show([&] {
                    m_nPersons = row->persons;
                    billedits::SelectTimingMode(m_comboMode, row->timingMode);
                    UpdateData(false);
                });
            }
            // Reached with or without a row, so a missing record still leaves the dialog usable.
            // The failure callback does not enable the button, so after a failed read nothing can
            // be saved over a record that was not shown.
            m_btnSave->setEnabled(true);
        },
        [this](const QString& failure) { MessageBox(this, failure, ReadFailureCaption(), MB_OK); });
}

void CDlgCfghdjset::OnOK()
{
}

void CDlgCfghdjset::OnSave()
{
    // The slot is public and can be called without a click, so the button's state is checked here
    // too.
    if (!m_btnSave->isEnabled())
        return;
    double persons = 0;
    if (!platform::ReadAmountEdit(m_editPersons, kPersonsField, persons))
        return;
    // The cast drops no fraction, as kPersonsField sets 0 decimals; its upper bound of 9999 fits
    // an int easily.
    m_nPersons = static_cast<int>(persons);
    QDateTime now;
    if (!ReadStepTime(this, now, billedits::ServerNow))
        return;
    const int mode = billedits::SelectedTimingMode(m_comboMode);
    BillEditResult result;
    PostingThatStands stands{QStringLiteral("更换设置"), QStringLiteral("保存"), 0.0, QString()};
    stands.what = QStringLiteral("类型和人数的更换");
    const PressAnswer answer =
        m_presses.Press(&billedits::MainDatabase(), nullptr, billedits::ModeAndPersonsContent(m_nKey, mode, m_nPersons),
                        stands, [&](const QString& key) {
                            // The full result is kept outside the callback because Press gets back
                            // just its press part; outcome and message are needed after
                            // PressAnswered.
                            result = billedits::SetModeAndPersons(billedits::MainDatabase(), m_nKey, mode, m_nPersons,
                                                                  billedits::CurrentAccount(), now, key);
                            return result.press;
                        });
    if (!billedits::PressAnswered(this, answer))
        return;
    if (result.outcome == BillEditOutcome::Failed) {
        MessageBox(this, result.message, QStringLiteral("错误"), MB_OK);
        return;
    }
    // A record gone meanwhile changes nothing; the list reloads either way.
    done(IDOK);
}
