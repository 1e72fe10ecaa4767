/*
 * Shows the reservations of a date range and sends each command on the selected row to the
 * reservation book. A query copies the pickers into the members and hands plain values to a reader
 * that works on its own database handle and fills the list. Each filled row carries its
 * reservation's id as user data, and the commands get that id back through the selection. They
 * then act on the main connection, so what decides is the database at that moment and not the text
 * of the row, which may be out of date.
 */
#include "DlgBkyd.h"

#include "DlgKflryd.h"
#include "ReservationBook.h"

#include <common/AppContext.h>
#include <common/Codes.h>
#include <common/LobbixApp.h>

#include <Tablor/AdoError.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>
#include <Varnik/QueryResult.h>

#include <platform/Clock.h>
#include <platform/DateTime.h>
#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/PressReadNotice.h>
#include <platform/TimeOfDay.h>

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kPrompt = QStringLiteral("提示");

// Without an application object the workstation's clock stands in, so a caller gets a time either
// way. The function is also handed to ReadStepTime as the source of the time for a state change.
QDateTime ServerTime()
{
    const CLobbixApp* app = AfxGetLobbixApp();
    return app ? app->ServerNow() : platform::WorkstationNow();
}

} // namespace

CDlgBkyd::CDlgBkyd(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("198"));
    setWindowTitle(QStringLiteral("宾客预定"));

    const CLobbixApp* app = AfxGetLobbixApp();
    QTime checkout = platform::ParseTimeOfDay(app ? app->m_strCheckoutTime : QString());
    // A missing application object or a text that is no time of day gives an invalid QTime;
    // midnight replaces it so that the QDateTime built from it below has a definite time.
    if (!checkout.isValid())
        checkout = QTime(0, 0);
    // Both ends carry the checkout time. With a checkout of 12:00 and a server date of 5 March,
    // the range runs from 5 March 12:00 to 6 March 12:00.
    m_dtFrom = QDateTime(ServerTime().date(), checkout);
    m_dtTo = m_dtFrom.addDays(1);

    m_pickFrom = platform::NumberedDate(this, 1125);
    m_pickTo = platform::NumberedDate(this, 1126);
    m_buttonQuery = platform::NumberedButton(this, 1079, QStringLiteral("查询"));
    connect(m_buttonQuery, &QPushButton::clicked, this, &CDlgBkyd::OnQuery);
    m_list = platform::NumberedList(this, 1137,
                                    {{QStringLiteral("序号"), 60},
                                     {QStringLiteral("房号"), 80},
                                     {QStringLiteral("预定人"), 100},
                                     {QStringLiteral("联系方式"), 120},
                                     {QStringLiteral("录入时间"), 130},
                                     {QStringLiteral("保留时段"), 260},
                                     {QStringLiteral("状态"), 60},
                                     {QStringLiteral("账号"), 100}});

    const platform::ButtonRow buttons = platform::MakeButtonRow(this, {{1141, QStringLiteral("预定录入")},
                                                                       {1142, QStringLiteral("预定更新")},
                                                                       {1143, QStringLiteral("预定入住")},
                                                                       {1229, QStringLiteral("预定取消")},
                                                                       {1014, QStringLiteral("预定恢复")}});
    // Kept as a member because OnInitDialog hides this button for venue kinds that have no
    // check-in.
    m_buttonCheckIn = buttons.Button(1143);
    connect(buttons.Button(1141), &QPushButton::clicked, this, &CDlgBkyd::OnNew);
    connect(buttons.Button(1142), &QPushButton::clicked, this, &CDlgBkyd::OnEdit);
    connect(m_buttonCheckIn, &QPushButton::clicked, this, &CDlgBkyd::OnCheckIn);
    connect(buttons.Button(1229), &QPushButton::clicked, this, &CDlgBkyd::OnCancelReservation);
    connect(buttons.Button(1014), &QPushButton::clicked, this, &CDlgBkyd::OnRestore);
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });
    // The query button is passed apart from the commands that need a row. 预定录入 is left out of
    // both, since a new reservation does not depend on the list and can be entered while it is
    // being read.
    m_reading = new platform::PressReadNotice(this, m_buttonQuery,
                                              {buttons.Button(1142), m_buttonCheckIn, buttons.Button(1229),
                                               buttons.Button(1014)});

    auto* range = new QHBoxLayout;
    range->addWidget(new QLabel(QStringLiteral("保留日期"), this));
    range->addWidget(m_pickFrom);
    range->addWidget(new QLabel(QStringLiteral("至"), this));
    range->addWidget(m_pickTo);
    range->addWidget(m_buttonQuery);
    range->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(range);
    layout->addWidget(m_reading);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons.layout);
    resize(940, 460);

    UpdateData(false);
}

// Only the dates travel between pickers and members. setDate leaves the time of day alone, so
// after a transfer m_dtFrom and m_dtTo still hold the checkout time given by the constructor.
bool CDlgBkyd::UpdateData(bool save)
{
    if (save) {
        m_dtFrom.setDate(m_pickFrom->date());
        m_dtTo.setDate(m_pickTo->date());
    } else {
        m_pickFrom->setDate(m_dtFrom.date());
        m_pickTo->setDate(m_dtTo.date());
    }
    return true;
}

// Gives the top-level index of the first selected item, or -1 when nothing is selected; callers
// must test for that before they ask the list for the item.
int CDlgBkyd::SelectedRow() const
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    return selected.isEmpty() ? -1 : m_list->indexOfTopLevelItem(selected.front());
}

void CDlgBkyd::OnInitDialog()
{
    // Set before anything else, so that a call made ahead of the first show keeps showEvent from
    // running the set-up a second time.
    m_initialised = true;
    const bool rooms = lobbix::Is(CurrentVenueKind(), lobbix::VenueKind::GuestRooms);
    m_list->headerItem()->setText(1, rooms ? QStringLiteral("房号") : QStringLiteral("编号"));
    m_buttonCheckIn->setVisible(rooms);
    UpdateData(false);
    m_buttonQuery->setFocus();
}

// The set-up runs before the base class handles the event, so the column title and the buttons
// already fit the venue kind when the page appears.
void CDlgBkyd::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CDlgBkyd::OnQuery()
{
    UpdateData(true);
    // The reader runs off the window's thread, so the lambda takes the venue kind and both dates
    // by value and does not touch the dialog. Changing a picker during the read has no effect on
    // the rows being fetched.
    m_reading->FillList(
        m_list, std::make_shared<varnik::OpeningResult>(
                    &g_mainGlobal,
                    [kind = CurrentVenueKind(), from = m_dtFrom.date(), to = m_dtTo.date()](CADODatabase& db,
                                                                                            varnik::ResultRows& rows) {
                        bool read = false;
                        const std::vector<reservation::Reservation> list =
                            reservation::ListReservations(db, kind, from, to, &read);
                        // An empty vector may simply mean that no reservation matches. The flag
                        // tells a failed read apart from that, and the exception makes it end as a
                        // failure and not as an empty list.
                        if (!read)
                            throw CAdoError(QStringLiteral("数据读取失败。"));
                        // The running number starts at 0, so three reservations are numbered 0, 1
                        // and 2. It is for display only; the commands go by r.id, given as the
                        // last value of the row.
                        int i = 0;
                        for (const reservation::Reservation& r : list)
                            rows.Add({{QString::number(i++), r.number, r.reserver, r.contact,
                                       platform::FormatDateTime(r.entered),
                                       QStringLiteral("%1至%2").arg(platform::FormatDateTime(r.holdStart),
                                                                   platform::FormatDateTime(r.holdEnd)),
                                       reservation::StateText(r.state), r.login},
                                      r.id});
                    },
                    varnik::PeriodReadSize(m_dtFrom, m_dtTo)));
}

void CDlgBkyd::OnNew()
{
    CDlgKflryd dialog(this);
    dialog.m_nYdsy = 0;
    RunModal(dialog);
}

void CDlgBkyd::OnEdit()
{
    const int row = SelectedRow();
    if (row < 0) {
        MessageBox(this, QStringLiteral("请选择修改的预定项"), kPrompt, MB_OK);
        return;
    }
    const int id = m_list->topLevelItem(row)->data(0, Qt::UserRole).toInt();
    // toInt gives 0 for an item without a stored id, so an entry that stands for no reservation is
    // passed over without a message.
    if (id <= 0)
        return;
    // The state is asked of the database and not taken from the row, because the reservation may
    // have been checked in or cancelled, here or at another desk, since the list was read.
    if (!reservation::IsEditable(*g_mainGlobal.GetConnection(), id)) {
        MessageBox(this, QStringLiteral("该预定已经入住或取消，不能修改。"), kPrompt, MB_OK);
        return;
    }
    CDlgKflryd dialog(this);
    dialog.m_nYdsy = id;
    RunModal(dialog);
}

// Common path of check-in, cancel and restore, which differ only in the state value they pass. The
// caller gives the number behind a lobbix::ReservationState.
void CDlgBkyd::ChangeState(int state)
{
    const int row = SelectedRow();
    if (row < 0) {
        MessageBox(this, QStringLiteral("请选择预定项"), kPrompt, MB_OK);
        return;
    }
    const int id = m_list->topLevelItem(row)->data(0, Qt::UserRole).toInt();
    QDateTime now;
    // The time is fetched before the write. If it cannot be had, the command ends here and the
    // reservation keeps its state.
    if (!ReadStepTime(this, now, ServerTime))
        return;
    const reservation::StateChangeResult result =
        reservation::SetReservationState(*g_mainGlobal.GetConnection(), id, state, now, g_mainGlobal.m_nzhindex);
    if (result.outcome == reservation::StateChangeOutcome::Failed)
        MessageBox(this, result.message, QStringLiteral("错误"), MB_OK);
}

void CDlgBkyd::OnCheckIn()
{
    ChangeState(lobbix::Value(lobbix::ReservationState::CheckedIn));
}

void CDlgBkyd::OnCancelReservation()
{
    ChangeState(lobbix::Value(lobbix::ReservationState::Cancelled));
}

void CDlgBkyd::OnRestore()
{
    ChangeState(lobbix::Value(lobbix::ReservationState::Reserved));
}

// Left empty on purpose of the key handling: DialogKeys calls it for Enter, and with no accept()
// here the page stays open.
void CDlgBkyd::OnOK()
{
}

void CDlgBkyd::OnCancel()
{
    reject();
}
