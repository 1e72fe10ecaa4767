/*
 * Lists the rooms of one open bill and changes the registration of the selected one. A room number
 * starts a read off the window's thread; its result fills m_rooms and the list in the same order,
 * so a list row is also an index into m_rooms. A non-empty m_strBillNo marks the bill as loaded
 * and stops further loads. An edit checks the room against the database again, collects the new
 * values in a second dialog, posts them through m_presses, writes the log and only then updates
 * the row.
 */
#include "DlgKfnewsGhdj.h"

#include <rooms/DlgKfXgdjxx.h>
#include <rooms/RoomDialogs.h>
#include <rooms/RoomRegistration.h>

#include <common/AppContext.h>
#include <common/ColumnSizes.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/DateTime.h>
#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/Money.h>
#include <platform/OpeningReadControls.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace roomdialogs;

CDlgKfnewsGhdj::CDlgKfnewsGhdj(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("264"));
    setWindowTitle(QStringLiteral("更换登记"));

    m_editRoomNo = platform::NumberedEdit(this, 1144);
    // The limit counts GBK bytes, not characters, so a Chinese character uses two of them.
    platform::LimitGbkBytes(m_editRoomNo, columnsize::kNumberName);
    m_editRemark = ReadOnlyEdit(this, 1076);
    auto* kindBox = new QGroupBox(QStringLiteral("来宾类型"), this);
    auto* kindRow = new QHBoxLayout(kindBox);
    m_guestKinds = MakeGuestKindRadios(kindBox, kindRow);
    kindBox->setEnabled(false);
    m_list = platform::NumberedList(this, 1181,
                                    {{QStringLiteral("房号"), 120},
                                     {QStringLiteral("姓名"), 120},
                                     {QStringLiteral("单价"), 80},
                                     {QStringLiteral("入住"), 130},
                                     {QStringLiteral("预离"), 130},
                                     {QStringLiteral("类型"), 100}});
    QPushButton* edit = platform::NumberedButton(this, 1188, QStringLiteral("修改登记信息"));

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("当前房号"), this));
    top->addWidget(m_editRoomNo);
    top->addWidget(new QLabel(QStringLiteral("备注"), this));
    top->addWidget(m_editRemark, 1);
    top->addWidget(edit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(kindBox);
    layout->addWidget(m_list, 1);
    resize(760, 440);

    connect(edit, &QPushButton::clicked, this, &CDlgKfnewsGhdj::OnEditRegistration);
    // textEdited fires for typing only, not for setText, so UpdateData(false) can refill the edit
    // without starting another read.
    connect(m_editRoomNo, &QLineEdit::textEdited, this, [this] {
        m_strRoomNo = m_editRoomNo->text();
        LoadRoomBill();
    });
    // Accelerator table 158: Esc closes; Enter does nothing.
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });
}

CDlgKfnewsGhdj::~CDlgKfnewsGhdj()
{
    m_list->clear();
    m_rooms.clear();
}

// Only the room number travels back from the controls; remark and guest kind go one way, to the
// screen.
bool CDlgKfnewsGhdj::UpdateData(bool save)
{
    if (save) {
        m_strRoomNo = m_editRoomNo->text();
        return true;
    }
    m_editRoomNo->setText(m_strRoomNo);
    m_editRemark->setText(m_strRemark);
    CheckGuestKind(m_guestKinds, m_nGuestKind);
    return true;
}

void CDlgKfnewsGhdj::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

void CDlgKfnewsGhdj::OnInitDialog()
{
    if (m_initialised)
        return;
    // Set before the work starts, so a later show event, or a direct call followed by the first
    // show, does not initialise twice.
    m_initialised = true;
    UpdateData(false);
    m_editRoomNo->setEnabled(true);
    LoadRoomBill();
}

// The edit's enabled state is the record here: open until a bill has loaded, closed from then on.
bool CDlgKfnewsGhdj::RoomEditable() const
{
    return m_editRoomNo->isEnabled();
}

// Room number and venue kind are copied into the reading lambda on the window's thread, so the
// read does not touch the dialog's members while the user goes on typing.
void CDlgKfnewsGhdj::LoadRoomBill()
{
    if (!m_strBillNo.isEmpty())
        return;
    // The newest number typed is read; an earlier one still read shows nothing.
    varnik::ReadOnOpening<roomreg::OpenRoomBill>(
        m_list, &g_mainGlobal,
        [room = m_strRoomNo, venueKind = VenueKind()](CADODatabase& db) {
            return roomreg::ReadOpenRoomBill(db, room, venueKind, false);
        },
        [this](roomreg::OpenRoomBill bill) {
            if (bill.found == RoomBillLookup::BillClosed) {
                MessageBox(this, QStringLiteral("该账单已经结帐"), kPrompt, MB_OK);
                return;
            }
            // A number without an open bill, such as "12" on the way to "1203", passes silently
            // and the edit stays open. The bill number is tested again because a bill may have
            // been loaded after this read was started.
            if (bill.found != RoomBillLookup::Loaded || !m_strBillNo.isEmpty())
                return;
            m_strBillNo = bill.header.billNo;
            m_strRemark = bill.header.remark;
            m_nGuestKind = bill.header.guestKind;
            // The rooms must be in m_rooms before the loop, since ShowRow takes its data from
            // there. The rate mode names stay in the bill and are matched to the rooms by index.
            m_rooms = std::move(bill.rooms);
            m_list->clear();
            for (int row = 0; row < int(m_rooms.size()); ++row)
                ShowRow(row, bill.rateModeNames[size_t(row)]);
            UpdateData(false);
            m_editRoomNo->setEnabled(false);
        },
        [this](const QString& failure) { platform::ShowListReadFailure(m_list, failure); });
}

void CDlgKfnewsGhdj::ShowRow(int row)
{
    ShowRow(row, RoomTypeName(m_rooms[size_t(row)].m_nRateMode));
}

// Refills the row's item if there is one, else appends one at the end. New rows must therefore be
// shown in ascending order, or list row and room index drift apart.
void CDlgKfnewsGhdj::ShowRow(int row, const QString& rateModeName)
{
    const CRoomRegItem& room = m_rooms[size_t(row)];
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    if (!item)
        item = new QTreeWidgetItem(m_list);
    item->setText(0, room.m_strRoomNo);
    item->setText(1, room.m_strGuestName);
    item->setText(2, money::Format(room.m_fPrice));
    item->setText(3, platform::FormatDateTime(room.m_dtStart));
    item->setText(4, platform::FormatDateTime(room.m_dtEnd));
    item->setText(5, rateModeName);
}

QString CDlgKfnewsGhdj::RoomListText(int row, int column) const
{
    const QTreeWidgetItem* item = m_list->topLevelItem(row);
    return item ? item->text(column) : QString();
}

// A negative row clears the current item as well as the selection.
void CDlgKfnewsGhdj::SelectRow(int row)
{
    m_list->setCurrentItem(row < 0 ? nullptr : m_list->topLevelItem(row));
    if (row < 0)
        m_list->clearSelection();
}

void CDlgKfnewsGhdj::OnEditRegistration()
{
    QTreeWidgetItem* selected = m_list->currentItem();
    // An item can be current without being selected, so both are required before a room counts as
    // chosen.
    const int row = selected && selected->isSelected() ? m_list->indexOfTopLevelItem(selected) : -1;
    if (row < 0 || row >= int(m_rooms.size())) {
        MessageBox(this, QStringLiteral("请选择设置预离的房号"), kPrompt, MB_OK);
        return;
    }
    CRoomRegItem& room = m_rooms[size_t(row)];
    CADODatabase& main = *g_mainGlobal.GetConnection();
    // The list may be old by now, so the bill's rooms are read again. The room must still have its
    // usage row with nztbz=0 and still be among the bill's rooms, found by usage id.
    const std::vector<CRoomRegItem> current = roomreg::LoadRooms(main, m_strBillNo);
    const CRoomRegItem* usage = nullptr;
    bool inRoom = false;
    {
        CADORecordset rs(&main);
        if (!rs.Open(QStringLiteral("select * from tbl_jz_kdbhsyb where nkdbhsysy=? and nztbz=0"), {room.m_nUsageId}))
            return;
        inRoom = !rs.IsEOF();
    }
    // The pointer refers into the vector read above, which must stay unchanged while it is in use.
    for (const CRoomRegItem& candidate : current)
        if (candidate.m_nUsageId == room.m_nUsageId)
            usage = &candidate;
    if (!inRoom || !usage) {
        MessageBox(this, QStringLiteral("该房号已经离开!"), kPrompt, MB_OK);
        return;
    }

    CDlgKfXgdjxx dialog(nullptr);
    dialog.m_fPrice = room.m_fPrice;
    dialog.m_nRateMode = room.m_nRateMode;
    dialog.m_nPersons = room.m_nPersons;
    dialog.m_strRemark = m_strRemark;
    dialog.m_strGuestName = usage->m_strGuestName;
    dialog.m_strIdNumber = usage->m_strIdNumber;
    dialog.m_strAddress = usage->m_strAddress;
    if (RunModal(dialog) != IDOK)
        return;

    RegistrationChange change;
    change.usageId = room.m_nUsageId;
    change.billNo = m_strBillNo;
    change.price = dialog.m_fPrice;
    change.rateMode = dialog.m_nRateMode;
    change.persons = dialog.m_nPersons;
    change.guestName = dialog.m_strGuestName;
    change.idNumber = dialog.m_strIdNumber;
    change.address = dialog.m_strAddress;
    change.remark = dialog.m_strRemark;
    QString message;
    // Press need not run the lambda when an earlier press settles the matter, so the outcome needs
    // a starting value.
    ChangeOutcome changed = ChangeOutcome::Failed;
    const PressAnswer answer = m_presses.Press(
        &main, nullptr, roomreg::ChangeContent(change), roomreg::ChangeThatStands(change, room.m_strRoomNo),
        [&](const QString& key) {
            // The key goes into the change before posting, so a copy kept for an unknown outcome
            // carries it too.
            change.key = key;
            PressEnd press;
            changed = roomreg::ChangeRegistration(main, change, &message, &press);
            return press;
        });
    if (!answer.told.isEmpty())
        MessageBox(this, answer.told, kPrompt, MB_OK);
    switch (answer.step) {
    // Nothing was taken: the dialog stays as it is.
    case PressAnswer::Step::EarlierNotKnown:
    // m_pressedChange is kept here, as the earlier press is still the one to settle.
    case PressAnswer::Step::SameNotTaken: return;
    case PressAnswer::Step::ChangedNotTaken:
        // The change that stands is what the room shows now.
        if (m_pressedChange)
            for (size_t other = 0; other < m_rooms.size(); ++other)
                if (m_rooms[other].m_nUsageId == m_pressedChange->usageId) {
                    ShowChange(int(other), *m_pressedChange);
                    m_strRemark = m_pressedChange->remark;
                }
        m_pressedChange.reset();
        UpdateData(false);
        return;
    // This very change stands: what follows it is done now.
    case PressAnswer::Step::EarlierStands: changed = ChangeOutcome::Changed; break;
    case PressAnswer::Step::Pressed: break;
    }
    // At most one change is remembered: the one whose outcome this press left unknown.
    m_pressedChange.reset();
    if (answer.fate == PressFate::Unknown)
        m_pressedChange = change;
    switch (changed) {
    // The room can also leave between the check above and the posting.
    case ChangeOutcome::RoomLeft: MessageBox(this, QStringLiteral("该房号已经离开!"), kPrompt, MB_OK); return;
    case ChangeOutcome::Failed: ShowPostingFailure(this, message, false); return;
    case ChangeOutcome::Changed: break;
    }
    // Both lines are tried; the desk is told once when either is missing.
    QString failure;
    bool logged = true;
    // Compared in cents against the price still held in the list: 200.00 to 180.00 writes a price
    // line and the registration line, an unchanged price only the latter.
    if (!money::SameCents(dialog.m_fPrice, room.m_fPrice))
        logged = g_mainGlobal.WriteSystemLog(QStringLiteral("修改房间%1的房价").arg(room.m_strRoomNo), &failure) == 1;
    // A separate text keeps the reason of a failed price line when the second line succeeds; if
    // both fail, the second reason is shown.
    QString infoFailure;
    if (!g_mainGlobal.WriteSystemLog(QStringLiteral("修改房间%1的登记信息").arg(room.m_strRoomNo), &infoFailure)) {
        logged = false;
        failure = infoFailure;
    }
    if (!logged)
        MessageBox(this, CGlobal::LogNotWrittenText(QStringLiteral("登记信息已修改"), failure), kPrompt, MB_OK);

    // Must come after the price comparison, because it overwrites the old price that `room` refers
    // to. A missing log line does not prevent it.
    ShowChange(row, change);
    m_strRemark = change.remark;
    UpdateData(false);
}

// Updates memory and list only. The remark belongs to the bill, not to a room, so callers set
// m_strRemark themselves.
void CDlgKfnewsGhdj::ShowChange(int row, const RegistrationChange& change)
{
    CRoomRegItem& room = m_rooms[size_t(row)];
    room.m_fPrice = change.price;
    room.m_nRateMode = change.rateMode;
    room.m_nPersons = change.persons;
    room.m_strGuestName = change.guestName;
    room.m_strIdNumber = change.idNumber;
    room.m_strAddress = change.address;
    ShowRow(row);
}

void CDlgKfnewsGhdj::OnOK()
{
}

void CDlgKfnewsGhdj::OnCancel()
{
    // Changes already posted stay; closing takes nothing back.
    reject();
}
