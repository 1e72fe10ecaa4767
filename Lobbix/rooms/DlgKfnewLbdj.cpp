/*
 * Registers guests into vacant rooms: rooms are gathered one by one in m_rooms, and OnSave posts
 * them as one bill with the advance payment. UpdateData carries values between the fields and the
 * members, in the direction its argument gives. Adding a room waits for three background reads,
 * the server's time, the room types and the price of the number entered, which EnableAdd checks
 * together. Saving goes through m_presses, which keeps track of a save whose outcome is unknown,
 * so that the next press settles that one first. Finding a member, by card or by hand, opens the
 * member card amount.
 */
#include "DlgKfnewLbdj.h"

#include <algorithm>

#include <rooms/RegionLookup.h>
#include <rooms/RoomCheckInPosting.h>
#include <rooms/RoomDialogs.h>

#include <reservations/DlgXzxydw.h>
#include <money/CheckoutMember.h>
#include <tags/DlgHyjzsr.h>

#include <common/AppContext.h>
#include <common/Codes.h>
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
#include <platform/OpeningRead.h>
#include <platform/OpeningReadControls.h>
#include <platform/PlainText.h>

#include <QButtonGroup>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace roomdialogs;

namespace {

constexpr int kRightManualCard = 69; // 人工输入卡号和密码
constexpr int kMemberNumberBytes = 100; // tbl_Member_Manage.strMemberNumber

// The first entry matches the default of m_strIdType, and OnIdNumberChange compares with that same
// text to decide whether the number yields an address. Changing the wording here means changing it
// in those places too.
const char* const kIdTypes[] = {"身份证", "军官证", "驾驶证", "士兵证", "护照", "警察证", "临时身份证", "户口薄"};

} // namespace

CDlgKfnewLbdj::CDlgKfnewLbdj(QWidget* parent)
    : QDialog(parent)
    , m_strIdType(QStringLiteral("身份证"))
    , m_pIcCard(std::make_unique<CIc4442Card>())
{
    setObjectName(QStringLiteral("262"));
    setWindowTitle(QStringLiteral("来宾登记"));

    const CLobbixApp* app = App();
    // The result may be invalid, for instance when the settings cannot be read as times. Code that
    // derives a departure from it tests IsValid first, and OnAddRoom refuses to go on without it.
    m_dayTimes = app ? roomstay::DayTimesOf(*app) : roomstay::ReadDayTimes(QString(), QString());

    // Guest kind.
    auto* kindBox = new QGroupBox(QStringLiteral("来宾类型"), this);
    auto* kindRow = new QHBoxLayout(kindBox);
    m_guestKinds = MakeGuestKindRadios(kindBox, kindRow);

    // The room and the guest.
    m_editRoomNo = platform::NumberedEdit(this, 1014);
    // The limit counts GBK bytes, not characters. A Chinese character takes two bytes and an ASCII
    // letter one, so a name of three Chinese characters and two digits uses 8.
    platform::LimitGbkBytes(m_editRoomNo, columnsize::kNumberName);
    m_editCheckIn = MakeTimeShow(this, 1125);
    m_editDeparture = MakeTimeShow(this, 1126);
    m_comboPriceKind = platform::NumberedDropList(this, 1392);
    // The data values equal the positions: OnRoomNoChange tests the data for 1, while
    // SelectPriceKind sets the position. An entry put in between would break one of them.
    m_comboPriceKind->addItem(QStringLiteral("普通"), 0);
    m_comboPriceKind->addItem(QStringLiteral("VIP"), 1);
    m_editPrice = platform::NumberedEdit(this, 1172);
    m_comboRateMode = platform::NumberedDropList(this, 1244);
    m_editDays = platform::NumberedEdit(this, 1361);
    m_editGuestName = platform::NumberedEdit(this, 1103);
    platform::LimitGbkBytes(m_editGuestName, columnsize::kGuestName);
    m_comboIdType = new QComboBox(this);
    m_comboIdType->setObjectName(QStringLiteral("1245"));
    // Other document types can be typed in, so the type is read as text elsewhere in the dialog
    // and not by its index.
    m_comboIdType->setEditable(true);
    for (int i = 0; i < int(std::size(kIdTypes)); ++i)
        m_comboIdType->addItem(QString::fromUtf8(kIdTypes[i]), i);
    platform::LimitGbkBytes(m_comboIdType->lineEdit(), columnsize::kIdType);
    m_editIdNumber = platform::NumberedEdit(this, 1118);
    platform::LimitGbkBytes(m_editIdNumber, columnsize::kIdNumber);
    m_editAddress = platform::NumberedEdit(this, 1124);
    platform::LimitGbkBytes(m_editAddress, columnsize::kGuestAddress);
    m_editPhone = platform::NumberedEdit(this, 1289);
    platform::LimitGbkBytes(m_editPhone, columnsize::kGuestPhone);
    m_editPersons = platform::NumberedEdit(this, 1224);
    m_editRemark = platform::NumberedEdit(this, 1076);
    platform::LimitGbkBytes(m_editRemark, columnsize::kBillRemark);
    m_btnAdd = platform::NumberedButton(this, 1182, QStringLiteral("加入(Ctrl+A)"));
    QPushButton* add = m_btnAdd;

    auto* guest = new QGridLayout;
    int column = 0;
    // Puts the label at the current column and the field one to its right. The column variable is
    // captured by reference, so setting it to 0, 2 or 4 moves the following calls to the next
    // pair. The price and document rows are built by hand because two widgets share one cell.
    auto place = [&](int row, const QString& label, QWidget* field, int span = 1) {
        guest->addWidget(new QLabel(label, this), row, column);
        guest->addWidget(field, row, column + 1, 1, span);
    };
    column = 0;
    place(0, QStringLiteral("房号"), m_editRoomNo);
    place(1, QStringLiteral("入住"), m_editCheckIn);
    place(2, QStringLiteral("姓名"), m_editGuestName);
    place(3, QStringLiteral("住址"), m_editAddress, 3);
    column = 2;
    auto* priceRow = new QHBoxLayout;
    priceRow->addWidget(m_comboPriceKind);
    priceRow->addWidget(m_editPrice, 1);
    guest->addWidget(new QLabel(QStringLiteral("房价"), this), 0, 2);
    guest->addLayout(priceRow, 0, 3);
    place(1, QStringLiteral("预离"), m_editDeparture);
    auto* idRow = new QHBoxLayout;
    idRow->addWidget(m_comboIdType);
    idRow->addWidget(m_editIdNumber, 1);
    guest->addWidget(new QLabel(QStringLiteral("证件"), this), 2, 2);
    guest->addLayout(idRow, 2, 3);
    column = 4;
    place(0, QStringLiteral("类型"), m_comboRateMode);
    place(1, QStringLiteral("入住天数"), m_editDays);
    place(2, QStringLiteral("联系电话"), m_editPhone);
    place(3, QStringLiteral("人数"), m_editPersons);
    guest->addWidget(new QLabel(QStringLiteral("备注"), this), 4, 0);
    guest->addWidget(m_editRemark, 4, 1, 1, 5);
    guest->addWidget(add, 4, 6);
    guest->setColumnStretch(1, 2);
    guest->setColumnStretch(3, 3);
    guest->setColumnStretch(5, 2);

    m_listRooms = platform::NumberedList(this, 1181,
                                         {{QStringLiteral("房号"), 120},
                                          {QStringLiteral("姓名"), 120},
                                          {QStringLiteral("单价"), 80},
                                          {QStringLiteral("入住"), 130},
                                          {QStringLiteral("预离"), 130},
                                          {QStringLiteral("类型"), 100}});

    // Guest history.
    auto* historyBox = new QGroupBox(QStringLiteral("客史"), this);
    m_listHistory = platform::NumberedList(historyBox, 1280,
                                           {{QStringLiteral("房号"), 120},
                                            {QStringLiteral("单价"), 80},
                                            {QStringLiteral("入住时间"), 150},
                                            {QStringLiteral("离店时间"), 150}});
    (new QVBoxLayout(historyBox))->addWidget(m_listHistory);

    // The member.
    auto* memberBox = new QGroupBox(QStringLiteral("会员信息"), this);
    m_editMemberNo = ReadOnlyEdit(memberBox, 1336);
    m_editMemberName = ReadOnlyEdit(memberBox, 1067);
    m_editCardBalance = ReadOnlyEdit(memberBox, 1068);
    m_editPoints = ReadOnlyEdit(memberBox, 1069);
    m_btnManual = platform::NumberedButton(memberBox, 1232, QStringLiteral("手动录入"));
    auto* memberGrid = new QGridLayout(memberBox);
    memberGrid->addWidget(new QLabel(QStringLiteral("会员编号："), memberBox), 0, 0);
    memberGrid->addWidget(m_editMemberNo, 0, 1);
    memberGrid->addWidget(new QLabel(QStringLiteral("会员姓名："), memberBox), 1, 0);
    memberGrid->addWidget(m_editMemberName, 1, 1);
    memberGrid->addWidget(new QLabel(QStringLiteral("卡上余额："), memberBox), 2, 0);
    memberGrid->addWidget(m_editCardBalance, 2, 1);
    memberGrid->addWidget(new QLabel(QStringLiteral("当前积分："), memberBox), 3, 0);
    memberGrid->addWidget(m_editPoints, 3, 1);
    memberGrid->addWidget(m_btnManual, 4, 1, Qt::AlignRight);

    // The advance and the contract company.
    auto* moneyBox = new QGroupBox(QStringLiteral("预收款"), this);
    m_editTotal = ReadOnlyEdit(moneyBox, 1184);
    m_editAdvance = ReadOnlyEdit(moneyBox, 1117);
    m_editCash = platform::NumberedEdit(moneyBox, 1140);
    m_editBankCard = platform::NumberedEdit(moneyBox, 1123);
    m_editPreAuth = platform::NumberedEdit(moneyBox, 1141);
    m_editMemberCard = platform::NumberedEdit(moneyBox, 1077);
    m_editCompany = ReadOnlyEdit(moneyBox, 1282);
    m_editCompanyPrices = ReadOnlyEdit(moneyBox, 1283);
    QPushButton* select = platform::NumberedButton(moneyBox, 1344, QStringLiteral("选择"));
    auto* moneyGrid = new QGridLayout(moneyBox);
    const std::pair<const char*, QLineEdit*> amounts[] = {{"合计", m_editTotal},   {"预收", m_editAdvance},
                                                          {"现金", m_editCash},    {"POS", m_editBankCard},
                                                          {"预授权", m_editPreAuth}, {"会员卡", m_editMemberCard}};
    // Two label and field pairs per row: i = 3, the POS amount, gives row 1 with its label in
    // column 2 and its field in column 3. The bound must match the number of entries in amounts.
    for (int i = 0; i < 6; ++i) {
        moneyGrid->addWidget(new QLabel(QString::fromUtf8(amounts[i].first), moneyBox), i / 2, (i % 2) * 2);
        moneyGrid->addWidget(amounts[i].second, i / 2, (i % 2) * 2 + 1);
    }
    moneyGrid->addWidget(new QLabel(QStringLiteral("协议单位"), moneyBox), 3, 0);
    moneyGrid->addWidget(m_editCompany, 3, 1, 1, 2);
    moneyGrid->addWidget(select, 3, 3);
    moneyGrid->addWidget(new QLabel(QStringLiteral("协议房价"), moneyBox), 4, 0);
    moneyGrid->addWidget(m_editCompanyPrices, 4, 1, 1, 3);

    const platform::ButtonRow buttons =
        platform::MakeButtonRow(this, {{1011, QStringLiteral("保存(Ctrl+S)")}, {2, QStringLiteral("放弃(Esc)")}});

    auto* lower = new QHBoxLayout;
    lower->addWidget(historyBox, 3);
    lower->addWidget(memberBox, 2);
    lower->addWidget(moneyBox, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(kindBox);
    layout->addLayout(guest);
    layout->addWidget(m_listRooms, 3);
    layout->addLayout(lower, 2);
    layout->addLayout(buttons.layout);
    resize(1000, 640);

    connect(add, &QPushButton::clicked, this, &CDlgKfnewLbdj::OnAddRoom);
    connect(buttons.Button(1011), &QPushButton::clicked, this, &CDlgKfnewLbdj::OnSave);
    connect(buttons.Button(2), &QPushButton::clicked, this, &CDlgKfnewLbdj::OnCancel);
    connect(select, &QPushButton::clicked, this, &CDlgKfnewLbdj::OnSelectCompany);
    connect(m_btnManual, &QPushButton::clicked, this, &CDlgKfnewLbdj::OnManualMember);
    // textEdited and activated are raised by the operator's input, not by setText or
    // setCurrentIndex. UpdateData(false) and SelectRateMode can therefore fill these controls
    // without starting a read or moving the times.
    connect(m_editRoomNo, &QLineEdit::textEdited, this, &CDlgKfnewLbdj::OnRoomNoChange);
    connect(m_editIdNumber, &QLineEdit::textEdited, this, &CDlgKfnewLbdj::OnIdNumberChange);
    connect(m_comboRateMode, qOverload<int>(&QComboBox::activated), this, &CDlgKfnewLbdj::OnRateModeChange);
    // The price depends on the kind chosen, so a new kind reads the room again.
    connect(m_comboPriceKind, qOverload<int>(&QComboBox::activated), this, &CDlgKfnewLbdj::OnRoomNoChange);
    // Leaving one of these fields recalculates: the days move the departure, the four amounts give
    // the advance. See eventFilter.
    for (QLineEdit* edit : {m_editCash, m_editBankCard, m_editPreAuth, m_editMemberCard, m_editDays})
        edit->installEventFilter(this);

    // Accelerator table 250: Ctrl+A adds, Ctrl+S saves, Esc cancels; Enter does nothing.
    auto* keys = new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });
    keys->AddAccelerator(QKeySequence(Qt::CTRL | Qt::Key_A), [this] { OnAddRoom(); });
    keys->AddAccelerator(QKeySequence(Qt::CTRL | Qt::Key_S), [this] { OnSave(); });

    // Both times from the server's clock: a check-in time from another
    // clock than the departure's would charge the stay from the wrong start.
    ReadOpeningTime(this, {}, [this](const QDateTime& now) {
        m_dtCheckIn = now;
        // Without valid day times the departure is merely the check-in time; OnAddRoom stops
        // before such a value can reach a room.
        m_dtDeparture = m_dayTimes.IsValid() ? roomstay::FirstCutoff(now, m_dayTimes).addDays(1) : now;
        m_editCheckIn->setDateTime(m_dtCheckIn);
        m_editDeparture->setDateTime(m_dtDeparture);
        m_bTimeRead = true;
        EnableAdd();
    });
    EnableAdd();
}

CDlgKfnewLbdj::~CDlgKfnewLbdj()
{
    m_listRooms->clear();
    m_rooms.clear();
    if (m_comReader)
        m_comReader->Close();
    const CLobbixApp* app = App();
    // OnInitDialog opens this reader for the same medium alone, so closing follows the same test.
    // The card object exists for every medium, unlike m_comReader, which is created when needed.
    if (app && Is(app->m_nMemberCardKind, lobbix::CardMedium::IcCard))
        m_pIcCard->Close();
}

QDateTime CDlgKfnewLbdj::ServerTime() const
{
    return roomdialogs::ServerTime();
}

// With false, shows the members in the fields and returns true. With true, takes the fields into
// the members, or returns false when an amount or count is refused. The two times, the total, the
// advance and the member's data are not read back: their fields are displays, and other methods
// set the members behind them.
bool CDlgKfnewLbdj::UpdateData(bool save)
{
    if (!save) {
        m_showing = true;
        m_editRoomNo->setText(m_strRoomNo);
        m_editCheckIn->setDateTime(m_dtCheckIn);
        m_editDeparture->setDateTime(m_dtDeparture);
        m_editPrice->setText(money::Format(m_fPrice));
        m_editDays->setText(QString::number(m_nDays));
        m_editGuestName->setText(m_strGuestName);
        platform::SetComboEditText(m_comboIdType, m_strIdType);
        m_editIdNumber->setText(m_strIdNumber);
        m_editAddress->setText(m_strAddress);
        m_editPhone->setText(m_strPhone);
        m_editPersons->setText(QString::number(m_nPersons));
        m_editRemark->setText(m_strRemark);
        CheckGuestKind(m_guestKinds, m_nGuestKind);
        m_editTotal->setText(money::Format(m_fTotal));
        m_editAdvance->setText(money::Format(m_fAdvance));
        m_editCash->setText(money::Format(m_fCash));
        m_editBankCard->setText(money::Format(m_fBankCard));
        m_editPreAuth->setText(money::Format(m_fPreAuth));
        m_editMemberCard->setText(money::Format(m_fMemberCard));
        m_editMemberNo->setText(m_strMemberNo);
        m_editMemberName->setText(m_strMemberName);
        m_editCardBalance->setText(money::Format(m_fCardBalance));
        m_editPoints->setText(money::Format(m_fPoints));
        m_editCompany->setText(m_strCompany);
        m_editCompanyPrices->setText(m_strCompanyPrices);
        m_showing = false;
        return true;
    }

    // The numbers are read into locals first and stored after the last one has passed, so a
    // refused field leaves the members as they were. The chain stops at the first refusal, so
    // later fields are not checked and raise no further messages. At least one day is required,
    // while the number of persons may be 0.
    double price = m_fPrice;
    double cash = m_fCash;
    double bankCard = m_fBankCard;
    double preAuth = m_fPreAuth;
    double memberCard = m_fMemberCard;
    int days = m_nDays;
    int persons = m_nPersons;
    if (!platform::ReadAmountEdit(m_editPrice, money::kPaymentField, price, kPrompt)
        || !ReadCount(this, m_editDays, 1, kMaxDays, days) || !ReadCount(this, m_editPersons, 0, kMaxPersons, persons)
        || !platform::ReadAmountEdit(m_editCash, money::kPaymentField, cash, kPrompt)
        || !platform::ReadAmountEdit(m_editBankCard, money::kPaymentField, bankCard, kPrompt)
        || !platform::ReadAmountEdit(m_editPreAuth, money::kPaymentField, preAuth, kPrompt)
        || !platform::ReadAmountEdit(m_editMemberCard, money::kPaymentField, memberCard, kPrompt))
        return false;
    m_fPrice = price;
    m_fCash = cash;
    m_fBankCard = bankCard;
    m_fPreAuth = preAuth;
    m_fMemberCard = memberCard;
    m_nDays = days;
    m_nPersons = persons;
    m_strRoomNo = m_editRoomNo->text();
    m_strGuestName = m_editGuestName->text();
    m_strIdType = platform::CurrentWholeText(m_comboIdType);
    m_strIdNumber = m_editIdNumber->text();
    m_strAddress = m_editAddress->text();
    m_strPhone = m_editPhone->text();
    m_strRemark = m_editRemark->text();
    m_nGuestKind = CheckedGuestKind(m_guestKinds);
    return true;
}

void CDlgKfnewLbdj::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

// Answers whether departures can be worked out, and tells the operator which settings prevent it
// when they cannot. The raw texts of shift start and checkout time are passed along for that
// message.
bool CDlgKfnewLbdj::DayTimesReadable()
{
    if (m_dayTimes.IsValid())
        return true;
    const CLobbixApp* app = App();
    MessageBox(this,
               roomstay::DayTimesRefusal(app ? app->m_strShiftStart : QString(), app ? app->m_strCheckoutTime : QString()),
               kPrompt, MB_OK);
    return false;
}

void CDlgKfnewLbdj::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;

    // The room handed in is read once its type can be chosen.
    FillRateModes(m_comboRateMode, [this] {
        // OnRoomNoChange ends in EnableAdd on its empty path as well, so the button is brought up
        // to date even when no room was handed in.
        m_bTypesRead = true;
        OnRoomNoChange();
    });
    m_comboRateMode->setCurrentIndex(1); // "钟点房"
    m_comboIdType->setCurrentIndex(0);

    const CLobbixApp* app = App();
    const int medium = app ? app->m_nMemberCardKind : -1;
    if (Is(medium, lobbix::CardMedium::SerialReader)) {
        m_comReader = std::make_unique<CComCtrlEx>();
        // Connected before the port is opened, so that a card read straight after opening is not
        // missed.
        connect(m_comReader.get(), &CComCtrlEx::CardNoRead, this, &CDlgKfnewLbdj::OnCardNoRead);
        m_comReader->Open(this, app->m_strCardReaderPort);
    } else if (Is(medium, lobbix::CardMedium::IcCard)) {
        m_pIcCard->Open();
    }

    m_comboPriceKind->setCurrentIndex(0);
    // Values the opener placed in the members reach the fields here, among them the room number
    // that the callback of FillRateModes reads back from its field.
    UpdateData(false);
    EnableAdd();
    // Stays off until ShowMember has found a member to charge.
    m_editMemberCard->setEnabled(false);
    m_editRoomNo->setFocus();
    m_btnManual->setEnabled(HasRight(kRightManualCard));
    // Told at the end, once the window is filled, so the operator learns it before typing a
    // registration that OnAddRoom would refuse.
    if (!m_dayTimes.IsValid())
        DayTimesReadable();
}

// Without a current entry the data is empty and this gives 0.
int CDlgKfnewLbdj::SelectedRateMode() const
{
    return m_comboRateMode->currentData().toInt();
}

// A type that is not in the list leaves the present choice standing.
void CDlgKfnewLbdj::SelectRateMode(int rateMode)
{
    const int index = m_comboRateMode->findData(rateMode);
    if (index >= 0)
        m_comboRateMode->setCurrentIndex(index);
}

void CDlgKfnewLbdj::SelectPriceKind(int kind)
{
    m_comboPriceKind->setCurrentIndex(kind == 1 ? 1 : 0);
}

// Looks up the price and type of the entered number in the background. It runs when the number is
// typed, when the price kind changes and when the room types have arrived. The add button is off
// from here until the read has ended, well or badly.
void CDlgKfnewLbdj::OnRoomNoChange()
{
    m_strRoomNo = m_editRoomNo->text();
    if (m_strRoomNo.isEmpty()) {
        // No room: a read of an earlier number shows nothing.
        platform::ShowOpeningRead(m_editPrice, nullptr, {});
        EnableAdd();
        return;
    }
    // A vacant room's price of the kind chosen and its type; none for a
    // room that is not vacant.
    struct VacantRoom {
        // Tells a number without a vacant room apart from a vacant room whose price is 0.
        bool found = false;
        double price = 0.0;
        int rateMode = 0;
    };
    // A price typed or a type chosen meanwhile stays.
    const std::shared_ptr<platform::InputDuringRead> typed = platform::KeepInputDuringRead(this);
    // Number, venue kind and price kind are copied on the window's thread; the read works on those
    // copies, not on the controls.
    varnik::ReadOnOpening<VacantRoom>(
        m_editPrice, &g_mainGlobal,
        [room = m_strRoomNo, venueKind = VenueKind(),
         vip = m_comboPriceKind->currentData().toInt() == 1](CADODatabase& db) {
            VacantRoom vacant;
            CADORecordset rs(&db);
            // OnAddRoom runs this same query again, so the price shown and the room accepted
            // follow one definition of a usable room.
            varnik::OpenOrFail(rs, kVacantRoomQuery, {room, lobbix::Value(lobbix::NumberState::Vacant), venueKind});
            if (!rs.IsEOF()) {
                vacant.found = true;
                vacant.price = money::RoundCents(rs.FieldFloat(vip ? QStringLiteral("fxsjg") : QStringLiteral("fytjg")));
                vacant.rateMode = rs.FieldInt(QStringLiteral("nlxbh"));
            }
            return vacant;
        },
        [this, typed](VacantRoom vacant) {
            // Removes the failure text and tooltip that an earlier failed read may have left. If
            // no vacant room was found, price and type stay as they are, and the refusal is left
            // to OnAddRoom.
            m_editPrice->setPlaceholderText(QString());
            m_editPrice->setToolTip(QString());
            if (vacant.found) {
                typed->Show([&] {
                    m_fPrice = vacant.price;
                    m_editPrice->setText(money::Format(m_fPrice));
                    // Choosing the room's type does not move the times.
                    SelectRateMode(vacant.rateMode);
                });
            }
            EnableAdd();
        },
        [this, typed](const QString& failure) {
            // No price stands in for the one not read, but one typed stays.
            typed->Show([this] { m_editPrice->clear(); });
            // A placeholder shows while the field is empty, so a typed price covers it; the
            // tooltip still holds the reason.
            m_editPrice->setPlaceholderText(platform::ReadFailedEntryText());
            m_editPrice->setToolTip(failure);
            EnableAdd();
        });
    // The read just started counts as pending, so this call turns the button off. Whichever
    // callback ends the read calls EnableAdd again.
    EnableAdd();
}

void CDlgKfnewLbdj::EnableAdd()
{
    // Without the server's time a room would get no proper start, without the types no rate mode,
    // and with a price read pending it could be added at the price of the number typed before.
    m_btnAdd->setEnabled(m_bTimeRead && m_bTypesRead && !platform::OpeningReadsPending(m_editPrice));
}

// Runs when a type is chosen and when the days field loses focus. A refused day count leaves both
// times unchanged.
void CDlgKfnewLbdj::OnRateModeChange()
{
    const CLobbixApp* app = App();
    int days = m_nDays;
    if (!ReadCount(this, m_editDays, 1, kMaxDays, days))
        return;
    m_nDays = days;
    // The check-in moves to the present moment together with the departure, because the expected
    // departure is counted from it. With invalid day times the departure keeps its earlier value.
    m_dtCheckIn = ServerTime();
    if (m_dayTimes.IsValid())
        m_dtDeparture = roomstay::ExpectedDeparture(SelectedRateMode(), m_dtCheckIn, m_nDays,
                                                    app ? app->m_nHourlyRoomHours : 1, m_dayTimes);
    m_editCheckIn->setDateTime(m_dtCheckIn);
    m_editDeparture->setDateTime(m_dtDeparture);
}

// Runs at each edit of the number and fills in what is known of the guest: an address from the
// number itself, then name, type and address from an earlier stay, the remark of that stay's bill,
// and the list of stays. A failed query ends the method, and what was filled in before it remains.
void CDlgKfnewLbdj::OnIdNumberChange()
{
    m_strIdType = platform::CurrentWholeText(m_comboIdType);
    m_strIdNumber = m_editIdNumber->text();
    const CLobbixApp* app = App();
    if (m_strIdType == QStringLiteral("身份证")) {
        // The first six digits of an identity number are its region code. While fewer are typed,
        // left(6) passes what there is: after four digits, those four. The result replaces
        // whatever stood in the address field.
        m_strAddress = region::LookupRegion(app ? app->m_strAppDir : QString(), m_strIdNumber.left(6));
        m_editAddress->setText(m_strAddress);
    }
    // An empty number would match stays recorded without one and fill in a stranger's data.
    if (m_strIdNumber.isEmpty())
        return;

    CADODatabase* main = g_mainGlobal.GetConnection();
    QString billNo;
    {
        // A read that failed has told so; nothing is filled in as if the guest had no history.
        CADORecordset rs(main);
        // Descending order puts the row with the highest nkdbhsysy first, and that one row
        // supplies the guest's data. Its strkdh is kept to find the bill in the next query.
        if (!rs.Open(QStringLiteral("select * from tbl_jz_kdbhsyb where strzjhm=? order by nkdbhsysy desc"),
                     {m_strIdNumber}))
            return;
        if (!rs.IsEOF()) {
            m_strGuestName = rs.FieldString(QStringLiteral("strname"));
            m_strIdType = rs.FieldString(QStringLiteral("strzjlx"));
            // Replaces the address derived from the region code above, which is less exact than a
            // recorded one.
            m_strAddress = rs.FieldString(QStringLiteral("strJtzz"));
            billNo = rs.FieldString(QStringLiteral("strkdh"));
            m_editGuestName->setText(m_strGuestName);
            platform::SetComboEditText(m_comboIdType, m_strIdType);
            m_editAddress->setText(m_strAddress);
        }
    }
    {
        CADORecordset rs(main);
        if (!rs.Open(QStringLiteral("select * from tbl_jz_kdjl where strkdh=?"), {billNo}))
            return;
        if (!rs.IsEOF()) {
            m_strRemark = rs.FieldString(QStringLiteral("strbz"));
            m_editRemark->setText(m_strRemark);
        }
    }
    // Cleared after the earlier queries succeeded, so their failure leaves the old list standing.
    // The rows then come in ascending order, the reverse of the first query; a number without
    // stays leaves the list empty.
    m_listHistory->clear();
    CADORecordset rs(main);
    if (!rs.Open(QStringLiteral("SELECT * FROM tbl_jz_kdbhsyb where strzjhm=? order by nkdbhsysy"), {m_strIdNumber}))
        return;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        auto* row = new QTreeWidgetItem(m_listHistory);
        row->setText(0, rs.FieldString(QStringLiteral("strbhname")));
        row->setText(1, money::Format(rs.FieldFloat(QStringLiteral("fjg"))));
        row->setText(2, platform::FormatDateTime(rs.FieldODT(QStringLiteral("dtkssj"))));
        row->setText(3, platform::FormatDateTime(rs.FieldODT(QStringLiteral("dtjssj"))));
    }
}

void CDlgKfnewLbdj::OnAddRoom()
{
    // Ctrl+A arrives here without going through the button, so the button's state is tested again.
    // Otherwise the shortcut could add a room while its price is still being read.
    if (!m_btnAdd->isEnabled() || !UpdateData(true))
        return;
    if (!DayTimesReadable())
        return;
    // An 18-character identity number holds the birth month and day at 11 to 14.
    if (m_strIdNumber.size() == 18 && m_strIdNumber.mid(10, 4) == ServerTime().toString(QStringLiteral("MMdd")))
        MessageBox(this, QStringLiteral("客户生日"), kPrompt, MB_OK);

    // The room is looked up afresh because it may have been taken since its price was read. The
    // price is not taken from this row: m_fPrice holds what stands in the field, which the
    // operator may have changed.
    CADORecordset rs(g_mainGlobal.GetConnection());
    if (!rs.Open(kVacantRoomQuery, {m_strRoomNo, lobbix::Value(lobbix::NumberState::Vacant), VenueKind()}))
        return;
    if (rs.IsEOF()) {
        MessageBox(this, QStringLiteral("该编号不可使用"), kPrompt, MB_OK);
        return;
    }
    const int roomIndex = rs.FieldInt(QStringLiteral("nbhIndex"));
    // Compares the room's index, not the typed text. A room already listed is passed over without
    // a message.
    for (const CRoomRegItem& listed : m_rooms)
        if (listed.m_nRoomIndex == roomIndex)
            return;

    const CLobbixApp* app = App();
    // The room takes a copy of the guest's data as it stands now. Rooms of one bill can therefore
    // have different guests, and later edits of the fields do not reach rooms already listed.
    CRoomRegItem room;
    room.m_nRoomIndex = roomIndex;
    room.m_strRoomNo = m_strRoomNo;
    room.m_fPrice = m_fPrice;
    room.m_strPhone = m_strPhone;
    room.m_nPersons = m_nPersons;
    room.m_strDeptName = rs.FieldString(QStringLiteral("strbmmc"));
    room.m_nRateMode = SelectedRateMode();
    room.m_dtStart = m_dtCheckIn;
    room.m_bNoCharge = 0;
    room.m_strGuestName = m_strGuestName;
    room.m_strIdType = m_strIdType;
    room.m_strIdNumber = m_strIdNumber;
    room.m_strAddress = m_strAddress;
    // Settled here for this room from its own type, so choosing another type later affects the
    // rooms added after it and not this one.
    room.m_dtEnd = roomstay::RoomDeparture(room.m_nRateMode, m_dtCheckIn, m_dtDeparture, app ? app->m_nNextMin : 0,
                                           app ? app->m_nNoXwjz : 1, m_dayTimes);
    // m_rooms and the rows of m_listRooms grow together, so row n shows m_rooms[n]. OnSave relies
    // on that when it removes rooms from both by one index.
    m_rooms.push_back(room);
    ShowRoomRow(room);

    // Estimated afresh over the whole list, not by adding the new room to the old total.
    m_fTotal = roomstay::EstimateRoomCharges(m_rooms, app ? app->m_nHourlyRoomHours : 1, m_dayTimes);
    m_editTotal->setText(money::Format(m_fTotal));
}

// Appends at the end of the list. The column numbers follow the headers given in the constructor,
// so 2 is the price and 5 the type.
void CDlgKfnewLbdj::ShowRoomRow(const CRoomRegItem& room)
{
    auto* row = new QTreeWidgetItem(m_listRooms);
    row->setText(0, room.m_strRoomNo);
    row->setText(1, room.m_strGuestName);
    row->setText(2, money::Format(room.m_fPrice));
    row->setText(3, platform::FormatDateTime(room.m_dtStart));
    row->setText(4, platform::FormatDateTime(room.m_dtEnd));
    row->setText(5, RoomTypeName(room.m_nRateMode));
}

// Saves the listed rooms as one bill. The inputs are checked first, then the bill number and time
// are obtained, and the posting runs inside a press. The dialog closes when this save or an
// earlier one stands; otherwise it stays open with its contents for another try.
void CDlgKfnewLbdj::OnSave()
{
    if (!UpdateData(true))
        return;
    if (m_rooms.empty()) {
        MessageBox(this, QStringLiteral("请加入要开房的编号"), kPrompt, MB_OK);
        return;
    }
    CADODatabase& main = *g_mainGlobal.GetConnection();
    // While a save's outcome is not known its rooms may be this dialog's
    // own: the press looks it up before any room is judged.
    if (!m_presses.OutcomeUnknown()) {
        // Saved means here that the check passed; nothing has been posted at this point.
        const RoomCheckInResult vacant = roomcheckin::CheckRoomsVacant(main, m_rooms, VenueKind());
        if (vacant.outcome == RoomCheckInOutcome::RoomUnavailable) {
            MessageBox(this, QStringLiteral("%1不能使用").arg(vacant.room), kPrompt, MB_OK);
            return;
        }
        if (vacant.outcome != RoomCheckInOutcome::Saved)
            return;
    }
    // These two guest kinds are billed under a contract company, and index 0 means that none has
    // been picked.
    if ((Is(m_nGuestKind, lobbix::GuestKind::Contract) || Is(m_nGuestKind, lobbix::GuestKind::Signed))
        && m_nCompanyId == 0) {
        MessageBox(this, QStringLiteral("请选择协议单位"), kPrompt, MB_OK);
        return;
    }
    CLobbixApp* app = App();
    if (!app)
        return;
    // The number is drawn once and kept through failed tries, so pressing save again posts under
    // the same bill number instead of using up a new one.
    if (m_strBillNo.isEmpty()) {
        try {
            m_strBillNo = app->GetNextBillNo();
        } catch (const CAdoError& error) {
            MessageBox(this, error.Description(), kPrompt, MB_OK);
            return;
        }
    }
    QDateTime now;
    if (!ReadStepTime(this, now, [this] { return ServerTime(); }))
        return;

    RoomCheckInInput input;
    input.rooms = m_rooms;
    input.billNo = m_strBillNo;
    input.venueKind = app->m_nVenueKind;
    input.guestKind = m_nGuestKind;
    input.companyId = m_nCompanyId;
    input.remark = m_strRemark;
    input.total = m_fTotal;
    // The four parts are passed, not m_fAdvance, which is recalculated when a payment field loses
    // focus. Ctrl+S saves with the focus still in such a field, and UpdateData has just read its
    // current text.
    input.cash = m_fCash;
    input.bankCard = m_fBankCard;
    input.preAuth = m_fPreAuth;
    // Without a member there is nobody to charge, so an amount left in the field counts as 0.
    input.memberCard = m_strMemberNo.isEmpty() ? 0.0 : m_fMemberCard;
    input.memberNo = m_strMemberNo;
    input.venueName = app->m_strVenueName;
    input.account = g_mainGlobal.m_nzhindex;
    input.now = now;
    // The card object stays owned by the dialog; input merely borrows it for the posting.
    if (Is(app->m_nMemberCardKind, lobbix::CardMedium::IcCard))
        input.icCard = m_pIcCard.get();
    input.memberCardCode = app->m_nMemberCardCode;

    // Filled by the callback below, which runs when the press goes through to a posting. For the
    // other steps it keeps its initial value, so answer.step must be handled before result.outcome
    // is looked at.
    RoomCheckInResult result;
    const PressAnswer answer = m_presses.Press(
        &main, g_memberGlobal.GetConnection(), roomcheckin::CheckInContent(input),
        roomcheckin::CheckInThatStands(input), [&](const QString&) {
            result = roomcheckin::PostRoomCheckIn(main, g_memberGlobal.GetConnection(), input);
            return result.press;
        });
    if (!answer.told.isEmpty())
        MessageBox(this, answer.told, kPrompt, MB_OK);
    switch (answer.step) {
    // Nothing was taken: the dialog stays as it is.
    case PressAnswer::Step::EarlierNotKnown:
    case PressAnswer::Step::SameNotTaken: return;
    // The earlier save turned out to be posted, so the dialog closes as it does after a save of
    // its own.
    case PressAnswer::Step::EarlierStands: accept(); return;
    case PressAnswer::Step::ChangedNotTaken:
        // The rooms of the bill that stands leave the list; those added since stay for a bill of their own.
        m_strBillNo.clear();
        // Goes from the last row to the first so that removing one does not shift those still to
        // be visited. With rooms A, B and C listed and A and B pressed, row 2 stays, rows 1 and 0
        // go, and C is left as row 0.
        for (int row = int(m_rooms.size()) - 1; row >= 0; --row)
            if (std::find(m_pressedRooms.begin(), m_pressedRooms.end(), m_rooms[size_t(row)].m_nRoomIndex)
                != m_pressedRooms.end()) {
                delete m_listRooms->takeTopLevelItem(row);
                m_rooms.erase(m_rooms.begin() + row);
            }
        m_pressedRooms.clear();
        return;
    case PressAnswer::Step::Pressed: break;
    }
    // The list of pressed rooms is needed while the outcome is unknown: the ChangedNotTaken step
    // uses it to tell the rooms of that save from those added later.
    m_pressedRooms.clear();
    if (answer.fate == PressFate::Unknown)
        for (const CRoomRegItem& room : m_rooms)
            m_pressedRooms.push_back(room.m_nRoomIndex);
    // A refusal after the member had paid whose give-up failed holds the payment too.
    const auto refuse = [&](const QString& text) { ShowPostingRefusal(this, text, result.memberSidePending); };
    switch (result.outcome) {
    case RoomCheckInOutcome::Saved:
        // A member left with a posting whose undo is not covered.
        if (!result.message.isEmpty())
            MessageBox(this, result.message, kPrompt, MB_OK);
        accept();
        return;
    case RoomCheckInOutcome::NothingListed: refuse(QStringLiteral("请加入要开房的编号")); return;
    // Possible in spite of the check at the start of OnSave, since another workstation may have
    // taken the room in between. The posting judges again and its answer counts.
    case RoomCheckInOutcome::RoomUnavailable:
        refuse(QStringLiteral("%1不能使用").arg(result.room));
        return;
    case RoomCheckInOutcome::CompanyMissing: refuse(QStringLiteral("请选择协议单位")); return;
    case RoomCheckInOutcome::InvalidAmount: refuse(QStringLiteral("金额不正确，不能保存")); return;
    case RoomCheckInOutcome::MemberMissing: refuse(QStringLiteral("没有该会员")); return;
    case RoomCheckInOutcome::InsufficientBalance: refuse(QStringLiteral("储值金额不足")); return;
    case RoomCheckInOutcome::IllegalCard: refuse(QStringLiteral("非法卡")); return;
    case RoomCheckInOutcome::CardWriteFailed: refuse(QStringLiteral("写卡失败")); return;
    case RoomCheckInOutcome::Failed:
        ShowPostingFailure(this, result.message, result.memberSidePending);
        return;
    }
}

// Picking a company also switches the guest kind to contract, whatever was chosen before; leaving
// the picker without OK changes nothing. m_nCompanyId is the value OnSave tests and posts, the two
// texts are for display.
void CDlgKfnewLbdj::OnSelectCompany()
{
    CDlgXzxydw picker(nullptr);
    if (RunModal(picker) != IDOK)
        return;
    m_strCompany = picker.m_strXydw;
    m_strCompanyPrices = picker.m_strPriceText;
    m_nCompanyId = picker.m_nXydwsy;
    m_nGuestKind = lobbix::Value(lobbix::GuestKind::Contract);
    m_editCompany->setText(m_strCompany);
    m_editCompanyPrices->setText(m_strCompanyPrices);
    CheckGuestKind(m_guestKinds, m_nGuestKind);
}

// Takes the four amounts and shows their sum as the advance. One refused amount leaves the members
// and the shown advance as they were.
void CDlgKfnewLbdj::OnPaymentKillFocus()
{
    double parts[4] = {m_fCash, m_fBankCard, m_fPreAuth, m_fMemberCard};
    QLineEdit* edits[4] = {m_editCash, m_editBankCard, m_editPreAuth, m_editMemberCard};
    for (int i = 0; i < 4; ++i)
        if (!platform::ReadAmountEdit(edits[i], money::kPaymentField, parts[i], kPrompt))
            return;
    m_fCash = parts[0];
    m_fBankCard = parts[1];
    m_fPreAuth = parts[2];
    m_fMemberCard = parts[3];
    // Added in whole cents to avoid binary rounding: 0.10 and 0.20 become 10 + 20 = 30 and then
    // 0.30, where adding the doubles gives slightly more.
    m_fAdvance = money::FromCents(money::ToCents(m_fCash) + money::ToCents(m_fBankCard) + money::ToCents(m_fPreAuth)
                                  + money::ToCents(m_fMemberCard));
    m_editAdvance->setText(money::Format(m_fAdvance));
}

// Shows the member with this number and opens the member card amount. Returns false, leaving an
// earlier member in place, when the number is empty, the member database is not open or the member
// cannot be read. The tests stand in this order so that the connection is not used before it is
// known to exist.
bool CDlgKfnewLbdj::ShowMember(const QString& memberNo)
{
    CADODatabase* member = g_memberGlobal.GetConnection();
    CheckoutMember row;
    if (memberNo.isEmpty() || !member || !member->IsOpen() || !checkout::ReadMember(*member, memberNo, row))
        return false;
    m_strMemberNo = row.number;
    m_strMemberName = row.name;
    m_fCardBalance = row.remain;
    m_fPoints = row.points;
    m_editMemberNo->setText(m_strMemberNo);
    m_editMemberName->setText(m_strMemberName);
    m_editCardBalance->setText(money::Format(m_fCardBalance));
    m_editPoints->setText(money::Format(m_fPoints));
    m_editMemberCard->setEnabled(true);
    return true;
}

void CDlgKfnewLbdj::OnManualMember()
{
    // Only while its button is enabled, which takes right 69.
    if (!m_btnManual->isEnabled())
        return;
    CDlgHyjzsr dialog(nullptr);
    if (RunModal(dialog) != IDOK)
        return;
    ShowMember(dialog.m_strCardNo);
}

// The signal hands no number to this slot, so it is fetched from the reader object.
void CDlgKfnewLbdj::OnCardNoRead()
{
    if (m_comReader)
        ShowMember(m_comReader->m_strCardNo);
}

// Empty on purpose of the key handling: Enter in a field neither saves nor closes the dialog.
void CDlgKfnewLbdj::OnOK()
{
}

void CDlgKfnewLbdj::OnCancel()
{
    reject();
}

// Turns the loss of focus into a recalculation. The filter sits on the days field and the four
// amounts, so whatever is not the days field is an amount. The event is passed on afterwards,
// because the edit has to handle its own loss of focus.
bool CDlgKfnewLbdj::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && IsKillFocus(event)) {
        if (watched == m_editDays)
            OnRateModeChange();
        else
            OnPaymentKillFocus();
    }
    return QDialog::eventFilter(watched, event);
}

int CDlgKfnewLbdj::HistoryCount() const
{
    return m_listHistory->topLevelItemCount();
}

// A row outside the list yields no item and therefore an empty text, so callers need not check the
// count first.
QString CDlgKfnewLbdj::HistoryText(int row, int column) const
{
    const QTreeWidgetItem* item = m_listHistory->topLevelItem(row);
    return item ? item->text(column) : QString();
}

QString CDlgKfnewLbdj::RoomListText(int row, int column) const
{
    const QTreeWidgetItem* item = m_listRooms->topLevelItem(row);
    return item ? item->text(column) : QString();
}
