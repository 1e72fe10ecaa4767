/*
 * Loads the open bill of a room, charges its rooms, and lets the cashier print it, settle it or
 * release one room. StartLoad reads the bill and its member off the window's thread, then charges
 * the rooms and fills the members, the tree and the list; ComputeTotals and UpdateBalance derive
 * the amounts from there. The members hold the state and UpdateData moves it to and from the
 * controls, so a handler saves first, computes, and shows the result. m_lines runs parallel to the
 * rows of m_list. OnCheckout hands a snapshot of all this to the settlement and closes the dialog
 * once the bill stands settled.
 */
#include "DlgKfMulbjz.h"

#include <common/PaymentPanel.h>

#include <rooms/CheckoutKeyCard.h>
#include <rooms/RoomCheckoutTotals.h>
#include <rooms/RoomDialogs.h>

#include <tags/BillItem.h>
#include <tags/CheckoutBill.h>
#include <money/CheckoutMember.h>
#include <money/MemberMoneyPosting.h>
#include <money/StoredValueBack.h>
#include <tags/CheckoutSettlement.h>

#include <common/AppContext.h>
#include <common/BillLock.h>
#include <common/Codes.h>
#include <common/ColumnSizes.h>
#include <common/LobbixApp.h>
#include <common/NameLookups.h>
#include <devices/ComCtrlEx.h>
#include <devices/Ic4442Card.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/Clock.h>
#include <platform/DateTime.h>
#include <platform/DialogControls.h>
#include <platform/EditInput.h>
#include <platform/MessageBox.h>
#include <platform/Money.h>
#include <platform/OpeningLoadNotice.h>
#include <platform/PlainText.h>
#include <platform/PrintFrame.h>
#include <platform/Profile.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kPrompt = QStringLiteral("提示");

// Declared sizes, in GBK bytes, of the columns the text edits fill.
constexpr int kRemarkBytes = columnsize::kBillRemark;

QString Money(double value)
{
    return money::Format(value);
}

CLobbixApp* App()
{
    return AfxGetLobbixApp();
}

// False without an application object, in which case SettlementInput hands over no IC card.
bool IcCardVenue()
{
    const CLobbixApp* app = App();
    return app && Is(app->m_nMemberCardKind, lobbix::CardMedium::IcCard);
}

// The radio group of the guest kinds, in GuestKind order.
struct GuestKindRadio {
    // Becomes the object name of the radio button. The kind itself is the position in kGuestKinds,
    // not this number.
    int id;
    const char* caption;
};
// The index of a row is the button id in m_guestKinds and so the value of m_nGuestKind: 协议 stands
// third and is kind 2. Moving a row would give the bills' stored kinds another caption.
const GuestKindRadio kGuestKinds[] = {{1247, "散客"}, {1129, "团队"}, {1267, "协议"},
                                      {1268, "常住"}, {1265, "签单"}, {1266, "自用"}};

// Must keep the order of the headings given to m_list in the constructor and of the texts
// StartLoad puts in a row. PrintRow, for one, takes the time from ColTime, the fifth column.
enum ListColumn { ColItem, ColPrice, ColQuantity, ColType, ColTime, ColRoom, ColAccount, ColRemark };

// The bill's member as the checkout reads it from the member database.
struct MemberOnBill {
    QString number;  // as the checkout names it: whole, or empty when it could be several members'
    // Set once ReadMember has succeeded. Until then the name stays empty and the two amounts stay
    // zero.
    bool found = false;
    QString name;
    double remain = 0.0;
    double points = 0.0;
};

// What the checkout reads of a room's bill as it loads it, off the
// window's thread; the rooms are charged once it is shown.
struct RoomCheckoutOpening {
    RoomCheckoutRows rows;  // billNo empty: no such bill, nothing to show
    QString operatorName;   // the account of the room charges
    MemberOnBill member;
    lobbix::BillStoredValue stored;
    QString storedError;    // why the stored value could not be read; empty when it was
};

// The member `memberNo` (as the bill holds it, maybe cut to its column by
// an older version) read through `db`, null when there is none to read.
MemberOnBill ReadMemberOnBill(CADODatabase* db, const QString& memberNo)
{
    // The number is settled first and the member read second. Without an open member database the
    // number from the bill is kept, so the bill still shows whom it names, without a name or
    // balance.
    MemberOnBill member;
    member.number = memberNo;
    if (!member.number.isEmpty() && db && db->IsOpen()) {
        try {
            // A number that may be cut can turn out three ways. Whole replaces it with the full
            // number, Uncertain clears it so that no other member's balance is shown or charged,
            // and any other answer leaves it as the bill holds it.
            const lobbix::BillMember named = lobbix::FindBillMember(*db, member.number);
            if (named.found == lobbix::BillMember::Found::Whole)
                member.number = named.number;
            else if (named.found == lobbix::BillMember::Found::Uncertain)
                member.number.clear();
        } catch (const CAdoError&) {
            // Read as the bill holds it below.
        }
    }
    CheckoutMember read;
    if (!member.number.isEmpty() && db && db->IsOpen() && checkout::ReadMember(*db, member.number, read)) {
        member.found = true;
        member.name = read.name;
        member.remain = read.remain;
        member.points = read.points;
    }
    return member;
}

} // namespace

// Builds and wires the controls but opens no card device and reads no bill; OnInitDialog does that
// on the first show. A caller can therefore set m_strRoom between construction and showing, and
// that room is loaded at once.
CDlgKfMulbjz::CDlgKfMulbjz(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("226"));
    setWindowTitle(QStringLiteral("来宾结账"));
    const CLobbixApp* app = App();
    // A nonzero setting ticks 需要清洁 from the start. OnReadCard goes back to the same default when
    // it empties the dialog.
    m_bNeedClean = app && app->m_nJzmrzt != 0 ? 1 : 0;

    m_editRoom = platform::NumberedEdit(this, 1033);
    platform::LimitGbkBytes(m_editRoom, columnsize::kNumberName);
    m_editGuestName = roomdialogs::ReadOnlyEdit(this, 1103);
    m_editIdNumber = roomdialogs::ReadOnlyEdit(this, 1118);
    m_editRemark = platform::NumberedEdit(this, 1076);
    platform::LimitGbkBytes(m_editRemark, kRemarkBytes);
    m_editTotal = roomdialogs::ReadOnlyEdit(this, 1062);
    m_editRoomCharge = roomdialogs::ReadOnlyEdit(this, 1258);
    m_editConsumption = roomdialogs::ReadOnlyEdit(this, 1259);
    m_editDiscount = platform::NumberedEdit(this, 1065);
    // The payments; the allowance is shown with the charges but read with them.
    m_payment = new CPaymentPanel(this, 1);
    m_payment->TrackTyped(m_editDiscount, money::kPaymentField, &m_fDiscount);
    m_editPaidTotal = roomdialogs::ReadOnlyEdit(this, 1261);
    m_editPaidCash = roomdialogs::ReadOnlyEdit(this, 1144);
    m_editPaidCard = roomdialogs::ReadOnlyEdit(this, 1262);
    m_editPaidPreAuth = roomdialogs::ReadOnlyEdit(this, 1145);
    m_editCash = m_payment->AddTyped(1263, QStringLiteral("现金"), roomcheckout::CashField(), &m_fCash);
    m_editCard = m_payment->AddTyped(1124, QStringLiteral("POS"), money::kPaymentField, &m_fCard);
    m_editPreAuth = m_payment->AddTyped(1146, QStringLiteral("预授权"), money::kPaymentField, &m_fPreAuth);
    m_editMemberPay = m_payment->AddTyped(1269, QStringLiteral("会员卡"), money::kPaymentField, &m_fMemberPay);
    // What goes back to the member's stored value is no cash: it has a line of its own.
    m_editStoredValueBack = m_payment->AddShown(roomdialogs::ReadOnlyEdit(m_payment, 1271), QStringLiteral("退回储值卡"),
                                                &m_fStoredValueBack);
    // So is the deposit kept for the guest: it leaves the drawer at 退押金.
    m_editDepositKept = m_payment->AddShown(roomdialogs::ReadOnlyEdit(m_payment, 1272), QStringLiteral("押金未退"),
                                            &m_fDepositKept);
    m_editBalance = m_payment->AddShown(roomdialogs::ReadOnlyEdit(m_payment, 1264), QStringLiteral("平衡"), &m_fBalance);
    // Leaving a payment field works out the balance again. Without a bill there is no total to
    // balance against, so nothing happens.
    m_payment->SetOnLeave([this](QLineEdit*) {
        if (BillLoaded())
            UpdateBalance();
    });
    m_editMemberNo = roomdialogs::ReadOnlyEdit(this, 1336);
    m_editPoints = roomdialogs::ReadOnlyEdit(this, 1069);
    m_editMemberName = roomdialogs::ReadOnlyEdit(this, 1067);
    m_editCardBalance = roomdialogs::ReadOnlyEdit(this, 1068);
    m_editPaidMember = roomdialogs::ReadOnlyEdit(this, 1181);
    m_comboIdKind = new QComboBox(this);
    m_comboIdKind->setObjectName(QStringLiteral("1245"));
    // No entries are added here. The field is editable so that it can show whatever kind of
    // document the bill names, and the cashier can type over it.
    m_comboIdKind->setEditable(true);

    m_checkNeedClean = platform::NumberedCheck(this, 1208, QStringLiteral("需要清洁"));
    m_checkInvoice = platform::NumberedCheck(this, 1260, QStringLiteral("提供发票"));
    m_checkDepositKept = platform::NumberedCheck(this, 1270, QStringLiteral("未退押金"));

    m_btnReadCard = platform::NumberedButton(this, 1307, QStringLiteral("读卡"));
    m_btnCancelCard = platform::NumberedButton(this, 1341, QStringLiteral("注销房卡"));
    m_btnSelectNone = platform::NumberedButton(this, 1230, QStringLiteral("全不选"));
    m_btnSelectAll = platform::NumberedButton(this, 1229, QStringLiteral("全选"));
    m_btnPrintSelected = platform::NumberedButton(this, 1057, QStringLiteral("选择打印(F5)"));
    m_btnPrintRoomSheet = platform::NumberedButton(this, 1056, QStringLiteral("打印房费(F6)"));
    m_btnPrintBill = platform::NumberedButton(this, 1055, QStringLiteral("打印账单(F4)"));
    m_btnCheckout = platform::NumberedButton(this, 1053, QStringLiteral("结账(F2)"));
    m_btnSingleCheckout = platform::NumberedButton(this, 1054, QStringLiteral("单个退房(F3)"));
    // Hidden in the dialog; its key F6 still prints the room charges.
    m_btnPrintRoomSheet->hide();
    connect(m_btnReadCard, &QPushButton::clicked, this, &CDlgKfMulbjz::OnReadCard);
    connect(m_btnCancelCard, &QPushButton::clicked, this, &CDlgKfMulbjz::OnCancelCard);
    connect(m_btnSelectNone, &QPushButton::clicked, this, &CDlgKfMulbjz::OnSelectNone);
    connect(m_btnSelectAll, &QPushButton::clicked, this, &CDlgKfMulbjz::OnSelectAll);
    connect(m_btnPrintSelected, &QPushButton::clicked, this, &CDlgKfMulbjz::OnPrintSelected);
    connect(m_btnPrintRoomSheet, &QPushButton::clicked, this, &CDlgKfMulbjz::OnPrintRoomSheet);
    connect(m_btnPrintBill, &QPushButton::clicked, this, &CDlgKfMulbjz::OnPrintBill);
    connect(m_btnCheckout, &QPushButton::clicked, this, &CDlgKfMulbjz::OnCheckout);
    connect(m_btnSingleCheckout, &QPushButton::clicked, this, &CDlgKfMulbjz::OnSingleCheckout);
    // toggled also fires when code changes the check, not just on a click. The early return of
    // OnDepositKept covers the times when no bill is shown or one is still being filled in.
    connect(m_checkDepositKept, &QCheckBox::toggled, this, &CDlgKfMulbjz::OnDepositKept);

    m_guestKinds = new QButtonGroup(this);
    auto* guestKinds = new QGridLayout;
    // The index serves as button id and as grid position, three to a row: kind 4, 签单, lands in row
    // 1, column 1.
    for (int kind = 0; kind < int(std::size(kGuestKinds)); ++kind) {
        auto* radio = new QRadioButton(QString::fromUtf8(kGuestKinds[kind].caption), this);
        radio->setObjectName(QString::number(kGuestKinds[kind].id));
        m_guestKinds->addButton(radio, kind);
        guestKinds->addWidget(radio, kind / 3, kind % 3);
    }

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("1099"));
    m_tree->setHeaderLabel(QStringLiteral("房号区"));
    m_tree->setFixedWidth(130);

    m_list = platform::NumberedList(this, 1189,
                                    {{QStringLiteral("项目"), 60},
                                     {QStringLiteral("价格"), 60},
                                     {QStringLiteral("数目"), 60},
                                     {QStringLiteral("类型"), 60},
                                     {QStringLiteral("时间"), 140},
                                     {QStringLiteral("房号"), 50},
                                     {QStringLiteral("账号"), 50},
                                     {QStringLiteral("备注"), 150}});

    auto label = [this](const char* text) { return new QLabel(QString::fromUtf8(text), this); };
    // Lays out caption and field pairs, each pair taking two grid columns. With columns = 1, as in
    // the calls below, the pair with cell 2 goes to row 2, caption in column 0 and field in column
    // 1.
    auto grid = [&](QGroupBox* box, std::initializer_list<std::pair<const char*, QWidget*>> rows, int columns) {
        auto* layout = new QGridLayout(box);
        int cell = 0;
        for (const auto& [text, widget] : rows) {
            layout->addWidget(label(text), cell / columns, (cell % columns) * 2);
            layout->addWidget(widget, cell / columns, (cell % columns) * 2 + 1);
            ++cell;
        }
        return layout;
    };

    // Top: the room and the key card.
    auto* top = new QHBoxLayout;
    top->addWidget(label("请输入结账房号"));
    top->addWidget(m_editRoom);
    top->addWidget(m_btnReadCard);
    top->addWidget(m_btnCancelCard);
    top->addStretch();

    // Left: the rooms of the bill and its lines.
    auto* listHead = new QHBoxLayout;
    listHead->addWidget(label("消费清单"));
    listHead->addStretch();
    listHead->addWidget(m_btnSelectAll);
    listHead->addWidget(m_btnSelectNone);
    auto* listColumn = new QVBoxLayout;
    listColumn->addLayout(listHead);
    listColumn->addWidget(m_list, 1);
    auto* lists = new QHBoxLayout;
    lists->addWidget(m_tree);
    lists->addLayout(listColumn, 1);

    // Right: the guest, the member, the amounts.
    auto* guestBox = new QGroupBox(QStringLiteral("来宾类型"), this);
    guestBox->setLayout(guestKinds);
    auto* guestInfo = new QGroupBox(QStringLiteral("宾客信息"), this);
    auto* guestGrid = new QGridLayout(guestInfo);
    guestGrid->addWidget(label("姓名"), 0, 0);
    guestGrid->addWidget(m_editGuestName, 0, 1);
    guestGrid->addWidget(label("证件类型"), 0, 2);
    guestGrid->addWidget(m_comboIdKind, 0, 3);
    guestGrid->addWidget(label("证件号码"), 1, 0);
    guestGrid->addWidget(m_editIdNumber, 1, 1, 1, 3);
    guestGrid->addWidget(label("备注"), 2, 0);
    guestGrid->addWidget(m_editRemark, 2, 1, 1, 3);
    auto* memberBox = new QGroupBox(QStringLiteral("会员卡"), this);
    grid(memberBox,
         {{"会员编号", m_editMemberNo}, {"会员姓名", m_editMemberName}, {"卡上余额", m_editCardBalance},
          {"当前积分", m_editPoints}},
         1);
    auto* chargeBox = new QGroupBox(QStringLiteral("费用"), this);
    grid(chargeBox,
         {{"房间费", m_editRoomCharge}, {"消费", m_editConsumption}, {"合计", m_editTotal}, {"折让", m_editDiscount}}, 1);
    auto* paidBox = new QGroupBox(QStringLiteral("已交"), this);
    grid(paidBox,
         {{"合计", m_editPaidTotal}, {"现金", m_editPaidCash}, {"POS", m_editPaidCard}, {"预授权", m_editPaidPreAuth},
          {"会员卡", m_editPaidMember}},
         1);
    auto* payBox = new QGroupBox(QStringLiteral("结算支付"), this);
    (new QVBoxLayout(payBox))->addWidget(m_payment);
    auto* checks = new QHBoxLayout;
    checks->addWidget(m_checkNeedClean);
    checks->addWidget(m_checkInvoice);
    checks->addWidget(m_checkDepositKept);
    checks->addStretch();

    // The guest's boxes in a row under the lists and the money in a column
    // beside them, in their order, so the dialog and every field of it fit
    // a 1024 x 768 screen with its title bar and a task bar.
    auto* guestRow = new QHBoxLayout;
    guestRow->addWidget(guestBox, 0, Qt::AlignTop);
    guestRow->addWidget(guestInfo, 1, Qt::AlignTop);
    guestRow->addWidget(memberBox, 1, Qt::AlignTop);
    auto* moneyColumn = new QVBoxLayout;
    moneyColumn->addWidget(chargeBox);
    moneyColumn->addWidget(paidBox);
    moneyColumn->addWidget(payBox);
    moneyColumn->addLayout(checks);
    moneyColumn->addStretch();

    auto* body = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addLayout(top);
    left->addLayout(lists, 1);
    left->addLayout(guestRow);
    body->addLayout(left, 1);
    body->addLayout(moneyColumn, 0);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_btnPrintSelected);
    bottom->addWidget(m_btnPrintRoomSheet);
    bottom->addWidget(m_btnPrintBill);
    bottom->addStretch();
    bottom->addWidget(m_btnSingleCheckout);
    bottom->addWidget(m_btnCheckout);

    m_notice = new platform::OpeningLoadNotice(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_notice);
    layout->addLayout(body, 1);
    layout->addLayout(bottom);
    // Shown fields look as the desktop shows read-only edits.
    setStyleSheet(QStringLiteral("QLineEdit[readOnly=\"true\"] { background: palette(window); }"));
    resize(1000, 640);

    // Accelerators: each runs its command, which does nothing while its
    // button is disabled. F7 has no command here.
    const std::pair<Qt::Key, void (CDlgKfMulbjz::*)()> keys[] = {
        {Qt::Key_F2, &CDlgKfMulbjz::OnCheckout},      {Qt::Key_F3, &CDlgKfMulbjz::OnSingleCheckout},
        {Qt::Key_F4, &CDlgKfMulbjz::OnPrintBill},     {Qt::Key_F5, &CDlgKfMulbjz::OnPrintSelected},
        {Qt::Key_F6, &CDlgKfMulbjz::OnPrintRoomSheet},
    };
    auto* dialogKeys = new platform::DialogKeys(this, [this] { OnOK(); }, nullptr);
    // The init capture copies the method pointer into the accelerator. The loop's handler refers
    // to the local array keys, which is gone when the constructor returns, long before a key is
    // pressed.
    for (const auto& [key, handler] : keys)
        dialogKeys->AddAccelerator(QKeySequence(key), [this, handler = handler] { (this->*handler)(); });
    // Enter prints the bill for the guest to check; only 结账 settles it.
    new platform::SettlementKeyboard(this, m_btnPrintBill);

    // textEdited fires for typing but not for setText, so UpdateData(false) can write the room
    // into the field without starting a load.
    connect(m_editRoom, &QLineEdit::textEdited, this, &CDlgKfMulbjz::OnChangeRoom);
    connect(m_editRoom, &QLineEdit::returnPressed, this, &CDlgKfMulbjz::LoadBill);

    UpdateData(false);
}

// m_pIcCard is owned through a raw pointer and has to be closed and deleted here. m_comReader is a
// unique_ptr, so closing it is enough.
CDlgKfMulbjz::~CDlgKfMulbjz()
{
    m_list->clear();
    m_lines.clear();
    if (m_comReader)
        m_comReader->Close();
    if (m_pIcCard) {
        m_pIcCard->Close();
        delete m_pIcCard;
    }
}

// Equals the size of m_lines, because StartLoad appends to both and ClearBill empties both. The
// print methods rely on that when they use a list row as an index into m_lines.
int CDlgKfMulbjz::RowCount() const
{
    return m_list->topLevelItemCount();
}

// Null for a negative row or one past the end: with three lines, rows 0 to 2 give a line. The
// pointer lasts until m_lines is next filled or cleared.
const RoomCheckoutLine* CDlgKfMulbjz::LineAt(int row) const
{
    return row >= 0 && row < int(m_lines.size()) ? &m_lines[size_t(row)] : nullptr;
}

// With false it shows the members in the controls, with true it takes the typed fields back. The
// payment panel saves first, so when it refuses an amount the method returns false before the
// room, the kind, the remark and the checks are taken. Callers stop on false.
bool CDlgKfMulbjz::UpdateData(bool save)
{
    if (!save) {
        m_editRoom->setText(m_strRoom);
        // button() is null for a kind without a radio button. The choice on screen then stays as
        // it was.
        if (QAbstractButton* radio = m_guestKinds->button(m_nGuestKind))
            radio->setChecked(true);
        m_editGuestName->setText(m_strGuestName);
        m_editIdNumber->setText(m_strIdNumber);
        m_editRemark->setText(m_strRemark);
        m_editTotal->setText(Money(m_fTotal));
        m_editRoomCharge->setText(Money(m_fRoomCharge));
        m_editConsumption->setText(Money(m_fConsumption));
        m_editPaidTotal->setText(Money(m_fPaidTotal));
        m_editPaidCash->setText(Money(m_fPaidCash));
        m_editPaidCard->setText(Money(m_fPaidCard));
        m_editPaidPreAuth->setText(Money(m_fPaidPreAuth));
        m_checkNeedClean->setChecked(m_bNeedClean != 0);
        m_checkInvoice->setChecked(m_bInvoice != 0);
        platform::SetComboEditText(m_comboIdKind, m_strIdKind);
        m_editMemberNo->setText(m_strMemberNo);
        m_editPoints->setText(Money(m_fPoints));
        m_editMemberName->setText(m_strMemberName);
        m_editCardBalance->setText(Money(m_fCardBalance));
        m_editPaidMember->setText(Money(m_fPaidMember));
        m_payment->Show();
        m_checkDepositKept->setChecked(m_bDepositKept != 0);
        return true;
    }

    // Only what the cashier types is taken back; computed amounts stay as computed.
    if (!m_payment->Save(kPrompt))
        return false;
    m_strRoom = m_editRoom->text();
    // checkedId() is -1 while no radio is chosen; it is stored as 0, 散客, so the kind stays a valid
    // index.
    m_nGuestKind = std::max(0, m_guestKinds->checkedId());
    m_strRemark = m_editRemark->text();
    m_bNeedClean = m_checkNeedClean->isChecked() ? 1 : 0;
    m_bInvoice = m_checkInvoice->isChecked() ? 1 : 0;
    m_strIdKind = platform::CurrentWholeText(m_comboIdKind);
    m_bDepositKept = m_checkDepositKept->isChecked() ? 1 : 0;
    return true;
}

// A dialog gets a show event each time it is shown, so m_initialised keeps the set-up to the first
// one.
void CDlgKfMulbjz::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

void CDlgKfMulbjz::OnInitDialog()
{
    if (m_initialised)
        return;
    // Set before the work below, so that another show event arriving meanwhile does not open the
    // card device a second time.
    m_initialised = true;
    const CLobbixApp* app = App();
    const int medium = app ? app->m_nMemberCardKind : -1;
    if (Is(medium, lobbix::CardMedium::SerialReader)) {
        // Held open while the dialog is shown; a card number read here is
        // ignored: the member comes with the bill.
        m_comReader = std::make_unique<CComCtrlEx>();
        m_comReader->Open(this, app->m_strCardReaderPort);
    } else if (Is(medium, lobbix::CardMedium::IcCard)) {
        // Owned by the dialog and deleted in the destructor. SettlementInput lends it to the
        // settlement.
        m_pIcCard = new CIc4442Card;
        m_pIcCard->Open();
    }

    // EnableBillControls does not touch this field. It opens when a loaded bill names a member,
    // since a payment from a member card needs one.
    m_editMemberPay->setEnabled(false);
    EnableBillControls(0);
    // Has to come before LoadBill, which starts by reading the fields back: a room set by the
    // caller would otherwise be replaced by the still empty field.
    UpdateData(false);
    LoadBill();
    FirstField()->setFocus();

    if (app && Is(app->m_nVenueKind, lobbix::VenueKind::GuestRooms)) {
        const bool encoder = app->m_nLockKind >= int(lobbix::LockKind::Lock9200T)
                             && app->m_nLockKind <= int(lobbix::LockKind::HotelLock);
        // Three cases: with no lock system both key card buttons are hidden, with an encoder in
        // the range above both are shown, and with any other kind they stay as built.
        if (Is(app->m_nLockKind, lobbix::LockKind::None) || encoder) {
            m_btnCancelCard->setVisible(encoder);
            m_btnReadCard->setVisible(encoder);
        }
    }
}

// Starts from the workstation's clock and passes it on by reference, so that time stands if
// GetServerDate leaves the value alone.
QDateTime CDlgKfMulbjz::ServerTime() const
{
    QDateTime now = platform::WorkstationNow();
    g_memberGlobal.GetServerDate(now);
    return now;
}

void CDlgKfMulbjz::EnableBillControls(int enable)
{
    // The room runs opposite to the rest: it can be typed only while no bill is shown.
    // UpdateData(true) reads m_strRoom from it and OnSingleCheckout releases that room, so a
    // change under a loaded bill would point at a different room.
    m_editRoom->setEnabled(enable == 0);
    // The guest's kind and papers are the bill's, and the deposit kept is
    // of it: none is chosen before the bill shows them.
    for (QWidget* control : std::initializer_list<QWidget*>{
             m_editRemark, m_editDiscount, m_editCash, m_editCard, m_editPreAuth, m_btnSingleCheckout, m_btnCheckout,
             m_btnPrintBill, m_btnPrintRoomSheet, m_btnPrintSelected, m_checkNeedClean, m_checkInvoice,
             m_btnSelectAll, m_btnSelectNone, m_comboIdKind, m_checkDepositKept})
        control->setEnabled(enable != 0);
    for (QAbstractButton* radio : m_guestKinds->buttons())
        radio->setEnabled(enable != 0);
}

// Runs on each typed change and tries the text as a room number. A read that finds no bill shows
// nothing, so the clerk can go on typing. An empty field starts no read.
void CDlgKfMulbjz::OnChangeRoom()
{
    if (BillLoaded())
        return;
    const QString text = m_editRoom->text();
    if (text.isEmpty())
        return;
    // A room whose number begins a longer one waits for Enter or the next key.
    m_strRoom = text;
    StartLoad(true);
}

// Empty so that the confirm action of DialogKeys does not close the dialog. Settling, releasing a
// room or finding the bill settled ends it through done().
void CDlgKfMulbjz::OnOK()
{
}

// Both go together: a row left without its line would make the print loops index past the end of
// m_lines.
void CDlgKfMulbjz::ClearBill()
{
    m_list->clear();
    m_lines.clear();
}

// The way in for Enter, for the first show and for a key card. The room counts as complete here,
// so unlike OnChangeRoom it loads even when a longer number begins with it. m_loading keeps it out
// while a bill is being charged.
void CDlgKfMulbjz::LoadBill()
{
    if (BillLoaded() || m_loading)
        return;
    if (!UpdateData(true))
        return;
    if (m_strRoom.isEmpty())
        return;
    StartLoad(false);
}

void CDlgKfMulbjz::StartLoad(bool whole)
{
    m_notice->Loading();
    // The first callback runs off the window's thread, so it gets copies of the room, the venue
    // kind and the account, and no access to the dialog. The later two update the widgets. What
    // passes between them is the RoomCheckoutOpening.
    varnik::LoadOnOpening<RoomCheckoutOpening>(
        m_notice, &g_mainGlobal, MemberContextIfOpen(),
        [room = m_strRoom, venueKind = CurrentVenueKind(), whole,
         account = g_mainGlobal.m_nzhindex](varnik::OpeningDatabases& db) {
            RoomCheckoutOpening opening;
            CADODatabase& main = db.Main();
            // A room whose state cannot be read is no room without a bill.
            QString billNo;
            // The bill and the test for longer numbers belong to one reading. With whole set,
            // typing 80 where a room 801 exists drops the bill found for 80, and the result is the
            // same as for a room without one.
            lobbix::ReadBillAtOneMoment(main, [&] {
                billNo = roomcheckout::OccupiedBillOf(main, room, venueKind);
                if (!billNo.isEmpty() && whole && !checkout::NoLongerNumberBeginsWith(main, room, venueKind))
                    billNo.clear();
            });
            if (billNo.isEmpty())
                return opening;
            // Null when there is no member database to read. The time then comes from the
            // workstation and the member keeps just the number on the bill.
            CADODatabase* member = db.MemberOrNull();
            // The desk's clock: the member database's server.
            const QDateTime now = member ? CGlobal::ReadServerDate(*member) : platform::WorkstationNow();
            // The room charges show the account at the desk, read with the bill.
            opening.operatorName = CGlobal::ReadOperatorName(main, account);
            roomcheckout::ReadBillRows(main, billNo, now, venueKind, opening.rows);
            opening.member = ReadMemberOnBill(member, opening.rows.rest.hasHeader ? opening.rows.rest.memberNo : QString());
            // An empty storedError means the stored value was read, so a failure that brings no
            // text of its own gets one here. Otherwise it would pass for a success.
            if (!lobbix::ReadBillStoredValue(main, member, billNo, opening.stored, opening.storedError)
                && opening.storedError.isEmpty())
                opening.storedError = QStringLiteral("数据读取失败。");
            return opening;
        },
        [this](RoomCheckoutOpening opening) {
            m_notice->Loaded();
            // Typing can start several reads. One that ends without a bill changes nothing, and
            // one that ends after another has already shown its bill is dropped.
            if (opening.rows.billNo.isEmpty() || BillLoaded())
                return;
            CLobbixApp* app = App();
            RoomCheckoutLoadSettings settings;
            settings.venueKind = CurrentVenueKind();
            bool settingsValid = true;
            if (app)
                settings.charges = RoomChargeSettings::FromApp(*app, &settingsValid);
            if (!settingsValid) {
                // No room is charged from a check-out time nobody can read.
                MessageBox(this, QStringLiteral("交班时间或结账时间的设置无法识别，不能计算房费，请先在系统设置中改正"),
                           kPrompt, MB_OK);
                return;
            }
            settings.askOvertime = [this] {
                return MessageBox(this, QStringLiteral("是否加收加时费?"), kPrompt, MB_YESNO) == IDYES;
            };
            settings.operatorName = opening.operatorName;
            // ChargeBill can ask about overtime through askOvertime, and a message box goes on
            // handling events while it is open. The flag turns away LoadBill and OnDepositKept
            // until the bill is completely filled in.
            m_loading = true;
            // Takes over opening.rows. From here on what concerns the bill and its rooms is read
            // from bill, while opening is still good for its member and stored value.
            RoomCheckoutBill bill = roomcheckout::ChargeBill(std::move(opening.rows), settings);
            m_strBillNo = bill.billNo;
            m_nChargedRooms = bill.chargedRooms;
            m_strGuestName = bill.guestName;
            m_strIdKind = bill.idKind;
            m_strIdNumber = bill.idNumber;

            m_tree->clear();
            auto* root = new QTreeWidgetItem(m_tree, {QStringLiteral("所有编号")});
            root->setData(0, Qt::UserRole, 0);
            for (const RoomCheckoutUsage& usage : bill.usage) {
                auto* child =
                    new QTreeWidgetItem(root, {usage.left ? usage.room + QStringLiteral("(已走)") : usage.room});
                child->setData(0, Qt::UserRole, usage.key);
            }
            m_tree->expandItem(root);

            // The list is filled from empty each time a bill loads.
            ClearBill();
            for (RoomCheckoutLine& line : bill.lines) {
                const CBillItem& item = *line.item;
                auto* row = new QTreeWidgetItem(m_list, {item.m_strName, Money(item.m_fPrice), Money(item.m_fQuantity),
                                                         line.typeText, platform::FormatDateTime(line.time),
                                                         item.m_strNumber, line.account, line.remark});
                // A tree item has no check box until a check state is set. The lines start
                // unchecked, so nothing is chosen for printing yet.
                row->setCheckState(ColItem, Qt::Unchecked);
                // Moved last, since the row above still reads the item through line. Adding one
                // line for each row keeps list row and m_lines index the same.
                m_lines.push_back(std::move(line));
            }
            // Kept from this load and handed to the settlement, which can answer NewLines; the
            // cashier is then told that new consumption came in and to calculate again.
            m_lineStamp = bill.lineStamp;

            if (bill.hasHeader) {
                m_fPaidTotal = bill.paidTotal;
                m_fPaidCash = bill.paidCash;
                m_fPaidCard = bill.paidCard;
                m_fPaidPreAuth = bill.paidPreAuth;
                m_nGuestKind = bill.guestKind;
                m_strRemark = bill.remark;
                m_strMemberNo = bill.memberNo;
                m_fPaidMember = bill.paidMember;
            }
            // The member as the member database names it.
            m_strMemberNo = opening.member.number;
            m_strMemberName = opening.member.name;
            m_fCardBalance = opening.member.remain;
            m_fPoints = opening.member.points;
            // The number is empty when the bill has no member or when it could belong to several,
            // and a member payment is not possible then.
            m_editMemberPay->setEnabled(!m_strMemberNo.isEmpty());
            m_storedOnBill = opening.stored;
            // The failure is told, but the bill stays usable. The balance below works with
            // whatever m_storedOnBill holds.
            if (!opening.storedError.isEmpty())
                MessageBox(this, opening.storedError, kPrompt, MB_OK);

            // The order matters. ComputeTotals and UpdateBalance both begin by reading the
            // controls, so the members filled above must be on screen first or the old contents
            // would replace them. UpdateBalance comes last because it needs the total.
            UpdateData(false);
            ComputeTotals();
            UpdateBalance();
            // Enables the single checkout button along with the others, so the test on the number
            // of occupied rooms has to follow it.
            EnableBillControls(1);
            // The last occupied room leaves only with the whole bill.
            m_btnSingleCheckout->setEnabled(bill.occupiedRooms > 1);
            m_loading = false;
            // The bill shows after the dialog did: the keys typed replace the cash shown.
            platform::FocusForTyping(FirstField());
            // Its stored value cannot go back to a member who is gone: the cashier
            // hands it back in cash, and is told so before typing it.
            if (m_storedOnBill.memberGone)
                MessageBox(this, lobbix::StoredValueMemberGoneText(m_storedOnBill.member, m_storedOnBill.amount),
                           kPrompt, MB_OK);
            // Nor to a member no record tells: it goes back in cash too.
            else if (m_storedOnBill.MemberUnknown())
                MessageBox(this, lobbix::StoredValueMemberUnknownText(m_storedOnBill.amount), kPrompt, MB_OK);
        },
        [this](const CAdoError& failure) {
            // Nothing of it is shown; Enter on the room reads it again.
            const QString text = varnik::OpeningFailureText(failure);
            m_notice->Failed(text + QLatin1Char('\n') + QStringLiteral("请稍后在房号上按回车重新读取。"));
            MessageBox(this, text, kPrompt, MB_OK);
        });
}

QWidget* CDlgKfMulbjz::FirstField() const
{
    // With a bill loaded the clerk types the payment; before, the room.
    return BillLoaded() ? static_cast<QWidget*>(m_editCash) : m_editRoom;
}

// Adds up all lines of the bill, checked in the list or not. When a typed amount is refused it
// returns false and the earlier totals stay.
bool CDlgKfMulbjz::ComputeTotals()
{
    if (!UpdateData(true))
        return false;
    std::vector<const CBillItem*> lines;
    // Borrowed pointers: m_lines keeps ownership and must not change while they are in use.
    for (const RoomCheckoutLine& line : m_lines)
        lines.push_back(line.item.get());
    const RoomCheckoutAmounts amounts = RoomCheckoutTotals::Compute(lines, App() ? App()->m_nJzwscl : 0);
    m_fRoomCharge = amounts.roomCharge;
    m_fConsumption = amounts.consumption;
    m_fTotal = amounts.total;
    UpdateData(false);
    return true;
}

// Splits what is due between cash, stored value going back and deposit kept, then works out the
// balance from the same input. It relies on m_fTotal from ComputeTotals. False means a typed
// amount was refused, which the checkout and print methods take as a reason to stop.
bool CDlgKfMulbjz::UpdateBalance()
{
    if (!UpdateData(true))
        return false;
    const RoomCheckoutInput input = AmountsInput();
    const double storedBefore = m_storedOnBill.Refundable();
    const RoomCheckoutCash counter = roomcheckout::CashOf(input, storedBefore);
    m_fStoredValueBack = counter.toStoredValue;
    m_fDepositKept = counter.kept;
    m_fBalance = roomcheckout::BalanceOf(input, storedBefore);
    UpdateData(false);
    return true;
}

// Reduces the typed cash to the part that really passes over the counter. True means nothing had
// to change. False means the field was corrected and the cashier told, so the caller stops and the
// next press works with amounts the cashier has seen. If CashPart gives -40 for a typed -100, the
// field shows -40 and this press settles nothing.
bool CDlgKfMulbjz::KeepCashPart()
{
    const double storedBefore = m_storedOnBill.Refundable();
    const double cashPart = roomcheckout::CashPart(AmountsInput(), storedBefore);
    // Compared in cents, so a rounding trace in the doubles does not count as a change and stop
    // the checkout.
    if (money::CompareCents(cashPart, m_fCash) == 0)
        return true;
    // What goes back to stored value is no cash, nor is a deposit kept for
    // the guest: paid out of the drawer too, it would be paid twice.
    m_fCash = cashPart;
    // Shows the new cash before UpdateBalance, which reads the fields back and would otherwise
    // restore the old amount.
    UpdateData(false);
    UpdateBalance();
    const RoomCheckoutCash counter = roomcheckout::CashOf(AmountsInput(), storedBefore);
    // Cash paid out is negative in counter.cash, so the sign is turned for the text: -40 is told
    // as 40 handed back, while 25 taken in is told as 0.
    MessageBox(this,
               money::IsPositive(counter.kept)
                   ? lobbix::KeptDepositText(counter.kept, counter.toStoredValue, m_storedOnBill.member)
                   : lobbix::CashAndStoredValueBackText(std::max(0.0, -counter.cash), counter.toStoredValue,
                                                        m_storedOnBill.member),
               kPrompt, MB_OK);
    return false;
}

// Moves the money owed between cash handed out and deposit kept when the check changes.
// UpdateData(true) has already stored the new state, so AmountsInput answers for the box as it is
// now.
void CDlgKfMulbjz::OnDepositKept()
{
    if (!BillLoaded() || m_loading || !UpdateData(true))
        return;
    if (m_bDepositKept != 0) {
        // Typed as cash back, the money owed is now kept.
        m_fCash = roomcheckout::CashPart(AmountsInput(), m_storedOnBill.Refundable());
    } else if (money::IsZero(m_fCash)) {
        // Kept until now, it is handed out.
        RoomCheckoutInput kept = AmountsInput();
        // The box is already off, so the input is asked as if it were still on to learn how much
        // was being kept. A kept 50 becomes cash of -50, money going out. This runs only with the
        // cash at zero, so an amount the cashier typed is not replaced.
        kept.depositKept = true;
        m_fCash = -roomcheckout::CashOf(kept, m_storedOnBill.Refundable()).kept;
    }
    // The new cash has to reach its field first, because UpdateBalance starts by reading the
    // fields.
    UpdateData(false);
    UpdateBalance();
}

// Reads the stored value again for the bill on screen, after a settlement found its member gone.
// The balance is worked out again even if the read fails, so the amounts shown agree with
// m_storedOnBill.
void CDlgKfMulbjz::ReadStoredOnBill()
{
    QString error;
    if (!lobbix::ReadBillStoredValue(*g_mainGlobal.GetConnection(), g_memberGlobal.GetConnection(), m_strBillNo,
                                     m_storedOnBill, error))
        MessageBox(this, error, kPrompt, MB_OK);
    UpdateBalance();
}

// Built from the members alone, without looking at the controls. Callers therefore run
// UpdateData(true) or UpdateBalance first, or the last typing is missing from it.
RoomCheckoutInput CDlgKfMulbjz::AmountsInput() const
{
    RoomCheckoutInput input;
    input.total = m_fTotal;
    input.allowance = m_fDiscount;
    input.paidBefore = m_fPaidTotal;
    input.paidPreAuth = m_fPaidPreAuth;
    input.cash = m_fCash;
    input.card = m_fCard;
    input.preAuth = m_fPreAuth;
    input.memberPay = m_fMemberPay;
    input.depositKept = m_bDepositKept != 0;
    return input;
}

// Adds to the amounts what the settlement needs to write: the bill, the member, the state of the
// lines at loading, and the account and time. The result borrows the items of m_lines and the IC
// card, so neither may go away before the settlement has returned.
RoomCheckoutInput CDlgKfMulbjz::SettlementInput(const QDateTime& now) const
{
    const CLobbixApp* app = App();
    RoomCheckoutInput input = AmountsInput();
    input.billNo = m_strBillNo;
    input.guestKind = m_nGuestKind;
    input.needsCleaning = m_bNeedClean != 0;
    input.invoice = m_bInvoice != 0;
    input.remark = m_strRemark;
    input.memberNo = m_strMemberNo;
    // Names a receiver only when there is stored value to give back. Otherwise the field stays at
    // its default.
    if (money::IsPositive(m_storedOnBill.Refundable()))
        input.storedValueBackTo = m_storedOnBill.member;
    input.lineStamp = m_lineStamp;
    // Passes on just the room charges, each with the room it belongs to. Other lines add to the
    // total but are not listed here.
    for (const RoomCheckoutLine& line : m_lines)
        if (line.item->m_nKind == BillItemTimeCharge)
            input.roomCharges.push_back({line.item.get(), line.roomIndex});
    input.venueKind = CurrentVenueKind();
    input.venueName = app ? app->m_strVenueName : QString();
    input.account = g_mainGlobal.m_nzhindex;
    input.now = now;
    if (IcCardVenue())
        input.icCard = m_pIcCard;
    input.memberCardCode = app ? app->m_nMemberCardCode : 0;
    return input;
}

// Turns a refused settlement into a message and leaves the dialog open. The two refusals about
// typed payments are told by the payment panel itself; the rest end in the message box below.
void CDlgKfMulbjz::ShowRefusal(const RoomCheckoutResult& result)
{
    QString text;
    switch (result.outcome) {
    case RoomCheckoutOutcome::Settled: return;
    case RoomCheckoutOutcome::NewLines: text = QStringLiteral("有新的消费进入系统，请重新计算"); break;
    case RoomCheckoutOutcome::Unbalanced: text = QStringLiteral("账单不平衡，不能结账"); break;
    case RoomCheckoutOutcome::NonCashOverpaid: m_payment->Tell(lobbix::PaymentCheck::NonCashAboveOwed); return;
    case RoomCheckoutOutcome::RefundAbovePaid: m_payment->Tell(lobbix::PaymentCheck::RefundAbovePaid); return;
    case RoomCheckoutOutcome::InvalidAmount: text = QStringLiteral("金额不正确，不能结账"); break;
    case RoomCheckoutOutcome::MemberMissing: text = QStringLiteral("没有该会员的信息"); break;
    case RoomCheckoutOutcome::InsufficientBalance: text = QStringLiteral("储值金额不足"); break;
    case RoomCheckoutOutcome::IllegalCard: text = QStringLiteral("非法卡"); break;
    case RoomCheckoutOutcome::CardWriteFailed: text = QStringLiteral("写卡失败"); break;
    case RoomCheckoutOutcome::NotOpen: text = QStringLiteral("该账单已经结账，不能再结"); break;
    case RoomCheckoutOutcome::StoredValueOfAnotherMember:
        text = lobbix::StoredValueOfAnotherMemberText(result.message);
        break;
    case RoomCheckoutOutcome::StoredValueMemberGone:
        // Its stored value now goes back in cash: the screen shows it so.
        ReadStoredOnBill();
        // Put together after the stored value was read again, so the member and the amount named
        // are the current ones.
        text = lobbix::StoredValueMemberGoneText(m_storedOnBill.member, m_storedOnBill.amount);
        break;
    case RoomCheckoutOutcome::Failed: text = result.message; break;
    }
    // A refusal after the member had paid whose give-up failed holds the payment too.
    MessageBox(this, lobbix::TellPending(text, result.memberSidePending, QStringLiteral("结账")), kPrompt, MB_OK);
}

// Brings the amounts up to date, takes the time, and sends one snapshot through m_presses to the
// settlement. Each step can stop the press with the dialog still open. It closes when this press
// settles the bill or when an earlier one is found to have done so.
void CDlgKfMulbjz::OnCheckout()
{
    if (!m_btnCheckout->isEnabled())
        return;
    // The balance of the amounts as they stand, also after a key press that
    // left no edit. A refused amount settles nothing.
    if (!UpdateBalance() || !KeepCashPart())
        return;
    // The time is taken once and goes into the input, so what the settlement gets from here
    // carries a single moment. If it cannot be read, nothing is settled.
    QDateTime now;
    if (!ReadStepTime(this, now, [this] { return ServerTime(); }))
        return;
    CADODatabase* member = g_memberGlobal.GetConnection();
    // A closed connection is passed as null, so what follows has one way of being without a member
    // database.
    if (member && !member->IsOpen())
        member = nullptr;
    CADODatabase& main = *g_mainGlobal.GetConnection();
    const RoomCheckoutInput input = SettlementInput(now);
    RoomCheckoutResult result;
    // Press gets the content of this settlement and a check for one that already stands, and
    // decides whether the callback runs. result is filled by that callback, so it is read only
    // after the switch has let Step::Pressed through.
    const PressAnswer answer = m_presses.Press(
        &main, member, roomcheckout::SettlementContent(input), roomcheckout::SettlementThatStands(input.billNo),
        [&](const QString&) {
            result = roomcheckout::SettleBill(main, member, input);
            return result.press;
        });
    if (!answer.told.isEmpty())
        MessageBox(this, answer.told, kPrompt, MB_OK);
    switch (answer.step) {
    // Nothing was taken: the dialog stays as it is.
    case PressAnswer::Step::EarlierNotKnown:
    case PressAnswer::Step::SameNotTaken: return;
    // The bill stands settled: nothing is left to settle here.
    case PressAnswer::Step::EarlierStands:
    case PressAnswer::Step::ChangedNotTaken: done(IDOK); return;
    case PressAnswer::Step::Pressed: break;
    }
    // A refusal keeps the dialog and the typed amounts, so the cashier can correct them and press
    // again.
    if (result.outcome != RoomCheckoutOutcome::Settled) {
        ShowRefusal(result);
        return;
    }
    // A member left with a posting whose undo is not covered.
    if (!result.message.isEmpty())
        MessageBox(this, result.message, kPrompt, MB_OK);
    const QString back = lobbix::StoredValueRefundText(result.storedValueBack, result.storedValueMember,
                                                       result.cashBack, result.depositKept);
    if (!back.isEmpty())
        MessageBox(this, back, kPrompt, MB_OK);
    done(IDOK);
}

// Releases the one room in m_strRoom and leaves the bill itself unsettled. No balance is checked,
// but UpdateData(true) still has to accept the payment fields, because the cleaning mark is taken
// back with them. The button is enabled only while the bill has more than one occupied room.
void CDlgKfMulbjz::OnSingleCheckout()
{
    if (!m_btnSingleCheckout->isEnabled())
        return;
    if (!UpdateData(true))
        return;
    QDateTime now;
    if (!ReadStepTime(this, now, [this] { return ServerTime(); }))
        return;
    const SettlementResult result = checkout::CheckoutSingleNumber(
        *g_mainGlobal.GetConnection(), m_strRoom, CurrentVenueKind(), m_strBillNo, m_bNeedClean != 0, now);
    // This outcome has a text of its own; other failures show the message that came with them.
    // Both keep the dialog open.
    if (result.outcome == SettlementOutcome::NotOpen) {
        MessageBox(this, QStringLiteral("该房间没有未结的记录，不能单个退房"), kPrompt, MB_OK);
        return;
    }
    if (result.outcome != SettlementOutcome::Settled) {
        MessageBox(this, result.message, kPrompt, MB_OK);
        return;
    }
    done(IDOK);
}

// The checks choose lines for OnPrintSelected and nothing else: the totals and the settlement take
// the whole bill.
void CDlgKfMulbjz::OnSelectAll()
{
    for (int row = 0; row < RowCount(); ++row)
        m_list->topLevelItem(row)->setCheckState(ColItem, Qt::Checked);
}

void CDlgKfMulbjz::OnSelectNone()
{
    for (int row = 0; row < RowCount(); ++row)
        m_list->topLevelItem(row)->setCheckState(ColItem, Qt::Unchecked);
}

// ---- Printing ----------------------------------------------------------------

int CDlgKfMulbjz::PrintType() const
{
    const CLobbixApp* app = App();
    const QString path = (app ? app->m_strAppDir : QString()) + QStringLiteral("/kflbdjprint.ini");
    // Gives 0 when the file or the key is missing. The file is read at each print, so a changed
    // value counts from the next one.
    return GetPrivateProfileInt(QStringLiteral("SYSTEM"), QStringLiteral("printType"), 0, path);
}

// Needs a row that exists, as it looks it up in both m_lines and m_list. The number printed is the
// sequence as passed in, so counting is up to the caller. There are seven cells, and the remark
// makes an eighth.
QStringList CDlgKfMulbjz::PrintRow(int row, int sequence, bool withRemark) const
{
    const RoomCheckoutLine& line = m_lines[size_t(row)];
    const CBillItem& item = *line.item;
    QStringList cells{QString::number(sequence),
                      item.m_strName,
                      Money(item.m_fPrice),
                      Money(item.m_fQuantity),
                      Money(RoomCheckoutTotals::LineValue(item)),
                      item.m_strNumber,
                      m_list->topLevelItem(row)->text(ColTime)};
    if (withRemark)
        cells << line.remark;
    return cells;
}

// Collects what the three kinds of print share; the caller adds the kind and the rows. No value
// means that a read failed and nothing is to be printed.
std::optional<RoomCheckoutPrintData> CDlgKfMulbjz::BasePrintData()
{
    const std::optional<QString> operatorName = PrintOperatorName(this);
    if (!operatorName)
        return std::nullopt;
    const CLobbixApp* app = App();
    RoomCheckoutPrintData data;
    data.printType = PrintType();
    data.venueName = app ? app->m_strVenueName : QString();
    data.billNo = m_strBillNo;
    data.remark = m_strRemark;
    data.total = m_fTotal;
    data.paidTotal = m_fPaidTotal;
    data.discount = m_fDiscount;
    data.cash = m_fCash;
    data.card = m_fCard;
    // The pre-authorisation already on the bill and the one typed now are printed as one amount,
    // rounded to cents because a sum of doubles can be off by a fraction.
    data.preAuthCompleted = money::RoundCents(m_fPaidPreAuth + m_fPreAuth);
    data.memberPay = m_fMemberPay;
    data.roomCharge = m_fRoomCharge;
    data.operatorName = *operatorName;
    data.footer = app ? app->m_strReceiptFooter1 : QString();

    // The bill as it is now: its member and contract company. A read that
    // fails prints nothing, never the bill without them.
    data.guestKind = lobbix::GuestTypeName(CurrentVenueKind(), m_nGuestKind);
    try {
        CADODatabase& db = *g_mainGlobal.GetConnection();
        const std::unique_ptr<CADORecordset> bill(
            db.Query(QStringLiteral("select fkh, nxydwsy from tbl_jz_kdjl where strkdh=?"), {m_strBillNo}));
        if (bill && !bill->IsEOF()) {
            data.memberNo = bill->FieldString(0);
            const int company = bill->FieldInt(1);
            // Zero or less means no contract company, and the guest kind is printed alone.
            if (company > 0) {
                const std::unique_ptr<CADORecordset> companies(
                    db.Query(QStringLiteral("select strxydw from tbl_base_xydw where nxydwsy=?"), {company}));
                // Puts the company in brackets after the kind, as in 协议(name). The form of arg
                // with two values fills both places in one pass, so a percent sign and digit in
                // the first value are not taken for a place to fill.
                if (companies && !companies->IsEOF())
                    data.guestKind = QStringLiteral("%1(%2)").arg(data.guestKind, companies->FieldString(0));
            }
        }
        CADODatabase* member = g_memberGlobal.GetConnection();
        if (!data.memberNo.isEmpty() && member && member->IsOpen()) {
            // Follows the same rule as ReadMemberOnBill: a whole number replaces the one on the
            // bill, and one that could be several members' is not printed.
            const lobbix::BillMember named = lobbix::FindBillMember(*member, data.memberNo);
            if (named.found == lobbix::BillMember::Found::Whole) {
                data.memberNo = named.number;
                data.memberRemain = named.remain;
            } else if (named.found == lobbix::BillMember::Found::Uncertain) {
                data.memberNo.clear();
            }
        }
    } catch (const CAdoError& error) {
        MessageBox(this, PrintReadFailedText(error.Description()), QStringLiteral("错误"), MB_OK | MB_ICONERROR);
        return std::nullopt;
    }
    // Stored value paid in and not used goes back to the member's card, not
    // the drawer, and a deposit kept stays in it: the cash shown is the cash
    // handed over now, and the card's balance is the one it will hold.
    const RoomCheckoutCash counter = roomcheckout::CashOf(AmountsInput(), m_storedOnBill.Refundable());
    // Replaces the typed cash stored above.
    data.cash = counter.cash;
    data.depositKept = counter.kept;
    data.storedValueBack = counter.toStoredValue;
    if (money::IsPositive(data.storedValueBack)) {
        data.storedValueMember = m_storedOnBill.member;
        // The balance is adjusted only when the stored value goes back to the member printed on
        // the bill. With 200 on the card, 50 paid from it now and 30 going back, 180 is printed.
        if (data.storedValueMember == data.memberNo)
            data.memberRemain = money::RoundCents(data.memberRemain - m_fMemberPay + data.storedValueBack);
    }
    return data;
}

void CDlgKfMulbjz::OnPrintBill()
{
    if (!m_btnPrintBill->isEnabled())
        return;
    if (!UpdateBalance())
        return;
    // Kinds 0 and 1, 散客 and 团队, must balance before the bill is printed. The other kinds may be
    // printed with a balance still open.
    if ((m_nGuestKind == 0 || m_nGuestKind == 1) && !money::IsZero(m_fBalance)) {
        MessageBox(this, QStringLiteral("账单不平衡，不能打印"), kPrompt, MB_OK);
        return;
    }
    // What is printed is what could be settled.
    if (m_payment->Refuses(roomcheckout::PaymentOf(AmountsInput())) || !KeepCashPart())
        return;
    std::optional<RoomCheckoutPrintData> base = BasePrintData();
    if (!base)
        return;
    m_nPrintKind = RoomPrintBill;
    // Kept in a member because the print frame draws the pages through DrawPageCallback, which
    // reads m_printData.
    m_printData = std::move(*base);
    m_printData.kind = RoomPrintBill;
    // Asked before the rows are built, so that all of them have the same number of cells.
    const bool remarks = roomprint::HasRemarkColumn(m_printData);
    for (int row = 0; row < RowCount(); ++row)
        m_printData.rows.push_back(PrintRow(row, row, remarks));
    PrintPages(roomprint::PageCount(int(m_printData.rows.size()),
                                    roomprint::QuotaOf(RoomPrintBill, m_printData.printType)));
}

// Reached with F6, as its button is hidden. Hiding does not disable a button, so the test below
// still tells whether a bill is loaded. The rows keep their numbers from the list.
void CDlgKfMulbjz::OnPrintRoomSheet()
{
    if (!m_btnPrintRoomSheet->isEnabled())
        return;
    if (!UpdateData(true))
        return;
    std::optional<RoomCheckoutPrintData> base = BasePrintData();
    if (!base)
        return;
    m_nPrintKind = RoomPrintRoomSheet;
    m_printData = std::move(*base);
    m_printData.kind = RoomPrintRoomSheet;
    // Every room charge computed now: they come first in the list.
    for (int row = 0; row < RowCount(); ++row)
        if (m_lines[size_t(row)].item->m_nKind == BillItemTimeCharge)
            m_printData.rows.push_back(PrintRow(row, row, false));
    PrintPages(roomprint::PageCount(int(m_printData.rows.size()), roomprint::QuotaOf(RoomPrintRoomSheet, 0)));
}

void CDlgKfMulbjz::OnPrintSelected()
{
    if (!m_btnPrintSelected->isEnabled())
        return;
    if (!UpdateData(true))
        return;
    std::optional<RoomCheckoutPrintData> base = BasePrintData();
    if (!base)
        return;
    // Filled in a local first, so a press with nothing checked leaves the data and the kind of the
    // previous print as they are.
    RoomCheckoutPrintData data = std::move(*base);
    data.kind = RoomPrintChosenLines;
    qint64 selected = 0;
    for (int row = 0; row < RowCount(); ++row) {
        if (m_list->topLevelItem(row)->checkState(ColItem) != Qt::Checked)
            continue;
        // The number is the count of rows taken so far, so the chosen lines are numbered without
        // gaps: list rows 2 and 5 come out as 0 and 1.
        data.rows.push_back(PrintRow(row, int(data.rows.size()), false));
        // Added up in whole cents, since doubles drift: 0.10 and 0.20 are 10 and 20 cents, exactly
        // 30 together.
        selected += money::ToCents(RoomCheckoutTotals::LineValue(*m_lines[size_t(row)].item));
    }
    m_fSelectedTotal = money::FromCents(selected);
    if (data.rows.empty()) {
        MessageBox(this, QStringLiteral("请选择需要打印的项目"), kPrompt, MB_OK);
        return;
    }
    data.selectedTotal = m_fSelectedTotal;
    m_nPrintKind = RoomPrintChosenLines;
    m_printData = std::move(data);
    PrintPages(roomprint::PageCount(int(m_printData.rows.size()), roomprint::QuotaOf(RoomPrintChosenLines, 0)));
}

// Expects m_printData to be complete except for the time, which is added here. A value of exactly
// 1 for preview opens the preview window; anything else, or no entry, goes the other way.
void CDlgKfMulbjz::PrintPages(int pages)
{
    const CLobbixApp* app = App();
    const QString path = (app ? app->m_strAppDir : QString()) + QStringLiteral("/kflbdjprint.ini");
    const bool preview = GetPrivateProfileInt(QStringLiteral("SYSTEM"), QStringLiteral("preview"), 0, path) == 1;
    QDateTime printTime;
    // Without a time nothing is printed. The frame is created afterwards, so it finds printTime
    // already filled in.
    if (!ReadPrintTime(this, printTime, [this] { return ServerTime(); }))
        return;
    m_printData.printTime = platform::FormatDateTime(printTime);
    if (preview) {
        auto* frame = new CMainPrintFrame(&CDlgKfMulbjz::DrawPageCallback, window(), this, 0, pages,
                                          QStringLiteral("客房结账"));
        frame->ShowWindow(SW_SHOW);
        frame->UpdateWindow();
    } else {
        new CMainPrintFrame(&CDlgKfMulbjz::DrawPageCallback, window(), this, 1, pages);
    }
}

void CDlgKfMulbjz::DrawPageCallback(QPainter* painter, CPrintInfo* info, int, void* owner)
{
    // The frame hands back the dialog as a plain pointer. qobject_cast gives null for a widget of
    // another class, and then nothing is drawn.
    auto* dialog = qobject_cast<CDlgKfMulbjz*>(static_cast<QWidget*>(owner));
    if (dialog && painter && info)
        dialog->DrawPage(*painter, *info);
}

void CDlgKfMulbjz::DrawPage(QPainter& painter, const CPrintInfo& info)
{
    // Draws from the data collected at the press and not from the live members, so the pages of
    // one print agree with each other.
    DrawRoomCheckoutPage(painter, info, m_printData);
}

// ---- Key cards -----------------------------------------------------------------

void CDlgKfMulbjz::OnCancelCard()
{
    CheckoutKeyCard(this).CancelCard();
    UpdateData(false);
}

// Empties the dialog and then loads the room named on the key card. The members, the list and the
// controls are cleared before the card is read, so a bill shown earlier is gone even if the
// reading fails.
void CDlgKfMulbjz::OnReadCard()
{
    const CLobbixApp* app = App();
    if (!app || !Is(app->m_nVenueKind, lobbix::VenueKind::GuestRooms))
        return;
    // Back to an empty dialog; the tree keeps its rooms until a bill loads.
    m_strRoom.clear();
    m_strGuestName.clear();
    m_strIdNumber.clear();
    m_strRemark.clear();
    m_strIdKind.clear();
    m_strMemberNo.clear();
    m_strMemberName.clear();
    m_strBillNo.clear();
    m_nGuestKind = 0;
    // Goes through pointers to set the amounts to zero in one place. An amount added to the dialog
    // later has to be listed here too, or it carries over into the next bill.
    for (double* amount : {&m_fTotal, &m_fRoomCharge, &m_fConsumption, &m_fDiscount, &m_fPaidTotal, &m_fPaidCash,
                           &m_fPaidCard, &m_fPaidPreAuth, &m_fCash, &m_fCard, &m_fPreAuth, &m_fBalance, &m_fPoints,
                           &m_fCardBalance, &m_fPaidMember, &m_fMemberPay, &m_fStoredValueBack, &m_fDepositKept,
                           &m_fSelectedTotal})
        *amount = 0;
    m_storedOnBill = {};
    m_bInvoice = 0;
    m_bNeedClean = app->m_nJzmrzt != 0 ? 1 : 0;
    // Belongs to the lines just being dropped; the next load brings its own.
    m_lineStamp = {};
    m_nPrintKind = RoomPrintBill;
    m_editMemberPay->setEnabled(false);
    ClearBill();
    // Opens the room field again, so a room can be typed by hand if the card cannot be read.
    EnableBillControls(0);
    UpdateData(false);

    QString room;
    if (!CheckoutKeyCard(this).ReadRoom(room))
        return;
    m_strRoom = room;
    // The room must be in its field before LoadBill, which reads the field back into m_strRoom and
    // stops when it is empty.
    UpdateData(false);
    LoadBill();
}
