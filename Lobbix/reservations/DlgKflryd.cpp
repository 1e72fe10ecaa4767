/*
 * Edits one reservation and passes it to the reservation book to be checked and stored. The
 * members are the working copy: UpdateData moves them to and from the controls, while the company
 * id has no control and changes only with a loaded reservation or a picked company. For an
 * existing reservation the opening read fills the members later through a callback, and saving
 * stays off until then. Saving gathers the controls into an entry, and the outcome that comes back
 * decides between closing the dialog and showing a message.
 */
#include "DlgKflryd.h"

#include "ContractCompanyPicker.h"
#include "ReservationBook.h"

#include <common/AppContext.h>
#include <common/Codes.h>
#include <common/ColumnSizes.h>
#include <common/LobbixApp.h>

#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/Clock.h>
#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/OpeningReadControls.h>

#include <QButtonGroup>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <optional>

namespace {

const QString kPrompt = QStringLiteral("提示");

// Falls back to the workstation's clock when there is no application object. It supplies the
// proposed hold start and is the time source given to ReadStepTime on saving.
QDateTime ServerTime()
{
    const CLobbixApp* app = AfxGetLobbixApp();
    return app ? app->ServerNow() : platform::WorkstationNow();
}

} // namespace

CDlgKflryd::CDlgKflryd(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("199"));
    setWindowTitle(QStringLiteral("录入预定"));

    m_dtStart = ServerTime();
    // The end takes its date from the start just read, so both lie on the same day: a dialog
    // opened on 5 March at 14:30 proposes 14:30 to 18:00 of 5 March.
    m_dtEnd = QDateTime(m_dtStart.date(), QTime(18, 0, 0));

    m_labelNumber = new QLabel(QStringLiteral("房号"), this);
    m_labelNumber->setObjectName(QStringLiteral("1332"));
    m_editBhname = platform::NumberedEdit(this, 1144);
    // The limit counts GBK bytes and not characters, as a Chinese character takes two bytes there.
    // A limit of 20 bytes, for example, lets in ten Chinese characters or twenty ASCII letters.
    platform::LimitGbkBytes(m_editBhname, columnsize::kNumberName);
    m_editYdr = platform::NumberedEdit(this, 1145);
    platform::LimitGbkBytes(m_editYdr, columnsize::kReserverName);
    m_editLxfs = platform::NumberedEdit(this, 1146);
    platform::LimitGbkBytes(m_editLxfs, columnsize::kReservationContact);
    m_editXydw = platform::NumberedEdit(this, 1282);
    // The name cannot be typed because it belongs to m_nXydwsy; free text here would no longer
    // match the company id that is stored with it.
    m_editXydw->setReadOnly(true);
    m_pickStart = platform::NumberedDateTime(this, 1125);
    m_pickEnd = platform::NumberedDateTime(this, 1126);

    m_groupKrlx = new QButtonGroup(this);
    auto* walkIn = new QRadioButton(QStringLiteral("散客"), this);
    walkIn->setObjectName(QStringLiteral("1247"));
    auto* contract = new QRadioButton(QStringLiteral("协议"), this);
    contract->setObjectName(QStringLiteral("1267"));
    // The button ids are the stored guest kind values themselves. UpdateData relies on this:
    // checkedId() gives m_nKrlx directly, and button(m_nKrlx) finds the radio to check.
    m_groupKrlx->addButton(walkIn, lobbix::Value(lobbix::ReservationGuestKind::WalkIn));
    m_groupKrlx->addButton(contract, lobbix::Value(lobbix::ReservationGuestKind::Contract));

    m_buttonSelect = platform::NumberedButton(this, 1344, QStringLiteral("选择"));
    connect(m_buttonSelect, &QPushButton::clicked, this, &CDlgKflryd::OnSelectCompany);
    const platform::ButtonRow buttons =
        platform::MakeButtonRow(this, {{1011, QStringLiteral("保存")}, {1012, QStringLiteral("放弃")}});
    m_btnSave = buttons.Button(1011);
    connect(buttons.Button(1011), &QPushButton::clicked, this, &CDlgKflryd::OnSave);
    connect(buttons.Button(1012), &QPushButton::clicked, this, &CDlgKflryd::OnCancel);
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });

    auto* kinds = new QHBoxLayout;
    kinds->addWidget(walkIn);
    kinds->addWidget(contract);
    kinds->addStretch();

    auto* fields = new QGridLayout;
    fields->addWidget(m_labelNumber, 0, 0);
    fields->addWidget(m_editBhname, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("预定人"), this), 0, 2);
    fields->addWidget(m_editYdr, 0, 3);
    fields->addWidget(new QLabel(QStringLiteral("联系方式"), this), 1, 0);
    fields->addWidget(m_editLxfs, 1, 1, 1, 3);
    fields->addWidget(new QLabel(QStringLiteral("客人类型"), this), 2, 0);
    fields->addLayout(kinds, 2, 1);
    fields->addWidget(new QLabel(QStringLiteral("协议单位"), this), 3, 0);
    fields->addWidget(m_editXydw, 3, 1, 1, 2);
    fields->addWidget(m_buttonSelect, 3, 3);
    fields->addWidget(new QLabel(QStringLiteral("保留开始"), this), 4, 0);
    fields->addWidget(m_pickStart, 4, 1);
    fields->addWidget(new QLabel(QStringLiteral("保留结束"), this), 4, 2);
    fields->addWidget(m_pickEnd, 4, 3);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addStretch();
    layout->addLayout(buttons.layout);
    resize(520, 260);
}

// Transfers whole sets of fields in one direction, so a caller that changes a few members must
// first read the controls, or the write back would discard what was typed. No value is checked
// here, and the result is true in both directions.
bool CDlgKflryd::UpdateData(bool save)
{
    if (save) {
        m_strBhname = m_editBhname->text();
        m_strYdr = m_editYdr->text();
        m_strLxfs = m_editLxfs->text();
        m_strXydw = m_editXydw->text();
        // checkedId() is -1 while no radio is checked; the member then keeps its earlier kind and
        // does not take -1 as a value.
        if (m_groupKrlx->checkedId() >= 0)
            m_nKrlx = m_groupKrlx->checkedId();
        m_dtStart = m_pickStart->dateTime();
        m_dtEnd = m_pickEnd->dateTime();
        return true;
    }
    m_editBhname->setText(m_strBhname);
    m_editYdr->setText(m_strYdr);
    m_editLxfs->setText(m_strLxfs);
    m_editXydw->setText(m_strXydw);
    // button() returns null for a kind that has no radio, and the radios are then left as they
    // are.
    if (QAbstractButton* radio = m_groupKrlx->button(m_nKrlx))
        radio->setChecked(true);
    m_pickStart->setDateTime(m_dtStart);
    m_pickEnd->setDateTime(m_dtEnd);
    return true;
}

void CDlgKflryd::OnInitDialog()
{
    m_initialised = true;
    if (m_nYdsy > 0) {
        // 保存 changes the reservation read: it waits for it.
        m_btnSave->setEnabled(false);
        // What is typed or chosen meanwhile stays.
        const std::shared_ptr<platform::InputDuringRead> typed = platform::KeepInputDuringRead(this);
        // The read takes the id by value and returns the reservation, or nullopt when it could not
        // be loaded. The members are touched only in the callback that receives the result. If the
        // read fails with an error, the last callback tells it and leaves 保存 disabled, so a
        // reservation that was never shown cannot be overwritten.
        varnik::ReadOnOpening<std::optional<reservation::Reservation>>(
            this, &g_mainGlobal,
            [id = m_nYdsy](CADODatabase& db) -> std::optional<reservation::Reservation> {
                reservation::Reservation r;
                if (!reservation::LoadReservation(db, id, r))
                    return std::nullopt;
                return r;
            },
            [this, typed](std::optional<reservation::Reservation> r) {
                if (r) {
                    // The members are filled and written to the controls inside Show, which lets
                    // the kept input win over the loaded values. OnSave reads the controls again
                    // before it stores, so the texts, times and guest kind stored are those on the
                    // screen.
                    typed->Show([&] {
                        m_dtStart = r->holdStart;
                        m_dtEnd = r->holdEnd;
                        m_strBhname = r->number;
                        m_strYdr = r->reserver;
                        m_strLxfs = r->contact;
                        m_nKrlx = r->guestKind;
                        m_nXydwsy = r->companyId;
                        m_strXydw = r->companyName;
                        UpdateData(false);
                    });
                }
                m_btnSave->setEnabled(true);
            },
            [this](const QString& failure) { MessageBox(this, failure, ReadFailureCaption(), MB_OK); });
    }
    if (!lobbix::Is(CurrentVenueKind(), lobbix::VenueKind::GuestRooms))
        m_labelNumber->setText(QStringLiteral("编号"));
    // The picker is built with the room check-in; without it 选择 would do nothing.
    m_buttonSelect->setEnabled(HasContractCompanyPicker());
    // Shows the constructor's values, or those the opener put in the members, at once; for an
    // existing reservation the loaded values follow when the read is done.
    UpdateData(false);
    m_editBhname->setFocus();
}

void CDlgKflryd::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CDlgKflryd::OnSelectCompany()
{
    // Brings typed texts and times into the members first, because UpdateData(false) at the end
    // rewrites every control from them.
    UpdateData(true);
    PickedCompany picked;
    // When no company is picked the members keep their company and guest kind, and the controls
    // are not rewritten.
    if (!PickContractCompany(this, picked))
        return;
    // Name, id and guest kind change together, so the entry cannot name one company and carry the
    // id of another.
    m_strXydw = picked.name;
    m_nXydwsy = picked.id;
    m_nKrlx = lobbix::Value(lobbix::ReservationGuestKind::Contract);
    UpdateData(false);
}

void CDlgKflryd::OnSave()
{
    // The slot is public and can be called without a click, so the disabled button is tested here
    // as well; otherwise a call during the opening read could store fields that are not loaded
    // yet.
    if (!m_btnSave->isEnabled())
        return;
    UpdateData(true);
    reservation::ReservationEntry entry;
    // The id chooses the kind of write: 0 enters a new reservation, any id above 0 refers to the
    // one the dialog was opened for.
    entry.id = m_nYdsy;
    entry.number = m_strBhname;
    entry.reserver = m_strYdr;
    entry.contact = m_strLxfs;
    entry.guestKind = m_nKrlx;
    entry.companyId = m_nXydwsy;
    entry.companyName = m_strXydw;
    entry.holdStart = m_dtStart;
    entry.holdEnd = m_dtEnd;
    QDateTime now;
    // The current time goes into the save together with the entry. Without it nothing is written,
    // and the dialog stays open with its fields.
    if (!ReadStepTime(this, now, ServerTime))
        return;
    const reservation::ReservationSaveResult result =
        reservation::SaveReservation(*g_mainGlobal.GetConnection(), entry, CurrentVenueKind(), now,
                                     g_mainGlobal.m_nzhindex);
    // Only Saved closes the dialog. The other outcomes show their message and return, and the two
    // about the number also put the focus on its field, where the correction is made.
    switch (result.outcome) {
    case reservation::ReservationSaveOutcome::Saved:
        // Taken over before accept(), so the opener finds the id of a newly stored reservation in
        // m_nYdsy once the dialog has closed.
        m_nYdsy = result.id;
        accept();
        return;
    case reservation::ReservationSaveOutcome::NumberMissing:
        MessageBox(this, QStringLiteral("请填写编号"), kPrompt, MB_OK);
        m_editBhname->setFocus();
        return;
    case reservation::ReservationSaveOutcome::NumberUnknown:
        MessageBox(this, QStringLiteral("该编号不存在，请重新录入"), kPrompt, MB_OK);
        m_editBhname->setFocus();
        return;
    case reservation::ReservationSaveOutcome::HoldEndPassed:
        MessageBox(this, QStringLiteral("保留时间不能小于当前时间"), kPrompt, MB_OK);
        return;
    case reservation::ReservationSaveOutcome::ReservationGone:
        MessageBox(this, QStringLiteral("该预定已经不存在，不能修改。"), kPrompt, MB_OK);
        return;
    case reservation::ReservationSaveOutcome::Failed:
        MessageBox(this, result.message, QStringLiteral("错误"), MB_OK);
        return;
    }
}

// DialogKeys sends Enter here. Being empty, it neither saves nor closes, so storing takes a press
// of 保存.
void CDlgKflryd::OnOK()
{
}

void CDlgKflryd::OnCancel()
{
    reject();
}
