/*
 * Reserves one time slot of a number for a guest, or cancels the reservation already holding it.
 * The opener sets the number, the times and m_nYdsy before the first show, and m_nYdsy decides the
 * mode: below 1 reserves, above 0 cancels. The first show fills the controls and reads the number
 * and any reservation in the background, with the save button off meanwhile. OnSave then takes the
 * current time, hands the data to the planner functions and closes the dialog when the outcome is
 * Saved; otherwise it stays open.
 */
#include "DlgYdYdinfo.h"

#include "ReservationBook.h"
#include "ReservationPlanner.h"

#include <common/AppContext.h>
#include <common/ColumnSizes.h>
#include <common/LobbixApp.h>

#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/Clock.h>
#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/OpeningReadControls.h>

#include <QDateTimeEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

const QString kPrompt = QStringLiteral("提示");

// Without an application object the workstation's clock stands in for the server's. OnSave passes
// this function to ReadStepTime instead of calling it itself.
QDateTime ServerTime()
{
    const CLobbixApp* app = AfxGetLobbixApp();
    return app ? app->ServerNow() : platform::WorkstationNow();
}

} // namespace

CDlgYdYdinfo::CDlgYdYdinfo(QWidget* parent)
    : QDialog(parent)
    , m_dtStart(platform::WorkstationNow())
    , m_dtEnd(m_dtStart)
{
    setObjectName(QStringLiteral("315"));
    setWindowTitle(QStringLiteral("宾客预订"));

    // The pickers display the time alone, while m_dtStart and m_dtEnd keep their dates, so a slot
    // after midnight still belongs to the right day.
    m_pickStart = platform::NumberedDateTime(this, 1125, QStringLiteral("HH:mm:ss"));
    m_pickEnd = platform::NumberedDateTime(this, 1126, QStringLiteral("HH:mm:ss"));
    m_editBhname = platform::NumberedEdit(this, 1385);
    m_editBhname->setReadOnly(true);
    m_editBm = platform::NumberedEdit(this, 1390);
    m_editBm->setReadOnly(true);
    m_editYdr = platform::NumberedEdit(this, 1145);
    platform::LimitGbkBytes(m_editYdr, columnsize::kReserverName);
    m_editLxfs = platform::NumberedEdit(this, 1146);
    platform::LimitGbkBytes(m_editLxfs, columnsize::kReservationContact);

    const platform::ButtonRow buttons =
        platform::MakeButtonRow(this, {{1193, QStringLiteral("保存")}, {2, QStringLiteral("放弃")}});
    m_buttonSave = buttons.Button(1193);
    connect(m_buttonSave, &QPushButton::clicked, this, &CDlgYdYdinfo::OnSave);
    connect(buttons.Button(2), &QPushButton::clicked, this, &CDlgYdYdinfo::OnCancel);
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });

    auto* fields = new QGridLayout;
    // The captions below are narrow literals decoded as UTF-8, so this source has to be compiled
    // with UTF-8 literals.
    auto label = [this](const char* text) { return new QLabel(QString::fromUtf8(text), this); };
    fields->addWidget(label("编号"), 0, 0);
    fields->addWidget(m_editBhname, 0, 1);
    fields->addWidget(label("别名"), 0, 2);
    fields->addWidget(m_editBm, 0, 3);
    fields->addWidget(label("开始时间"), 1, 0);
    fields->addWidget(m_pickStart, 1, 1);
    fields->addWidget(label("结束时间"), 1, 2);
    fields->addWidget(m_pickEnd, 1, 3);
    fields->addWidget(label("预订人"), 2, 0);
    fields->addWidget(m_editYdr, 2, 1, 1, 3);
    fields->addWidget(label("联系方式"), 3, 0);
    fields->addWidget(m_editLxfs, 3, 1, 1, 3);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addStretch();
    layout->addLayout(buttons.layout);
    resize(400, 200);
}

// The two directions are not symmetric: saving takes back just the guest's name and contact. The
// times, number name and alias are for display, and OnSave uses their members as the opener or the
// read set them.
bool CDlgYdYdinfo::UpdateData(bool save)
{
    if (save) {
        m_strYdr = m_editYdr->text();
        m_strLxfs = m_editLxfs->text();
        return true;
    }
    m_pickStart->setDateTime(m_dtStart);
    m_pickEnd->setDateTime(m_dtEnd);
    m_editBhname->setText(m_strBhname);
    m_editBm->setText(m_strBm);
    m_editYdr->setText(m_strYdr);
    m_editLxfs->setText(m_strLxfs);
    return true;
}

void CDlgYdYdinfo::OnInitDialog()
{
    m_initialised = true;
    m_pickStart->setEnabled(false);
    m_pickEnd->setEnabled(false);
    if (m_nYdsy > 0)
        m_buttonSave->setText(QStringLiteral("取消预订"));
    UpdateData(false);
    m_editYdr->setFocus();
    // With neither a number nor a reservation there is nothing to wait for, so the save button
    // stays enabled.
    if (m_nBhIndex <= 0 && m_nYdsy <= 0)
        return;
    // 保存 writes the number and, for a reservation, cancels the one read:
    // it waits for them.
    m_buttonSave->setEnabled(false);
    struct Loaded {
        bool numberFound = false;
        planner::PlannerNumber number;
        bool reservationFound = false;
        reservation::Reservation reservation;
    };
    // What is typed meanwhile stays.
    const std::shared_ptr<platform::InputDuringRead> typed = platform::KeepInputDuringRead(this);
    varnik::ReadOnOpening<Loaded>(
        this, &g_mainGlobal,
        [numberIndex = m_nBhIndex, reservationId = m_nYdsy](CADODatabase& db) {
            // An id of 0 or below skips its load, and the found flags let the handler tell a
            // missing record from an empty one.
            Loaded loaded;
            if (numberIndex > 0)
                loaded.numberFound = planner::LoadPlannerNumber(db, numberIndex, loaded.number);
            if (reservationId > 0)
                loaded.reservationFound = reservation::LoadReservation(db, reservationId, loaded.reservation);
            return loaded;
        },
        [this, typed](Loaded loaded) {
            typed->Show([&] {
                // Takes in what the edits hold before the members are shown again. For a new slot
                // the read brings no guest, so a name typed during the read would otherwise be
                // replaced by the old member in UpdateData(false).
                UpdateData(true);
                if (loaded.numberFound) {
                    m_strBhname = loaded.number.name;
                    m_strBm = loaded.number.alias;
                }
                if (loaded.reservationFound) {
                    m_strYdr = loaded.reservation.reserver;
                    m_strLxfs = loaded.reservation.contact;
                }
                UpdateData(false);
            });
            // Enabled whether or not the records were found. The failure handler does not do this,
            // so after a failed read the dialog can just be closed.
            m_buttonSave->setEnabled(true);
        },
        [this](const QString& failure) { MessageBox(this, failure, ReadFailureCaption(), MB_OK); });
}

void CDlgYdYdinfo::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CDlgYdYdinfo::OnSave()
{
    if (!m_buttonSave->isEnabled())
        return;
    UpdateData(true);
    QDateTime now;
    // Without a time nothing is written and the dialog stays open with its input.
    if (!ReadStepTime(this, now, ServerTime))
        return;
    planner::SlotResult result;
    // The same border as in OnInitDialog, where an id above 0 renames the button to 取消预订, so the
    // caption matches the branch taken here. Both calls run directly on the window's thread, and
    // their outcome is known when the switch begins.
    if (m_nYdsy < 1) {
        const CLobbixApp* app = AfxGetLobbixApp();
        planner::SlotReservation slot{m_nBhIndex, m_strBhname, m_strYdr, m_strLxfs, m_dtStart, m_dtEnd};
        result = planner::ReserveSlot(*g_mainGlobal.GetConnection(), slot, app ? app->m_nVenueKind : 0, now,
                                      g_mainGlobal.m_nzhindex);
    } else {
        result = planner::CancelSlotReservation(*g_mainGlobal.GetConnection(), g_mainGlobal, m_nYdsy, m_strBhname,
                                                m_strYdr, m_strLxfs, m_dtEnd, now);
    }
    // There is no default: an outcome added to the enum without a case here would leave the dialog
    // open with no message.
    switch (result.outcome) {
    case planner::SlotOutcome::Saved:
        // A saved slot can still carry a message, shown before closing. The accept gives the
        // planner grid its IDOK, on which it reads the cells again.
        if (!result.message.isEmpty())
            MessageBox(this, result.message, kPrompt, MB_OK);
        accept();
        return;
    case planner::SlotOutcome::HistoryRefused:
        MessageBox(this, QStringLiteral("不能修改历史预订记录"), kPrompt, MB_OK);
        return;
    case planner::SlotOutcome::ReserverMissing:
        MessageBox(this, QStringLiteral("请输入联系人"), kPrompt, MB_OK);
        // Puts the cursor where the missing name belongs, so the user can type it and save again.
        m_editYdr->setFocus();
        return;
    case planner::SlotOutcome::Failed:
        MessageBox(this, result.message, QStringLiteral("错误"), MB_OK);
        return;
    }
}

void CDlgYdYdinfo::OnOK()
{
}

void CDlgYdYdinfo::OnCancel()
{
    reject();
}
