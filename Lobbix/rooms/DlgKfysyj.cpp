/*
 * Takes further deposits on a guest room's bill. A typed or preset room number starts a read in
 * the background; ShowRoomBill copies the result into members and controls, and then the payment
 * edits, print buttons and save button come alive. A non-empty m_strBillNo marks the bill as
 * loaded and fixes the room. Saving and printing start with TakeAmounts, so the members hold what
 * is typed now. SaveDeposit copies them into a RoomDepositInput and posts it through m_presses;
 * its result decides whether the dialog may end. Printed pages are drawn from m_printData, which
 * is filled before the print frame is created.
 */
#include "DlgKfysyj.h"

#include <rooms/RoomDepositPosting.h>
#include <rooms/RoomDialogs.h>
#include <rooms/RoomKeyCard.h>
#include <rooms/RoomStayTimes.h>

#include <money/CheckoutMember.h>
#include <tags/DlgHyjzsr.h>

#include <common/AppContext.h>
#include <common/Codes.h>
#include <common/PaymentCheck.h>
#include <common/ColumnSizes.h>
#include <common/LobbixApp.h>
#include <devices/ComCtrlEx.h>
#include <devices/Ic4442Card.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/DateTime.h>
#include <platform/DialogControls.h>
#include <platform/EditInput.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/Money.h>
#include <platform/OpeningReadControls.h>
#include <platform/PrintFrame.h>
#include <platform/Profile.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace roomdialogs;

namespace {

constexpr int kRightManualCard = 69; // 人工输入卡号和密码

// The print options of kflbdjprint.ini, read when they are needed.
int PrintOption(const char* key, int defaultValue)
{
    // Without an application object the path has no directory in front, so it becomes
    // "/kflbdjprint.ini". An option that is not in the file gives defaultValue, which both callers
    // set to 0.
    const CLobbixApp* app = App();
    const QString file = (app ? app->m_strAppDir : QString()) + QStringLiteral("/kflbdjprint.ini");
    return GetPrivateProfileInt(QStringLiteral("SYSTEM"), QLatin1String(key), defaultValue, file);
}

} // namespace

// Only builds controls and connections: no device is opened and no bill is read here, because the
// caller may still set m_strRoomNo before the dialog is shown. That work waits for OnInitDialog.
CDlgKfysyj::CDlgKfysyj(QWidget* parent)
    : QDialog(parent)
    , m_pIcCard(std::make_unique<CIc4442Card>())
{
    setObjectName(QStringLiteral("263"));
    setWindowTitle(QStringLiteral("预收押金"));

    m_editRoomNo = platform::NumberedEdit(this, 1273);
    // The limit counts GBK bytes, not characters: a Chinese character takes two of them, a digit
    // one.
    platform::LimitGbkBytes(m_editRoomNo, columnsize::kNumberName);
    m_listRooms = platform::NumberedList(this, 1181,
                                         {{QStringLiteral("房号"), 80},
                                          {QStringLiteral("姓名"), 120},
                                          {QStringLiteral("单价"), 80},
                                          {QStringLiteral("入住"), 130},
                                          {QStringLiteral("预离"), 130},
                                          {QStringLiteral("类型"), 80}});
    m_listLines = platform::NumberedList(this, 1189,
                                         {{QStringLiteral("项目"), 200},
                                          {QStringLiteral("价格"), 120},
                                          {QStringLiteral("数目"), 120},
                                          {QStringLiteral("小计"), 120},
                                          {QStringLiteral("赠送"), 80}});
    m_editAdvance = ReadOnlyEdit(this, 1117);
    m_editCash = platform::NumberedEdit(this, 1140);
    m_editBankCard = platform::NumberedEdit(this, 1123);
    m_editTotal = ReadOnlyEdit(this, 1184);
    m_editPreAuth = platform::NumberedEdit(this, 1141);
    m_editPaid = ReadOnlyEdit(this, 1276);
    m_editRemark = ReadOnlyEdit(this, 1016);
    m_editMemberCard = platform::NumberedEdit(this, 1142);

    auto* kindBox = new QGroupBox(QStringLiteral("来宾类型"), this);
    auto* kindRow = new QHBoxLayout(kindBox);
    m_guestKinds = MakeGuestKindRadios(kindBox, kindRow);

    auto* memberBox = new QGroupBox(QStringLiteral("会员信息"), this);
    m_editMemberNo = ReadOnlyEdit(memberBox, 1061);
    m_editMemberName = ReadOnlyEdit(memberBox, 1066);
    m_editCardBalance = ReadOnlyEdit(memberBox, 1067);
    m_editPoints = ReadOnlyEdit(memberBox, 1068);
    m_btnManual = platform::NumberedButton(memberBox, 1232, QStringLiteral("手动录入"));
    auto* memberGrid = new QGridLayout(memberBox);
    const std::pair<const char*, QLineEdit*> memberFields[] = {{"会员编号", m_editMemberNo},
                                                               {"会员姓名", m_editMemberName},
                                                               {"卡上余额", m_editCardBalance},
                                                               {"当前积分", m_editPoints}};
    for (int i = 0; i < 4; ++i) {
        memberGrid->addWidget(new QLabel(QString::fromUtf8(memberFields[i].first), memberBox), i, 0);
        memberGrid->addWidget(memberFields[i].second, i, 1);
    }
    memberGrid->addWidget(m_btnManual, 4, 1, Qt::AlignRight);

    auto* moneyBox = new QGroupBox(QStringLiteral("交款"), this);
    auto* moneyGrid = new QGridLayout(moneyBox);
    const std::pair<const char*, QLineEdit*> amounts[] = {
        {"合计", m_editTotal}, {"已交", m_editPaid},     {"预收", m_editAdvance},      {"现金", m_editCash},
        {"POS", m_editBankCard}, {"预授权", m_editPreAuth}, {"会员卡", m_editMemberCard}, {"备注", m_editRemark}};
    // Two label and edit pairs share each grid row. For i = 5, "预授权", the row is 5 / 2 = 2, the
    // label goes to column (5 % 2) * 2 = 2 and the edit to column 3.
    for (int i = 0; i < int(std::size(amounts)); ++i) {
        moneyGrid->addWidget(new QLabel(QString::fromUtf8(amounts[i].first), moneyBox), i / 2, (i % 2) * 2);
        moneyGrid->addWidget(amounts[i].second, i / 2, (i % 2) * 2 + 1);
    }

    m_btnMakeCard = platform::NumberedButton(this, 1014, QStringLiteral("制卡"));
    m_checkLoss = platform::NumberedCheck(this, 1364, QStringLiteral("挂失"));
    const platform::ButtonRow buttons = platform::MakeButtonRow(this, {{1012, QStringLiteral("打印登记表")},
                                                                       {1013, QStringLiteral("打印押金单")},
                                                                       {1011, QStringLiteral("保存(Ctrl+S)")},
                                                                       {2, QStringLiteral("放弃(Esc)")}});
    m_btnPrintRegistration = buttons.Button(1012);
    m_btnPrintDeposit = buttons.Button(1013);
    m_btnSave = buttons.Button(1011);
    // Both go in at position 0, so the one inserted last stands first: the row reads "制卡", "挂失",
    // then the four buttons made above.
    buttons.layout->insertWidget(0, m_checkLoss);
    buttons.layout->insertWidget(0, m_btnMakeCard);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("交款房号"), this));
    top->addWidget(m_editRoomNo);
    top->addWidget(kindBox, 1);
    auto* lower = new QHBoxLayout;
    lower->addWidget(moneyBox, 3);
    lower->addWidget(memberBox, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_listRooms, 2);
    layout->addWidget(m_listLines, 2);
    layout->addLayout(lower);
    layout->addLayout(buttons.layout);
    resize(900, 640);

    // textEdited fires for typing but not for setText, so UpdateData(false) can write the number
    // back without starting another read. The member is set first because LoadRoomBill reads the
    // room from m_strRoomNo.
    connect(m_editRoomNo, &QLineEdit::textEdited, this, [this] {
        m_strRoomNo = m_editRoomNo->text();
        LoadRoomBill();
    });
    connect(m_btnSave, &QPushButton::clicked, this, &CDlgKfysyj::OnSave);
    connect(m_btnPrintRegistration, &QPushButton::clicked, this, &CDlgKfysyj::OnPrintRegistration);
    connect(m_btnPrintDeposit, &QPushButton::clicked, this, &CDlgKfysyj::OnPrintDeposit);
    connect(m_btnMakeCard, &QPushButton::clicked, this, &CDlgKfysyj::OnMakeCard);
    connect(m_btnManual, &QPushButton::clicked, this, &CDlgKfysyj::OnManualMember);
    connect(buttons.Button(2), &QPushButton::clicked, this, &CDlgKfysyj::OnCancel);
    for (QLineEdit* edit : {m_editCash, m_editBankCard, m_editPreAuth, m_editMemberCard})
        edit->installEventFilter(this);
    // No accelerator table: Esc reaches the cancel handler, Enter does nothing.
    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });
}

// Mirrors the opening in OnInitDialog: the serial reader exists only if it was created there,
// while the IC card object always exists and is closed only when the configured medium is the IC
// card.
CDlgKfysyj::~CDlgKfysyj()
{
    m_listRooms->clear();
    m_listLines->clear();
    if (m_comReader)
        m_comReader->Close();
    const CLobbixApp* app = App();
    if (app && Is(app->m_nMemberCardKind, lobbix::CardMedium::IcCard))
        m_pIcCard->Close();
}

// Saving reads neither the guest kind nor the read-only fields back; the guest kind is taken from
// the radios when a form is printed. Loading overwrites all four amount edits with the members, so
// a call while someone is typing would lose what has not been taken yet.
bool CDlgKfysyj::UpdateData(bool save)
{
    if (!save) {
        m_editRoomNo->setText(m_strRoomNo);
        CheckGuestKind(m_guestKinds, m_nGuestKind);
        m_editTotal->setText(money::Format(m_fTotal));
        m_editPaid->setText(money::Format(m_fPaid));
        m_editAdvance->setText(money::Format(m_fAdvance));
        m_editCash->setText(money::Format(m_fCash));
        m_editBankCard->setText(money::Format(m_fBankCard));
        m_editPreAuth->setText(money::Format(m_fPreAuth));
        m_editMemberCard->setText(money::Format(m_fMemberCard));
        m_editRemark->setText(m_strRemark);
        m_editMemberNo->setText(m_strMemberNo);
        m_editMemberName->setText(m_strMemberName);
        m_editCardBalance->setText(money::Format(m_fCardBalance));
        m_editPoints->setText(money::Format(m_fPoints));
        m_checkLoss->setChecked(m_bLoss);
        return true;
    }
    // The amounts are parsed into a local array and copied to the members only after all four have
    // passed. If cash reads as 200 but POS is refused, m_fCash keeps its earlier value and the sum
    // never mixes old and new amounts.
    double parts[4] = {m_fCash, m_fBankCard, m_fPreAuth, m_fMemberCard};
    QLineEdit* edits[4] = {m_editCash, m_editBankCard, m_editPreAuth, m_editMemberCard};
    for (int i = 0; i < 4; ++i)
        if (!platform::ReadAmountEdit(edits[i], money::kPaymentField, parts[i], kPrompt))
            return false;
    m_fCash = parts[0];
    m_fBankCard = parts[1];
    m_fPreAuth = parts[2];
    m_fMemberCard = parts[3];
    m_strRoomNo = m_editRoomNo->text();
    m_bLoss = m_checkLoss->isChecked();
    return true;
}

// Qt sends a show event each time the dialog becomes visible, so the flag keeps a second one from
// opening the reader again and resetting the edits.
void CDlgKfysyj::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

void CDlgKfysyj::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    const CLobbixApp* app = App();
    // -1 stands for no application object. It must match no CardMedium value, since the serial
    // reader branch uses app without checking it.
    const int medium = app ? app->m_nMemberCardKind : -1;
    if (Is(medium, lobbix::CardMedium::SerialReader)) {
        m_comReader = std::make_unique<CComCtrlEx>();
        // Connected before the port is opened, so that a card read right after opening already
        // reaches OnCardNoRead.
        connect(m_comReader.get(), &CComCtrlEx::CardNoRead, this, &CDlgKfysyj::OnCardNoRead);
        m_comReader->Open(this, app->m_strCardReaderPort);
    } else if (Is(medium, lobbix::CardMedium::IcCard)) {
        m_pIcCard->Open();
    }
    UpdateData(false);
    // EnablePayment does not cover the member card edit, so it is switched off separately.
    // ReadBillMember or ShowMemberRow switches it on.
    m_editMemberCard->setEnabled(false);
    EnablePayment(false);
    // A room number set by the caller is loaded here, as writing it into the edit does not emit
    // textEdited.
    LoadRoomBill();
    const bool lock = app && !Is(app->m_nLockKind, lobbix::LockKind::None);
    m_btnMakeCard->setVisible(lock);
    m_checkLoss->setVisible(lock);
    m_btnManual->setEnabled(HasRight(kRightManualCard));
}

// The room edit is switched opposite to the payment controls: either a room can be chosen or money
// can be taken, never both. That keeps the typed amounts tied to the bill on screen.
void CDlgKfysyj::EnablePayment(bool enable)
{
    m_editRoomNo->setEnabled(!enable);
    for (QWidget* control : std::initializer_list<QWidget*>{m_editCash, m_editBankCard, m_editPreAuth,
                                                            m_btnPrintRegistration, m_btnPrintDeposit, m_btnSave})
        control->setEnabled(enable);
}

bool CDlgKfysyj::PaymentEnabled() const
{
    // The save button's state is the only record of whether payment is open; EnablePayment
    // switches it together with the other payment controls.
    return m_btnSave->isEnabled();
}

// Runs on every edit of the room number until a bill is loaded. Room and venue kind are captured
// by value because the read runs off the window's thread and must not touch the dialog's members.
void CDlgKfysyj::LoadRoomBill()
{
    if (BillLoaded())
        return;
    // The newest number typed is read; an earlier one still read shows nothing.
    varnik::ReadOnOpening<roomreg::OpenRoomBill>(
        m_listRooms, &g_mainGlobal,
        [room = m_strRoomNo, venueKind = VenueKind()](CADODatabase& db) {
            return roomreg::ReadOpenRoomBill(db, room, venueKind, true);
        },
        [this](roomreg::OpenRoomBill bill) { ShowRoomBill(std::move(bill)); },
        [this](const QString& failure) {
            platform::ShowListReadFailure(m_listRooms, failure);
            platform::ShowListReadFailure(m_listLines, failure);
        });
}

void CDlgKfysyj::ShowRoomBill(roomreg::OpenRoomBill bill)
{
    // Checked again on arrival, since a bill may have been shown between the start of this read
    // and its answer.
    if (BillLoaded())
        return;
    if (bill.found == RoomBillLookup::BillClosed) {
        MessageBox(this, QStringLiteral("该账单已经结帐"), kPrompt, MB_OK);
        return;
    }
    // Any other result is passed over without a box: the number is looked up at each keystroke, so
    // typing 801 also asks for 8 and 80, which need not be rooms with a bill.
    if (bill.found != RoomBillLookup::Loaded)
        return;
    const CLobbixApp* app = App();
    // The estimate needs valid day times. They are checked before any member is set, so after this
    // refusal BillLoaded is still false, payment stays off and another room can be typed.
    if (!app || !roomstay::DayTimesOf(*app).IsValid()) {
        MessageBox(this,
                   roomstay::DayTimesRefusal(app ? app->m_strShiftStart : QString(),
                                             app ? app->m_strCheckoutTime : QString()),
                   kPrompt, MB_OK);
        return;
    }
    const RoomBillHeader& header = bill.header;
    // From this line on BillLoaded is true, which stops later reads from replacing the bill and
    // lets the amount edits be totalled when they lose focus.
    m_strBillNo = header.billNo;
    m_strRemark = header.remark;
    m_nGuestKind = header.guestKind;
    m_fPaid = header.paid;
    m_strMemberNo = header.memberNo;
    m_nCompanyId = header.companyId;

    m_rooms = std::move(bill.rooms);
    m_listRooms->clear();
    // Rows are added in the order of m_rooms, one for each room, and OnMakeCard relies on a row
    // number being an index into m_rooms. bill.rateModeNames runs parallel to the rooms and must
    // be at least as long.
    for (size_t i = 0; i < m_rooms.size(); ++i) {
        const CRoomRegItem& room = m_rooms[i];
        auto* row = new QTreeWidgetItem(m_listRooms);
        row->setText(0, room.m_strRoomNo);
        row->setText(1, room.m_strGuestName);
        row->setText(2, money::Format(room.m_fPrice));
        row->setText(3, platform::FormatDateTime(room.m_dtStart));
        row->setText(4, platform::FormatDateTime(room.m_dtEnd));
        row->setText(5, bill.rateModeNames[i]);
    }
    m_lines = std::move(bill.lines);
    m_listLines->clear();
    for (const CConsumeLineItem& line : m_lines) {
        auto* row = new QTreeWidgetItem(m_listLines);
        row->setText(0, line.m_strName);
        row->setText(1, money::Format(line.m_fPrice));
        row->setText(2, money::Format(line.m_fQuantity));
        // The subtotal is price times quantity for gifts too: 15 times 2 shows as 30 whether the
        // last column says "赠送" or "购买".
        row->setText(3, money::Format(line.m_fPrice * line.m_fQuantity));
        row->setText(4, line.m_nGift != 0 ? QStringLiteral("赠送") : QStringLiteral("购买"));
    }
    // The bill's member follows once read; its card pays only then.
    m_editMemberCard->setEnabled(false);
    if (!m_strMemberNo.isEmpty())
        ReadBillMember();
    UpdateData(false);
    EstimateCharges();
    EnablePayment(true);
}

// A number for which no member row is found still enables the member card edit, and a posting that
// then answers MemberMissing is refused in SaveDeposit. A failed read leaves the edit disabled and
// marks the name field, with the error text as its tooltip.
void CDlgKfysyj::ReadBillMember()
{
    varnik::ReadOnOpening<std::optional<CheckoutMember>>(
        m_editMemberNo, &g_memberGlobal,
        [number = m_strMemberNo](CADODatabase& db) -> std::optional<CheckoutMember> {
            CheckoutMember member;
            if (!checkout::ReadMember(db, number, member))
                return std::nullopt;
            return member;
        },
        [this](std::optional<CheckoutMember> member) {
            if (member)
                ShowMemberRow(*member);
            m_editMemberCard->setEnabled(true);
        },
        [this](const QString& failure) {
            m_editMemberName->setPlaceholderText(platform::ReadFailedEntryText());
            m_editMemberName->setToolTip(failure);
        });
}

void CDlgKfysyj::EstimateCharges()
{
    const CLobbixApp* app = App();
    if (!app)
        return;
    // Computed from the loaded rooms and lines, the hourly room setting and the day times that
    // ShowRoomBill has checked. Amounts already paid are not passed in, so the total is not what
    // remains to be paid.
    m_fTotal = roomreg::EstimateBill(m_rooms, m_lines, app->m_nHourlyRoomHours, roomstay::DayTimesOf(*app));
    m_editTotal->setText(money::Format(m_fTotal));
}

// Keeps "预收" in step while the user moves between the amount edits. The result can be ignored
// here, because saving and printing take the amounts again and stop on a refusal themselves.
void CDlgKfysyj::OnPaymentKillFocus()
{
    TakeAmounts();
}

// Reads on the calling thread over the shared member connection, unlike ReadBillMember. On an
// empty number, a closed connection or an unknown member it returns false and leaves the member
// shown before in place.
bool CDlgKfysyj::ShowMember(const QString& memberNo)
{
    CADODatabase* member = g_memberGlobal.GetConnection();
    CheckoutMember row;
    if (memberNo.isEmpty() || !member || !member->IsOpen() || !checkout::ReadMember(*member, memberNo, row))
        return false;
    ShowMemberRow(row);
    return true;
}

// Replaces the member that SaveDeposit will post for, whichever way it was found. Only the member
// controls are written; UpdateData(false) would also reset the amounts being typed. The
// placeholder and tooltip are cleared because an earlier failed read may have set them.
void CDlgKfysyj::ShowMemberRow(const CheckoutMember& row)
{
    m_strMemberNo = row.number;
    m_strMemberName = row.name;
    m_fCardBalance = row.remain;
    m_fPoints = row.points;
    m_editMemberNo->setText(m_strMemberNo);
    m_editMemberName->setPlaceholderText(QString());
    m_editMemberName->setToolTip(QString());
    m_editMemberName->setText(m_strMemberName);
    m_editCardBalance->setText(money::Format(m_fCardBalance));
    m_editPoints->setText(money::Format(m_fPoints));
    m_editMemberCard->setEnabled(true);
}

void CDlgKfysyj::OnManualMember()
{
    // Only while its button is enabled, which takes right 69.
    if (!m_btnManual->isEnabled())
        return;
    CDlgHyjzsr dialog(nullptr);
    if (RunModal(dialog) != IDOK)
        return;
    ShowMember(dialog.m_strCardNo);
}

void CDlgKfysyj::OnCardNoRead()
{
    if (m_comReader)
        ShowMember(m_comReader->m_strCardNo);
}

bool CDlgKfysyj::TakeAmounts()
{
    if (!UpdateData(true))
        return false;
    // Summed in whole cents so that binary fractions cannot creep in: cash 0.10 and POS 0.20 give
    // 10 + 20 = 30 cents, shown as 0.30, while adding the doubles gives slightly more than 0.3.
    m_fAdvance = money::FromCents(money::ToCents(m_fCash) + money::ToCents(m_fBankCard) + money::ToCents(m_fPreAuth)
                                  + money::ToCents(m_fMemberCard));
    m_editAdvance->setText(money::Format(m_fAdvance));
    return true;
}

// True means the dialog may end, not that money was written: a zero advance and an earlier deposit
// found standing return true as well. False keeps the dialog open with the typed amounts.
bool CDlgKfysyj::SaveDeposit()
{
    // What is posted is what is typed now, whether or not an amount edit
    // was left before.
    if (!TakeAmounts())
        return false;
    // Comes before the bill and the clock are looked at, so that leaving with no amount typed
    // needs neither.
    if (money::IsZero(m_fAdvance))
        return true;
    CLobbixApp* app = App();
    if (!app || !BillLoaded())
        return false;
    QDateTime now;
    if (!ReadStepTime(this, now, ServerTime))
        return false;
    RoomDepositInput input;
    input.billNo = m_strBillNo;
    input.total = m_fTotal;
    input.cash = m_fCash;
    input.bankCard = m_fBankCard;
    input.preAuth = m_fPreAuth;
    // An amount on the member card counts only with a member to charge; without a member number it
    // is posted as 0.
    input.memberCard = m_strMemberNo.isEmpty() ? 0.0 : m_fMemberCard;
    input.memberNo = m_strMemberNo;
    input.venueKind = app->m_nVenueKind;
    input.venueName = app->m_strVenueName;
    input.account = g_mainGlobal.m_nzhindex;
    input.now = now;
    // The card object exists under every medium, so it is handed over only when IC cards are the
    // configured one.
    if (Is(app->m_nMemberCardKind, lobbix::CardMedium::IcCard))
        input.icCard = m_pIcCard.get();
    input.memberCardCode = app->m_nMemberCardCode;

    RoomDepositResult result;
    CADODatabase& main = *g_mainGlobal.GetConnection();
    // The content and the check for a standing deposit are built from the input before the press
    // supplies its key. The posting itself runs inside the callback, which puts that key into the
    // input first, so the key must not be set anywhere else.
    const PressAnswer answer = m_presses.Press(
        &main, g_memberGlobal.GetConnection(), roomdeposit::DepositContent(input), roomdeposit::DepositThatStands(input),
        [&](const QString& key) {
            input.postingKey = key;
            result = roomdeposit::PostDeposit(main, g_memberGlobal.GetConnection(), input);
            return result.press;
        });
    if (!answer.told.isEmpty())
        MessageBox(this, answer.told, kPrompt, MB_OK);
    // Decided before the outcome is looked at: result is filled only by the callback, so it has a
    // meaning only for Step::Pressed.
    switch (answer.step) {
    // Nothing was taken: the dialog stays, what is typed taken by the next press.
    case PressAnswer::Step::EarlierNotKnown:
    case PressAnswer::Step::SameNotTaken: return false;
    // A deposit found standing changed the bill: the dialog ends, to be opened again on the bill as it stands.
    case PressAnswer::Step::EarlierStands:
    case PressAnswer::Step::ChangedNotTaken: return true;
    case PressAnswer::Step::Pressed: break;
    }
    // A refusal after the member had paid whose give-up failed holds the payment too.
    const auto refuse = [&](const QString& text) { ShowPostingRefusal(this, text, result.memberSidePending); };
    // Saved and NothingToPost return true. The other cases show their text and break to the return
    // false at the end, so a newly added outcome without a case of its own would keep the dialog
    // open without a word.
    switch (result.outcome) {
    case RoomDepositOutcome::Saved:
        // A member left with a posting whose undo is not covered.
        if (!result.message.isEmpty())
            MessageBox(this, result.message, kPrompt, MB_OK);
        return true;
    case RoomDepositOutcome::NothingToPost: return true;
    case RoomDepositOutcome::InvalidAmount: refuse(QStringLiteral("金额不正确，不能保存")); break;
    case RoomDepositOutcome::BillClosed: refuse(QStringLiteral("该账单已经结帐")); break;
    case RoomDepositOutcome::MemberMissing: refuse(QStringLiteral("没有该会员")); break;
    case RoomDepositOutcome::InsufficientBalance: refuse(QStringLiteral("储值金额不足")); break;
    case RoomDepositOutcome::IllegalCard: refuse(QStringLiteral("非法卡")); break;
    case RoomDepositOutcome::CardWriteFailed: refuse(QStringLiteral("写卡失败")); break;
    case RoomDepositOutcome::StoredValueOfAnotherMember:
        refuse(lobbix::StoredValueOfAnotherMemberText(result.message));
        break;
    case RoomDepositOutcome::Failed: ShowPostingFailure(this, result.message, result.memberSidePending); break;
    }
    return false;
}

void CDlgKfysyj::OnSave()
{
    // The slot is public and can be called without the button, so the button's state is checked
    // here too; before a bill is shown nothing can be saved.
    if (!m_btnSave->isEnabled())
        return;
    if (SaveDeposit())
        accept();
}

void CDlgKfysyj::OnCancel()
{
    if (m_nDepositSlipsPrinted > 0 && BillLoaded()) {
        // An amount that is refused keeps the dialog open, because it cannot be known what the
        // printed slip should put on the bill.
        if (!TakeAmounts())
            return;
        // The slip in the guest's hand must be on the bill before the dialog goes.
        if (!money::IsZero(m_fAdvance) && !SaveDeposit())
            return;
    }
    // Also reached after SaveDeposit has posted, so the dialog ends as rejected and that result
    // does not tell the caller whether a deposit was written.
    reject();
}

void CDlgKfysyj::OnOK()
{
}

// accept() and reject() both end here. The flag is set before the base class runs, so a close
// event arriving while it ends the dialog is accepted and does not go through OnCancel again.
void CDlgKfysyj::done(int result)
{
    m_bEnded = true;
    QDialog::done(result);
}

void CDlgKfysyj::closeEvent(QCloseEvent* event)
{
    // Otherwise the close box would leave a printed slip unposted.
    if (!m_bEnded)
        OnCancel();
    // OnCancel sets m_bEnded through reject() when it lets the dialog go. If it is still false, a
    // posting or an amount was refused and the window must stay.
    if (m_bEnded)
        event->accept();
    else
        event->ignore();
}

bool CDlgKfysyj::eventFilter(QObject* watched, QEvent* event)
{
    // Before a bill is loaded there is nothing to total. The event is then passed on to the base
    // class, so the edit still handles its own loss of focus.
    if (event->type() == QEvent::FocusOut && IsKillFocus(event) && BillLoaded())
        OnPaymentKillFocus();
    return QDialog::eventFilter(watched, event);
}

// A negative row clears both the current item and the selection, which is the state OnMakeCard
// answers with "请选择房间".
void CDlgKfysyj::SelectRoom(int row)
{
    m_listRooms->setCurrentItem(row < 0 ? nullptr : m_listRooms->topLevelItem(row));
    if (row < 0)
        m_listRooms->clearSelection();
}

QString CDlgKfysyj::LineListText(int row, int column) const
{
    const QTreeWidgetItem* item = m_listLines->topLevelItem(row);
    // A row outside the list gives an empty string.
    return item ? item->text(column) : QString();
}

void CDlgKfysyj::OnMakeCard()
{
    // Read straight from the box, not through UpdateData, so a half-typed amount cannot stop a key
    // card from being made.
    m_bLoss = m_checkLoss->isChecked();
    QTreeWidgetItem* selected = m_listRooms->currentItem();
    // The current item must also be selected, because Qt can keep a current item after its
    // selection was cleared. Otherwise a card could be made for a room that is not highlighted.
    const int row = selected && selected->isSelected() ? m_listRooms->indexOfTopLevelItem(selected) : -1;
    if (row < 0 || row >= int(m_rooms.size())) {
        MessageBox(this, QStringLiteral("请选择房间"), kPrompt, MB_OK);
        return;
    }
    CLobbixApp* app = App();
    if (!app)
        return;
    RoomKeyCard card(*app, g_mainGlobal, [this](const QString& text, unsigned buttons) {
        return MessageBox(this, text, kPrompt, buttons);
    });
    QDateTime now;
    if (!ReadStepTime(this, now, ServerTime))
        return;
    card.Issue(m_rooms[size_t(row)], now, m_bLoss);
}

RoomPrintData CDlgKfysyj::PrintData() const
{
    CLobbixApp* app = App();
    RoomPrintData data;
    data.billNo = m_strBillNo;
    data.serialNo = m_strSerialNo;
    data.rooms = m_rooms;
    // The names are looked up again from the rate mode, since ShowRoomBill keeps the rooms but not
    // the names that came with them.
    for (const CRoomRegItem& room : m_rooms)
        data.rateModeNames.push_back(RoomTypeName(room.m_nRateMode));
    data.total = m_fTotal;
    data.paid = m_fPaid;
    data.advance = m_fAdvance;
    data.cash = m_fCash;
    data.bankCard = m_fBankCard;
    data.preAuth = m_fPreAuth;
    data.remark = m_strRemark;
    data.printType = PrintOption("printType", 0);
    if (app) {
        data.venueName = app->m_strVenueName;
        data.guestKindName = app->GetGuestTypeName(CheckedGuestKind(m_guestKinds));
        data.checkoutTime = app->m_strCheckoutTime;
        data.halfDayMinutes = app->m_nCssj2;
        data.fullDayMinutes = app->m_nCssj3;
        data.footer1 = app->m_strReceiptFooter1;
    }
    // The company as the bill holds it when the slip is drawn.
    CADODatabase& db = *g_mainGlobal.GetConnection();
    int companyId = 0;
    const std::unique_ptr<CADORecordset> bill(
        db.Query(QStringLiteral("select nxydwsy from tbl_jz_kdjl where strkdh=?"), {m_strBillNo}));
    if (bill && !bill->IsEOF())
        companyId = bill->FieldInt(0);
    // With no bill row, or a company number of 0, the second query is skipped and the company name
    // stays empty; that is not an error.
    if (companyId > 0) {
        const std::unique_ptr<CADORecordset> company(
            db.Query(QStringLiteral("select strxydw from tbl_base_xydw where nxydwsy=?"), {companyId}));
        if (company && !company->IsEOF())
            data.companyName = company->FieldString(0);
    }
    data.printedAt = ServerTime();
    return data;
}

// Both print handlers come through here, so that a database error turns into a box instead of
// leaving a button's slot as an exception.
std::optional<RoomPrintData> CDlgKfysyj::ReadPrintData()
{
    try {
        return PrintData();
    } catch (const CAdoError& error) {
        MessageBox(this, PrintReadFailedText(error.Description()), QStringLiteral("错误"), MB_OK | MB_ICONERROR);
        return std::nullopt;
    }
}

void CDlgKfysyj::PrintPageCallback(QPainter* painter, CPrintInfo* info, int, void* owner)
{
    // The cast holds only because Print passes this dialog as the owner. Drawing uses m_nPrintKind
    // and m_printData alone, not the controls, which belong to the UI thread.
    auto* dialog = static_cast<CDlgKfysyj*>(owner);
    if (!dialog || !painter || !info)
        return;
    if (dialog->m_nPrintKind == 0)
        roomprint::DrawRegistrationPage(*painter, *info, dialog->m_printData);
    else
        roomprint::DrawDepositSlipPage(*painter, *info, dialog->m_printData);
}

void CDlgKfysyj::Print(int kind, int pages, const QString& title, RoomPrintData data)
{
    // Kind and data must both be in place before a frame is created, because its pages are drawn
    // from them. Kind 0 draws the registration form, any other value the deposit slip.
    m_nPrintKind = kind;
    // Read before: the pages are drawn off the UI thread, from what was read.
    m_printData = std::move(data);
    QWidget* mainWindow = nullptr;
    if (PrintOption("preview", 0) == 1) {
        // The preview is modal: the dialog its pages are drawn from stays
        // until the preview is closed.
        auto* frame = new CMainPrintFrame(&CDlgKfysyj::PrintPageCallback, mainWindow, this, 0, pages, title);
        frame->RunModal();
    } else {
        new CMainPrintFrame(&CDlgKfysyj::PrintPageCallback, mainWindow, this, 1, pages);
    }
}

void CDlgKfysyj::OnPrintRegistration()
{
    // The amounts are taken first so the form shows what is typed, even if it is not saved yet.
    // This form takes no serial number and is not counted as a slip, so printing it does not make
    // OnCancel post anything.
    if (!m_btnPrintRegistration->isEnabled() || !TakeAmounts())
        return;
    const std::optional<QString> operatorName = PrintOperatorName(this);
    if (!operatorName)
        return;
    std::optional<RoomPrintData> data = ReadPrintData();
    if (!data)
        return;
    data->operatorName = *operatorName;
    Print(0, roomprint::RegistrationPageCount(int(m_rooms.size())), QStringLiteral("客房登记单"), std::move(*data));
}

void CDlgKfysyj::OnPrintDeposit()
{
    if (!m_btnPrintDeposit->isEnabled() || !TakeAmounts())
        return;
    CLobbixApp* app = App();
    if (!app)
        return;
    // Read before a serial number is taken for a slip that would not print.
    const std::optional<QString> operatorName = PrintOperatorName(this);
    if (!operatorName)
        return;
    std::optional<RoomPrintData> data = ReadPrintData();
    if (!data)
        return;
    data->operatorName = *operatorName;
    try {
        // Taken last, after each step that can still give up. If this fails no slip is printed and
        // the count stays as it was, so leaving the dialog posts nothing.
        m_strSerialNo = app->GetNextSerialNo();
    } catch (const CAdoError& error) {
        MessageBox(this, error.Description(), kPrompt, MB_OK);
        return;
    }
    QString failure;
    // A log that cannot be written only brings a message; the serial number is already used, so
    // the slip is printed all the same.
    if (!g_mainGlobal.WriteSystemLog(QStringLiteral("使用流水号:%1").arg(m_strSerialNo), &failure))
        MessageBox(this, CGlobal::LogNotWrittenText(QStringLiteral("流水号%1已取用").arg(m_strSerialNo), failure),
                   kPrompt, MB_OK);
    // ReadPrintData ran before the new number was drawn and copied the one of the previous slip,
    // or an empty one for the first, so it is replaced here.
    data->serialNo = m_strSerialNo;
    Print(1, 1, QStringLiteral("客房押金单"), std::move(*data));
    // From now on OnCancel posts a typed advance before it lets the dialog go.
    ++m_nDepositSlipsPrinted;
}
