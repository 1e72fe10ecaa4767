/*
 * Runs the checkout of one bill: loads it by number, keeps the amounts current, and settles it,
 * checks out a single number, takes a deposit or prints the voucher. StartLoad reads away from the
 * window's thread and then fills m_billItems, the list and the amount members. UpdateData(true)
 * takes the typed values, ComputeTotals derives the due, and ComputeChange splits what is left
 * over into cash and stored value; they must run in that order. Printing and settling repeat both
 * steps first, and SettlementInput gathers the members for the posting. Deposit and settlement go
 * through press series, so a press with an unknown outcome is looked into before another is
 * posted.
 */
#include "DlgCflbjz.h"

#include <common/PaymentPanel.h>

#include <tags/BillItem.h>
#include <tags/CheckoutBill.h>
#include <tags/CheckoutDeposit.h>
#include <money/CheckoutMember.h>
#include <money/MemberMoney.h>
#include <money/MemberMoneyPosting.h>
#include <tags/CheckoutTotals.h>
#include <tags/CheckoutVoucher.h>
#include <tags/DlgCfjzSzzkl.h>
#include <tags/DlgHyjzsr.h>

#include <common/AppContext.h>
#include <common/BillLock.h>
#include <common/Codes.h>
#include <common/LobbixApp.h>
#include <devices/ComCtrlEx.h>
#include <devices/Ic4442Card.h>
#include <devices/LPTCtrlEx.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/Clock.h>
#include <platform/DialogControls.h>
#include <platform/EditInput.h>
#include <platform/DateTime.h>
#include <platform/Gbk.h>
#include <platform/MessageBox.h>
#include <platform/Money.h>
#include <platform/ModalRunner.h>
#include <platform/OpeningLoadNotice.h>
#include <platform/Profile.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <optional>

namespace {

const QString kPrompt = QStringLiteral("提示");

// Declared sizes, in GBK bytes, of the columns the text edits fill.
constexpr int kNumberBytes = 50;       // tbl_base_bhsz.strbhname
constexpr int kMemberNumberBytes = 100; // tbl_Member_Manage.strMemberNumber
constexpr int kDocumentNumberBytes = 100; // tbl_jz_skjl.strdjh

// Rights of the bill controls.
constexpr int kRightDiscount = 66;      // 打折
constexpr int kRightLineDiscount = 68;  // 修改单项折扣
constexpr int kRightManualCard = 69;    // 人工输入卡号和密码

// What a checkout reads of a number's bill as it loads it, off the
// window's thread.
struct CheckoutOpening {
    CheckoutBill bill;           // billNo empty: no such bill, nothing to show
    lobbix::BillStoredValue stored;
    QString storedError;         // why the stored value could not be read; empty when it was
    bool discountRight = false;
    bool lineDiscountRight = false;
    bool manualCardRight = false;
};

QString Money(double value)
{
    return money::Format(value);
}

// Can be null; the callers test it and go on with defaults.
CLobbixApp* App()
{
    return AfxGetLobbixApp();
}

bool IcCardVenue(const CLobbixApp* app)
{
    return app && Is(app->m_nMemberCardKind, lobbix::CardMedium::IcCard);
}

} // namespace

// Builds and wires the controls but reads no bill. The first show does that, so the opener can set
// m_strNumber after construction. The card object is made for every venue, while the device is
// opened only where IC cards are in use.
CDlgCflbjz::CDlgCflbjz(QWidget* parent)
    : QDialog(parent)
    , m_pIcCard(new CIc4442Card)
{
    setObjectName(QStringLiteral("207"));
    setWindowTitle(QStringLiteral("宾客结账"));

    m_editNumber = platform::NumberedEdit(this, 1033);
    m_editMemberNo = platform::NumberedEdit(this, 1061);
    m_editMemberName = platform::NumberedEdit(this, 1066);
    m_editCardBalance = platform::NumberedEdit(this, 1067);
    m_editPoints = platform::NumberedEdit(this, 1068);
    // The amounts in the order the cashier reads them, two pairs a row.
    m_payment = new CPaymentPanel(this, 2);
    m_editTotal = m_payment->AddShown(1062, QStringLiteral("合计"), &m_fTotal);
    m_editMinCharge = m_payment->AddShown(1063, QStringLiteral("最低消费额"), &m_fMinCharge);
    m_editMinAdjust = m_payment->AddShown(1064, QStringLiteral("最低消费调整"), &m_fMinAdjust);
    m_editRoomFee = m_payment->AddShown(1070, QStringLiteral("包间费"), &m_fRoomFee);
    m_editDiscount = m_payment->AddTyped(1116, QStringLiteral("折扣"), money::kRateField, &m_fDiscountRate);
    m_editToSettle = m_payment->AddShown(1059, QStringLiteral("结算金额"), &m_fToSettle);
    m_editPaid = m_payment->AddShown(1069, QStringLiteral("已交"), &m_fPaid);
    m_editAllowance = m_payment->AddTyped(1065, QStringLiteral("折让"), money::kPaymentField, &m_fAllowance);
    m_editCash = m_payment->AddTyped(1140, QStringLiteral("现金支付"), money::kPaymentField, &m_fCash);
    m_editVoucher = m_payment->AddTyped(1141, QStringLiteral("代金券支付"), money::kPaymentField, &m_fVoucher);
    m_editStoredValue =
        m_payment->AddTyped(1143, QStringLiteral("储值卡支付"), money::kPaymentField, &m_fStoredValue);
    m_editCreditCard = m_payment->AddTyped(1142, QStringLiteral("信用卡支付"), money::kPaymentField, &m_fCreditCard);
    m_editDocNo = m_payment->AddText(1144, QStringLiteral("单据号"), &m_strDocNo, kDocumentNumberBytes);
    m_editChange = m_payment->AddShown(1136, QStringLiteral("找零"), &m_fChange);
    // What goes back to stored value is no change: a line of its own.
    m_editStoredValueBack = m_payment->AddShown(1137, QStringLiteral("退回储值卡"), &m_fStoredValueBack);
    m_editRemark = m_payment->AddText(1076, QStringLiteral("备注"), &m_strRemark, kCheckoutRemarkBytes);
    // Leaving the rate changes the due and with it the change; leaving any other field can change
    // only the change. Without a bill there is nothing to compute.
    m_payment->SetOnLeave([this](QLineEdit* left) {
        if (!BillLoaded())
            return;
        if (left == m_editDiscount)
            OnKillFocusDiscount();
        else
            ComputeChange();
    });
    m_editPrintCount = platform::NumberedEdit(this, 1228);
    m_editPrintCount->setReadOnly(true);
    m_editGrade = platform::NumberedEdit(this, 1071);
    m_editGrade->setReadOnly(true);
    platform::LimitGbkBytes(m_editNumber, kNumberBytes);
    platform::LimitGbkBytes(m_editMemberNo, kMemberNumberBytes);

    m_btnDeposit = platform::NumberedButton(this, 1094, QStringLiteral("预收押金(F7)"));
    m_btnRead = platform::NumberedButton(this, 1048, QStringLiteral("读取"));
    m_btnManualEntry = platform::NumberedButton(this, 1232, QStringLiteral("手动录入"));
    m_btnSetDiscount = platform::NumberedButton(this, 1231, QStringLiteral("设置折扣"));
    m_btnSelectNone = platform::NumberedButton(this, 1230, QStringLiteral("全不选"));
    m_btnSelectAll = platform::NumberedButton(this, 1229, QStringLiteral("全选"));
    m_btnPrintBill = platform::NumberedButton(this, 1093, QStringLiteral("打印账单(F4)"));
    m_btnCheckout = platform::NumberedButton(this, 1053, QStringLiteral("结   账(F2)"));
    m_btnSingleCheckout = platform::NumberedButton(this, 1054, QStringLiteral("单个结账(F3)"));
    connect(m_btnDeposit, &QPushButton::clicked, this, &CDlgCflbjz::OnDeposit);
    connect(m_btnRead, &QPushButton::clicked, this, &CDlgCflbjz::OnReadCard);
    connect(m_btnManualEntry, &QPushButton::clicked, this, &CDlgCflbjz::OnManualEntry);
    connect(m_btnSetDiscount, &QPushButton::clicked, this, &CDlgCflbjz::OnSetDiscount);
    connect(m_btnSelectNone, &QPushButton::clicked, this, &CDlgCflbjz::OnSelectNone);
    connect(m_btnSelectAll, &QPushButton::clicked, this, &CDlgCflbjz::OnSelectAll);
    connect(m_btnPrintBill, &QPushButton::clicked, this, &CDlgCflbjz::OnPrintBill);
    connect(m_btnCheckout, &QPushButton::clicked, this, &CDlgCflbjz::OnSettle);
    connect(m_btnSingleCheckout, &QPushButton::clicked, this, &CDlgCflbjz::OnSingleCheckout);

    m_checkCleaning = platform::NumberedCheck(this, 1208, QStringLiteral("需要清洁"));
    // The button ids 0 to 3 become m_nCheckoutKind as they are, so the order of the labels has to
    // match the values of CheckoutSettle, CheckoutOnAccount, CheckoutFree and CheckoutVoid.
    m_kindGroup = new QButtonGroup(this);
    auto* kinds = new QHBoxLayout;
    const char* const kindIds[] = {"1126", "1127", "1128", "1129"};
    const char* const kindLabels[] = {"结账", "挂账", "免费", "退单"};
    for (int kind = 0; kind < 4; ++kind) {
        auto* radio = new QRadioButton(QString::fromUtf8(kindLabels[kind]), this);
        radio->setObjectName(QLatin1String(kindIds[kind]));
        m_kindGroup->addButton(radio, kind);
        kinds->addWidget(radio);
    }

    m_treeNumbers = new QTreeWidget(this);
    m_treeNumbers->setObjectName(QStringLiteral("编号区"));
    m_treeNumbers->setHeaderHidden(true);

    m_listBill = platform::NumberedList(this, 1189,
                                        {{QStringLiteral("项目"), 120}, {QStringLiteral("价格"), 60},
                                         {QStringLiteral("数目"), 60}, {QStringLiteral("折扣"), 60},
                                         {QStringLiteral("永不折扣"), 60}, {QStringLiteral("类型"), 60},
                                         {QStringLiteral("时间"), 140}, {QStringLiteral("牌号"), 120},
                                         {QStringLiteral("账号"), 120}});

    auto* photo = new QLabel(this);
    photo->setObjectName(QStringLiteral("1162"));
    photo->setFixedSize(90, 110);
    photo->setFrameShape(QFrame::Box);

    // The fields beside the lists.
    auto* member = new QGridLayout;
    auto label = [this](const char* text) { return new QLabel(QString::fromUtf8(text), this); };
    member->addWidget(label("会员编号："), 0, 0);
    member->addWidget(m_editMemberNo, 0, 1);
    member->addWidget(label("会员姓名："), 1, 0);
    member->addWidget(m_editMemberName, 1, 1);
    member->addWidget(label("卡上余额："), 2, 0);
    member->addWidget(m_editCardBalance, 2, 1);
    auto* pointsLabel = label("当前积分：");
    member->addWidget(pointsLabel, 3, 0);
    member->addWidget(m_editPoints, 3, 1);
    // The points are hidden but still filled by UpdateData, and the voucher and the deposit
    // receipt print the member's points.
    pointsLabel->hide();
    m_editPoints->hide();
    member->addWidget(label("会员等级："), 4, 0);
    member->addWidget(m_editGrade, 4, 1);
    member->addWidget(photo, 0, 2, 5, 1);
    member->addWidget(m_btnRead, 5, 0);
    member->addWidget(m_btnManualEntry, 5, 1);

    auto* top = new QHBoxLayout;
    top->addWidget(label("请输入结账牌号"));
    top->addWidget(m_editNumber);
    top->addWidget(m_btnDeposit);
    top->addStretch();

    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(label("消费清单"));
    listButtons->addStretch();
    listButtons->addWidget(m_btnSelectAll);
    listButtons->addWidget(m_btnSelectNone);
    listButtons->addWidget(m_btnSetDiscount);

    auto* lists = new QHBoxLayout;
    lists->addWidget(m_treeNumbers, 1);
    auto* billColumn = new QVBoxLayout;
    billColumn->addLayout(listButtons);
    billColumn->addWidget(m_listBill);
    lists->addLayout(billColumn, 4);

    auto* side = new QVBoxLayout;
    side->addLayout(member);
    side->addWidget(m_payment);
    side->addLayout(kinds);
    side->addWidget(m_checkCleaning);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_editPrintCount);
    bottom->addWidget(m_btnPrintBill);
    bottom->addStretch();
    bottom->addWidget(m_btnSingleCheckout);
    bottom->addWidget(m_btnCheckout);

    auto* main = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addLayout(top);
    left->addLayout(lists);
    main->addLayout(left, 3);
    main->addLayout(side, 2);
    m_notice = new platform::OpeningLoadNotice(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_notice);
    layout->addLayout(main);
    layout->addLayout(bottom);
    resize(1000, 600);

    // Accelerators: each runs its handler, which does nothing while its
    // button is disabled.
    auto* keys = new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });
    keys->AddAccelerator(QKeySequence(Qt::Key_F2), [this] { OnSettle(); });
    keys->AddAccelerator(QKeySequence(Qt::Key_F3), [this] { OnSingleCheckout(); });
    keys->AddAccelerator(QKeySequence(Qt::Key_F4), [this] { OnPrintBill(); });
    keys->AddAccelerator(QKeySequence(Qt::Key_F7), [this] { OnDeposit(); });
    // Enter prints the bill for the guest to check; only 结账 settles it.
    new platform::SettlementKeyboard(this, m_btnPrintBill);

    // What goes back depends on the kind: shown again when it changes.
    connect(m_kindGroup, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        // Loading sets the radio too, while the amounts are half filled, so m_loading holds the
        // computation back. ComputeChange ends by checking the same radio again; that toggles
        // nothing, so this does not call itself in a circle.
        if (checked && BillLoaded() && !m_loading)
            ComputeChange();
    });
    // textEdited fires for the clerk's typing and not for setText, so UpdateData can write the
    // number without starting another load.
    connect(m_editNumber, &QLineEdit::textEdited, this, &CDlgCflbjz::OnChangeNumber);
    connect(m_editNumber, &QLineEdit::returnPressed, this, [this] {
        m_strNumber = m_editNumber->text();
        LoadBill();
    });
    UpdateData(false);
}

// The rows go before the items, and both devices are closed before their objects. The card device
// is closed under the same venue test that opened it.
CDlgCflbjz::~CDlgCflbjz()
{
    FreeBillItems();
    if (m_comReader)
        m_comReader->Close();
    if (m_pIcCard) {
        const CLobbixApp* app = App();
        if (IcCardVenue(app))
            m_pIcCard->Close();
        delete m_pIcCard;
    }
}

// The rows hold indexes into m_billItems, so they are removed first; a row left behind would point
// at nothing or at a line of the next filling.
void CDlgCflbjz::FreeBillItems()
{
    m_listBill->clear();
    m_billItems.clear();
}

int CDlgCflbjz::RowCount() const
{
    return m_listBill->topLevelItemCount();
}

// A row finds its line through the index stored with it. A missing row or an index outside
// m_billItems gives null. The line stays owned by m_billItems, so the pointer ends with
// FreeBillItems.
CBillItem* CDlgCflbjz::ItemAt(int row) const
{
    const QTreeWidgetItem* item = m_listBill->topLevelItem(row);
    if (!item)
        return nullptr;
    const int line = item->data(0, Qt::UserRole).toInt();
    return line >= 0 && line < int(m_billItems.size()) ? m_billItems[size_t(line)].get() : nullptr;
}

// Reads again what the bill holds in stored value, outside the load. It serves the case where the
// posting found the member gone after the screen had been filled.
void CDlgCflbjz::ReadStoredOnBill()
{
    QString error;
    if (!lobbix::ReadBillStoredValue(*g_mainGlobal.GetConnection(), g_memberGlobal.GetConnection(), m_strBillNo,
                                     m_storedOnBill, error))
        MessageBox(this, error, kPrompt, MB_OK);
}

// Copies between members and controls. Whoever changes a member must call it with false before
// anything calls it with true, or the old text of a typed field comes back over the new value.
bool CDlgCflbjz::UpdateData(bool save)
{
    if (!save) {
        m_editNumber->setText(m_strNumber);
        m_editMemberNo->setText(m_strMemberNo);
        m_editMemberName->setText(m_strMemberName);
        m_editCardBalance->setText(Money(m_fCardBalance));
        m_editPoints->setText(Money(m_fPoints));
        m_payment->Show();
        m_editPrintCount->setText(QString::number(m_nPrintCount));
        m_editGrade->setText(m_strMemberGrade);
        if (QAbstractButton* radio = m_kindGroup->button(m_nCheckoutKind))
            radio->setChecked(true);
        m_checkCleaning->setChecked(m_bNeedsCleaning != 0);
        // With no member entered, the member whose stored value goes back
        // is shown beside it, with the balance read on loading.
        if (m_strMemberNo.isEmpty() && money::IsPositive(m_fStoredValueBack)) {
            // Only the two edits change. m_strMemberNo stays empty, so the settlement does not
            // take this member for the one who pays.
            m_editMemberNo->setText(m_storedOnBill.member);
            m_editCardBalance->setText(Money(m_storedOnBill.memberRemain));
        }
        return true;
    }

    // Only what the cashier types is taken back; computed amounts stay as
    // computed, never re-read from their text.
    if (!m_payment->Save(kPrompt))
        return false;
    m_strNumber = m_editNumber->text();
    // checkedId is -1 when no radio is checked; the maximum turns that into 0, the first kind.
    m_nCheckoutKind = std::max(0, m_kindGroup->checkedId());
    m_bNeedsCleaning = m_checkCleaning->isChecked() ? 1 : 0;
    return true;
}

void CDlgCflbjz::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

void CDlgCflbjz::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    // The checkout, print and cleaning controls are not handled by EnableBillControls. The loop
    // turns them off here, and a finished load turns them on.
    EnableBillControls(false);
    for (QWidget* control : std::initializer_list<QWidget*>{
             m_btnSingleCheckout, m_btnCheckout, m_btnPrintBill, m_checkCleaning, m_btnSelectAll, m_btnSelectNone,
             m_btnSetDiscount, m_btnManualEntry, m_editMinCharge, m_editMinAdjust, m_editRoomFee})
        control->setEnabled(false);

    m_btnRead->hide();
    const CLobbixApp* app = App();
    const int medium = app ? app->m_nMemberCardKind : -1;
    if (Is(medium, lobbix::CardMedium::SerialReader)) {
        m_btnManualEntry->show();
        m_comReader = std::make_unique<CComCtrlEx>();
        // Connected before the port is opened, so that the first card read already reaches
        // OnCardNoRead.
        connect(m_comReader.get(), &CComCtrlEx::CardNoRead, this, &CDlgCflbjz::OnCardNoRead);
        m_comReader->Open(this, app->m_strCardReaderPort);
    } else if (Is(medium, lobbix::CardMedium::IcCard)) {
        m_btnRead->show();
        m_btnManualEntry->hide();
        m_pIcCard->Open();
    }

    UpdateData(false);
    // This only starts the reading. The focus goes to the number edit meanwhile, and the loaded
    // bill moves it to the cash edit when it arrives.
    LoadBill();
    FirstField()->setFocus();
}

QWidget* CDlgCflbjz::FirstField() const
{
    // With a bill loaded the clerk types the payment; before, the number.
    return BillLoaded() ? static_cast<QWidget*>(m_editCash) : m_editNumber;
}

QDateTime CDlgCflbjz::ServerTime() const
{
    // The workstation's time is passed in as the starting value, so there is a usable time even
    // when the server's read leaves it untouched.
    QDateTime now = platform::WorkstationNow();
    g_memberGlobal.GetServerDate(now);
    return now;
}

// Runs at each keystroke until a bill is loaded. With numbers 1 and 12 in use, typing 1 loads
// nothing, because 12 begins with it; typing 2 after it loads 12, and Enter after the 1 loads 1.
void CDlgCflbjz::OnChangeNumber()
{
    if (BillLoaded())
        return;
    m_strNumber = m_editNumber->text();
    if (m_strNumber.isEmpty())
        return;
    // A prefix of a longer number waits for Enter or the next keystroke.
    StartLoad(true);
}

// Takes the number as it stands, longer numbers or not, since Enter or the opener has settled
// which one is meant. A dialog with a bill keeps it; another bill needs another dialog.
void CDlgCflbjz::LoadBill()
{
    if (BillLoaded())
        return;
    m_strNumber = m_editNumber->text();
    if (m_strNumber.isEmpty())
        return;
    StartLoad(false);
}

// Works in two halves. The first function reads through its own connections and touches none of
// the dialog's members, only copies taken at the start, so typing may go on meanwhile. The second
// gets the finished reading and fills the dialog. The third takes a failed read and leaves the
// dialog without a bill.
void CDlgCflbjz::StartLoad(bool whole)
{
    CLobbixApp* app = App();
    // Without an app object the minimum and time-charge settings keep their defaults.
    CheckoutLoadSettings settings;
    settings.venueKind = CurrentVenueKind();
    if (app) {
        settings.minimumPerNumber = app->m_nZdxfabmjs;
        settings.timeCharge = TimeChargeSettings::FromApp(*app);
    }
    m_notice->Loading();
    varnik::LoadOnOpening<CheckoutOpening>(
        m_notice, &g_mainGlobal, MemberContextIfOpen(),
        [number = m_strNumber, settings, whole, account = g_mainGlobal.m_nzhindex](varnik::OpeningDatabases& db) {
            CheckoutOpening opening;
            CADODatabase& main = db.Main();
            // A number whose state cannot be read is no number without a bill.
            QString billNo;
            // Both questions are asked within one reading, so the bill found and the check for
            // longer numbers speak of the same state.
            lobbix::ReadBillAtOneMoment(main, [&] {
                billNo = checkout::OccupiedBillOf(main, number, settings.venueKind);
                if (!billNo.isEmpty() && whole && !checkout::NoLongerNumberBeginsWith(main, number, settings.venueKind))
                    billNo.clear();
            });
            // An empty bill number is the normal answer to a half-typed number: nothing is shown
            // and no message disturbs the typing.
            if (billNo.isEmpty())
                return opening;
            CADODatabase* member = db.MemberOrNull();
            // The desk's clock: the member database's server.
            const QDateTime now = member ? CGlobal::ReadServerDate(*member) : platform::WorkstationNow();
            checkout::LoadBill(main, billNo, now, settings, opening.bill);
            // The receiver knows a failure by a text that is not empty, so a failure without its
            // own text gets a general one.
            if (!lobbix::ReadBillStoredValue(main, member, billNo, opening.stored, opening.storedError)
                && opening.storedError.isEmpty())
                opening.storedError = QStringLiteral("数据读取失败。");
            // The rights come along with the bill, so EnableBillControls can apply them without
            // another query on the window's thread.
            opening.discountRight = AccountHasRightOn(main, account, kRightDiscount);
            opening.lineDiscountRight = AccountHasRightOn(main, account, kRightLineDiscount);
            opening.manualCardRight = AccountHasRightOn(main, account, kRightManualCard);
            return opening;
        },
        [this](CheckoutOpening opening) {
            m_notice->Loaded();
            // Several loads can be under way while the clerk types. The first to bring a bill
            // fills the dialog, and any that arrive later are dropped.
            if (opening.bill.billNo.isEmpty() || BillLoaded())
                return;
            CheckoutBill& bill = opening.bill;
            // Stays set until the amounts are complete, so checking the radio does not compute
            // from a mixture of old and new values.
            m_loading = true;
            m_strBillNo = bill.billNo;
            // The first usage record stands for the bill later on: MergedInto follows it to the
            // bill it belongs to now, and a deposit is posted with it. 0 means there is none.
            m_nUsageKey = bill.usage.empty() ? 0 : bill.usage.front().key;

            m_treeNumbers->clear();
            auto* root = new QTreeWidgetItem(m_treeNumbers, {QStringLiteral("所有编号")});
            root->setData(0, Qt::UserRole, 0);
            for (const CheckoutUsageRecord& record : bill.usage) {
                auto* child =
                    new QTreeWidgetItem(root, {record.left ? record.number + QStringLiteral("(已走)") : record.number});
                child->setData(0, Qt::UserRole, record.key);
            }
            m_treeNumbers->expandItem(root);

            FreeBillItems();
            for (CheckoutLine& line : bill.lines) {
                const CBillItem& item = *line.item;
                // A time charge matches neither test and keeps an empty type cell.
                QString kind;
                if (item.m_nKind == BillItemMinimumGroup || item.m_nKind == BillItemOutsideMinimum)
                    kind = QStringLiteral("消费");
                else if (item.m_nKind == BillItemGift)
                    kind = QStringLiteral("赠送");
                auto* row = new QTreeWidgetItem(m_listBill, {item.m_strName, Money(item.m_fPrice),
                                                             Money(item.m_fQuantity), QString(),
                                                             item.m_nNoDiscount ? QStringLiteral("是") : QStringLiteral("否"),
                                                             kind, platform::FormatDateTime(line.time), line.number,
                                                             line.account});
                row->setCheckState(0, Qt::Unchecked);
                // The index is taken before the item is added, so the third line gets 2. Moving
                // the owning pointer does not move the line, so the reference item stays good.
                // ShowLine goes through ItemAt and therefore has to come after the push.
                row->setData(0, Qt::UserRole, int(m_billItems.size()));
                m_billItems.push_back(std::move(line.item));
                ShowLine(RowCount() - 1);
            }

            // The same sum twice: m_fMinChargeSum is what ComputeTotals works with, m_fMinCharge
            // is what the field and the voucher show.
            m_fMinChargeSum = bill.minChargeSum;
            m_fMinCharge = bill.minChargeSum;
            // Checking out a single number makes sense only while another stays open: two open
            // records enable the button, one does not.
            m_btnSingleCheckout->setEnabled(bill.openUsageCount >= 2);
            m_btnCheckout->setEnabled(true);
            m_btnPrintBill->setEnabled(true);
            m_checkCleaning->setEnabled(true);
            m_lineStamp = bill.lineStamp;
            // Without a header the rate, the paid amount, the print count and the opening time
            // keep the values they had.
            if (bill.hasHeader) {
                m_fDiscountRate = bill.discountRate;
                m_fPaid = bill.paid;
                m_nPrintCount = bill.printCount;
                m_strOpenTime = bill.openTime;
            }
            m_storedOnBill = opening.stored;
            if (!opening.storedError.isEmpty())
                MessageBox(this, opening.storedError, kPrompt, MB_OK);
            m_bDiscountRight = opening.discountRight;
            m_bLineDiscountRight = opening.lineDiscountRight;
            m_bManualCardRight = opening.manualCardRight;

            // The loaded values must reach the edits first, because each computation begins by
            // reading the typed fields back and would otherwise replace the loaded rate with the
            // old text. After that the due comes before the change, which is measured against it.
            UpdateData(false);
            ComputeGrossTotal();
            ComputeTotals();
            ComputeChange();
            EnableBillControls(true);
            m_loading = false;
            // The bill shows after the dialog did: the keys typed replace the cash shown.
            platform::FocusForTyping(FirstField());

            // Its stored value cannot go back to a member who is gone: it goes back
            // in the change, and the cashier is told so before settling.
            if (m_storedOnBill.memberGone)
                MessageBox(this, lobbix::StoredValueMemberGoneText(m_storedOnBill.member, m_storedOnBill.amount),
                           kPrompt, MB_OK);
            // Nor to a member no record tells: it goes back in cash too.
            else if (m_storedOnBill.MemberUnknown())
                MessageBox(this, lobbix::StoredValueMemberUnknownText(m_storedOnBill.amount), kPrompt, MB_OK);
            // A tariff whose segment start is no time of day was not charged: say so.
            if (!bill.unreadableTimes.isEmpty())
                MessageBox(this,
                           QStringLiteral("以下编号的计时时段时间无法识别，没有计算其计时费用：\n%1")
                               .arg(bill.unreadableTimes.join(QLatin1Char('\n'))),
                           kPrompt, MB_OK);
        },
        [this](const CAdoError& failure) {
            // Nothing of it is shown; Enter on the number reads it again.
            const QString text = varnik::OpeningFailureText(failure);
            m_notice->Failed(text + QLatin1Char('\n') + QStringLiteral("请稍后在牌号上按回车重新读取。"));
            MessageBox(this, text, kPrompt, MB_OK);
        });
}

// Refreshes the discount column alone; the rest of a row is written once on loading.
void CDlgCflbjz::ShowLine(int row)
{
    if (QTreeWidgetItem* item = m_listBill->topLevelItem(row))
        if (const CBillItem* line = ItemAt(row))
            item->setText(3, Money(line->m_fDiscount));
}

// The fields of the first list stay closed even with a bill, since they show computed or read
// values. Stored value is among them: LoadMember opens it once a member is known. The rate, the
// line discounts and manual entry also need the right read with the bill, so the rights have to be
// set before this is called with true.
void CDlgCflbjz::EnableBillControls(bool bLoaded)
{
    m_editNumber->setEnabled(!bLoaded);
    for (QWidget* never : std::initializer_list<QWidget*>{m_editMemberNo, m_editMemberName, m_editCardBalance,
                                                          m_editPoints, m_editTotal, m_editToSettle, m_editPaid,
                                                          m_editStoredValue, m_editChange, m_editStoredValueBack})
        never->setEnabled(false);
    for (QWidget* loaded : std::initializer_list<QWidget*>{m_editRemark, m_editAllowance, m_editCash, m_editVoucher,
                                                           m_editCreditCard, m_editDocNo})
        loaded->setEnabled(bLoaded);
    for (QAbstractButton* radio : m_kindGroup->buttons())
        radio->setEnabled(bLoaded);
    m_btnDeposit->setEnabled(bLoaded);
    m_editDiscount->setEnabled(bLoaded && m_bDiscountRight);
    const bool lineDiscount = bLoaded && m_bLineDiscountRight;
    m_btnSelectAll->setEnabled(lineDiscount);
    m_btnSelectNone->setEnabled(lineDiscount);
    m_btnSetDiscount->setEnabled(lineDiscount);
    m_btnManualEntry->setEnabled(bLoaded && m_bManualCardRight);
}

// Called once, on loading. Later steps change discounts and not what this adds up from the lines,
// so m_fTotal stands while the due moves.
bool CDlgCflbjz::ComputeGrossTotal()
{
    if (!UpdateData(true))
        return false;
    std::vector<const CBillItem*> lines;
    for (int row = 0; row < RowCount(); ++row)
        lines.push_back(ItemAt(row));
    m_fTotal = CheckoutTotals::GrossTotal(lines);
    UpdateData(false);
    return true;
}

// Derives room fee, minimum adjustment and amount due anew from all lines, the bill's rate, the
// member grade's flag and the minimum. Nothing is carried over from the last run, so it can be
// repeated at will. It does not touch the change: callers go on with ComputeChange. False means a
// typed amount was refused and the old results stand.
bool CDlgCflbjz::ComputeTotals()
{
    if (!UpdateData(true))
        return false;
    std::vector<const CBillItem*> lines;
    for (int row = 0; row < RowCount(); ++row)
        lines.push_back(ItemAt(row));
    CheckoutTotalsInput input;
    input.discountRate = m_fDiscountRate;
    input.gradeAllDiscount = m_nGradeAllDiscount;
    input.minimumCharge = m_fMinChargeSum;
    input.roundingMode = App() ? App()->m_nJzwscl : 0;
    const CheckoutTotalsResult result = CheckoutTotals::Compute(lines, input);
    m_fRoomFee = result.roomFee;
    // Cleared when the minimum stops applying, so the voucher never prints
    // an adjustment the amount due no longer holds.
    m_fMinAdjust = result.minAdjust;
    m_fToSettle = result.toSettle;
    UpdateData(false);
    return true;
}

// Splits what was paid beyond the due into m_fChange and m_fStoredValueBack, by rules that depend
// on the kind. It needs a current m_fToSettle, so ComputeTotals goes first whenever rate, lines or
// member changed.
bool CDlgCflbjz::ComputeChange()
{
    if (!UpdateData(true))
        return false;
    const double change = CheckoutTotals::Change(
        {m_fAllowance, m_fCash, m_fVoucher, m_fStoredValue, m_fCreditCard, m_fPaid}, m_fToSettle);
    if (m_nCheckoutKind != CheckoutSettle) {
        // Only a paid bill takes the payment fields. Put on account, the
        // stored value stays on the bill and 找零 shows what was handed over
        // beyond the due; free or void, all of it goes back to its member, or
        // in cash when the member is gone or could be several members.
        const bool back = m_nCheckoutKind == CheckoutFree || m_nCheckoutKind == CheckoutVoid;
        const bool inCash = m_storedOnBill.memberGone || m_storedOnBill.memberUncertain;
        // With 80.00 of stored value on a void bill, m_fChange becomes 80.00 when the member is
        // gone or uncertain and 0.00 otherwise. On account nothing goes back, and m_fChange is the
        // change computed above.
        m_fStoredValueBack = back ? m_storedOnBill.Refundable() : 0.0;
        m_fChange = back ? (inCash ? m_storedOnBill.amount : 0.0) : change;
        UpdateData(false);
        return true;
    }
    // Of the change, what came from stored value goes back there: 找零 is cash only.
    CheckoutSettlementInput input = SettlementInput(QDateTime());
    // SettlementInput puts the change together from the two members, which still hold the last
    // split. The fresh amount has to replace it before the new split is made.
    input.change = change;
    m_fStoredValueBack =
        lobbix::RefundOf(checkout::PaymentOf(input, m_storedOnBill.Refundable())).toStoredValue;
    // Of a change of 50.00 with 30.00 going back to stored value, 20.00 is left as cash.
    m_fChange = money::RoundCents(change - m_fStoredValueBack);
    UpdateData(false);
    return true;
}

void CDlgCflbjz::OnKillFocusDiscount()
{
    if (ComputeTotals())
        ComputeChange();
}

// Keeps Enter from accepting the dialog.
void CDlgCflbjz::OnOK()
{
}

void CDlgCflbjz::OnCancel()
{
    reject();
}

// Goes from checks to reads to counting to printing. Everything that can refuse or fail comes
// before the voucher number is taken, and the number goes back when the printer fails. Nothing is
// settled here.
void CDlgCflbjz::OnPrintBill()
{
    if (!m_btnPrintBill->isEnabled())
        return;
    // What is printed is what would be settled: the due and the change of
    // the values as they stand now. A refused amount prints nothing.
    if (!ComputeTotals() || !ComputeChange())
        return;
    CLobbixApp* app = App();
    const QString iniPath = (app ? app->m_strAppDir : QString()) + QStringLiteral("/kflbdjprint.ini");
    // Without the file or the entry the print type is 1, the narrow layout.
    const int printType = GetPrivateProfileInt(QStringLiteral("SYSTEM"), QStringLiteral("printType"), 1,
                                                         iniPath);

    CheckoutVoucherData data;
    data.printType = printType;
    data.kind = m_nCheckoutKind;
    data.billNo = m_strBillNo;

    if (m_nCheckoutKind == CheckoutSettle) {
        // A negative change means that the payments do not reach the due. Only a bill being
        // settled has to balance; the other kinds print without this test.
        if (money::IsNegative(m_fChange)) {
            MessageBox(this, QStringLiteral("账单不平衡，不能打印"), kPrompt, MB_OK);
            return;
        }
        if (m_payment->Refuses(checkout::PaymentOf(SettlementInput(QDateTime()))))
            return;
        if (!m_strMemberNo.isEmpty()) {
            CheckoutMember member;
            QString error;
            // An attempt to settle this bill that was left half done is cleared up before the
            // member is read, so that the balance below is not taken in the middle of it. If that
            // fails, nothing is printed.
            if (!checkout::ResolveHalfDoneAttempt(*g_mainGlobal.GetConnection(), g_memberGlobal.GetConnection(),
                                                  checkout::SettlementKey(m_strBillNo), error)) {
                ShowSettlementRefusal({SettlementOutcome::Failed, error});
                return;
            }
            bool found = false;
            try {
                // The member is read again instead of using the values on the screen, which may be
                // old by now. A failed read and a missing member are told apart: the first shows
                // the database's text, the second the usual refusal.
                found = checkout::FindMember(*g_memberGlobal.GetConnection(), m_strMemberNo, member);
            } catch (const CAdoError& error) {
                MessageBox(this, PrintReadFailedText(error.Description()), QStringLiteral("错误"),
                           MB_OK | MB_ICONERROR);
                return;
            }
            if (!found) {
                ShowSettlementRefusal({SettlementOutcome::MemberMissing, QString()});
                return;
            }
            // Using up the whole balance is allowed; only an amount above it is refused.
            if (money::CompareCents(m_fStoredValue, member.remain) > 0) {
                MessageBox(this, QStringLiteral("储值金额不足"), kPrompt, MB_OK);
                return;
            }
            data.hasMember = true;
            data.memberName = member.name;
            data.memberPoints = member.points;
            // The balance printed is the one after the payment: 200.00 with 50.00 paid from it
            // gives 150.00. If 20.00 goes back to the same member, the lines below make it 170.00.
            data.memberRemain = member.remain - m_fStoredValue;
        }
        // What went in from stored value and is not used goes back there:
        // the card's balance is the one it will hold.
        data.storedValueBack = m_fStoredValueBack;
        if (money::IsPositive(m_fStoredValueBack)) {
            data.storedValueMember = m_storedOnBill.member;
            // Stored value may go back to another member than the one paying. The payer's balance
            // must not grow by it then.
            if (data.storedValueMember == m_strMemberNo)
                data.memberRemain = money::RoundCents(data.memberRemain + data.storedValueBack);
        }
    } else if (money::IsPositive(m_fStoredValueBack)) {
        // A free or void bill's stored value going back, with its member.
        data.storedValueBack = m_fStoredValueBack;
        data.storedValueMember = m_storedOnBill.member;
    }

    for (int row = 0; row < RowCount(); ++row)
        data.lines.push_back(ItemAt(row));
    data.total = m_fTotal;
    data.discountRate = m_fDiscountRate;
    data.toSettle = m_fToSettle;
    data.minCharge = m_fMinCharge;
    data.minAdjust = m_fMinAdjust;
    data.cash = m_fCash;
    data.voucher = m_fVoucher;
    data.storedValue = m_fStoredValue;
    data.creditCard = m_fCreditCard;
    data.allowance = m_fAllowance;
    data.change = m_fChange;
    // What the voucher prints is read before its number is counted: a
    // value that cannot be read prints nothing and counts nothing.
    try {
        data.numberList = checkout::NumberList(*g_mainGlobal.GetConnection(), m_strBillNo);
    } catch (const CAdoError& error) {
        MessageBox(this, PrintReadFailedText(error.Description()), QStringLiteral("错误"), MB_OK | MB_ICONERROR);
        return;
    }
    // A bill merged away meanwhile has no numbers left: no voucher with an empty 台号.
    if (data.numberList.isEmpty()) {
        MessageBox(this, checkout::BillGoneText(m_strBillNo, MergedInto()), kPrompt, MB_OK);
        return;
    }
    const std::optional<QString> cashier = PrintOperatorName(this);
    if (!cashier)
        return;
    data.cashier = *cashier;
    data.remark = m_strRemark;
    data.openTime = m_strOpenTime;

    CLPTCtrlEx printer(ReceiptPrinterSettingsOf(app));
    printer.m_nMode = checkout::VoucherPrinterMode(printType);
    QDateTime printTime;
    // The last step that can stop the print before a number is taken.
    if (!ReadPrintTime(this, printTime, [this] { return ServerTime(); }))
        return;
    data.printTime = platform::FormatDateTime(printTime);
    // The voucher's number is counted before it prints: a count that
    // cannot be written prints nothing, so no number is printed twice.
    const checkout::VoucherPrintNumber taken =
        checkout::TakeVoucherPrintNumber(*g_mainGlobal.GetConnection(), m_strBillNo);
    if (!taken.failure.isEmpty()) {
        // A bill that disappeared gets its own text, with the bill it went into where that can be
        // found.
        MessageBox(this, taken.billGone ? checkout::BillGoneText(m_strBillNo, MergedInto()) : taken.failure, kPrompt,
                   MB_OK);
        return;
    }
    data.printNumber = taken.number;
    // A voucher the printer did not take is not counted as printed.
    if (printer.PrintReceipt(checkout::VoucherLines(data)) != 1) {
        checkout::ReturnVoucherPrintNumber(*g_mainGlobal.GetConnection(), m_strBillNo, taken.number);
        MessageBox(this, QStringLiteral("凭证没有打印出来，请检查打印机"), kPrompt, MB_OK);
        return;
    }

    // OnSettle looks at this count, so a bill printed here is settled without the question about
    // an unprinted one.
    m_nPrintCount = data.printNumber;
    UpdateData(false);
}

// Explains why a bill is no longer open, by asking the database again. A state of 0 or more is
// told as already settled. Below that the bill is looked for under another number: found, the
// cashier is sent there; not found, the text says it is gone. The action is set into the sentence,
// so settlement and deposit share it. If the state cannot be read, the error's own text is the
// answer.
QString CDlgCflbjz::NotOpenText(const QString& action) const
{
    int state = 0;
    try {
        state = lobbix::ReadBillState(*g_mainGlobal.GetConnection(), m_strBillNo);
    } catch (const CAdoError& error) {
        return error.Description();
    }
    if (state >= 0)
        return QStringLiteral("该账单已经结账，不能再结");
    const QString into = MergedInto();
    if (!into.isEmpty() && into != m_strBillNo)
        return QStringLiteral("账单%1已经并入账单%2，没有%3。请在账单%2上%3。").arg(m_strBillNo, into, action);
    return QStringLiteral("账单%1已经不在了（可能已经并入其他账单），没有%2。").arg(m_strBillNo, action);
}

// Asks which bill the first usage record belongs to now. Empty means that there is no record or
// that the read failed. The answer can also be this bill itself, which NotOpenText rules out
// before it speaks of a merge.
QString CDlgCflbjz::MergedInto() const
{
    try {
        return m_nUsageKey > 0 ? checkout::BillOfUsageRecord(*g_mainGlobal.GetConnection(), m_nUsageKey) : QString();
    } catch (const CAdoError&) {
        return QString();
    }
}

// Gathers the members as they stand, so the computations have to run first. The lines and the card
// are borrowed from the dialog and must not be used after it. Checks that post nothing pass an
// empty time.
CheckoutSettlementInput CDlgCflbjz::SettlementInput(const QDateTime& now) const
{
    const CLobbixApp* app = App();
    CheckoutSettlementInput input;
    input.billNo = m_strBillNo;
    input.kind = m_nCheckoutKind;
    input.needsCleaning = m_bNeedsCleaning != 0;
    input.remark = m_strRemark;
    input.memberNo = m_strMemberNo;
    // Names a member to receive stored value only when there is some to give back; otherwise the
    // field keeps its default.
    if (money::IsPositive(m_storedOnBill.Refundable()))
        input.storedValueBackTo = m_storedOnBill.member;
    input.discountRate = m_fDiscountRate;
    input.toSettle = m_fToSettle;
    input.paid = m_fPaid;
    input.allowance = m_fAllowance;
    input.cash = m_fCash;
    input.voucher = m_fVoucher;
    input.storedValue = m_fStoredValue;
    input.creditCard = m_fCreditCard;
    // Puts the split of ComputeChange together again: 20.00 in cash and 30.00 for stored value
    // make a change of 50.00. Passing m_fChange alone would lose the part that goes back to stored
    // value.
    input.change = money::RoundCents(m_fChange + m_fStoredValueBack);
    input.lineStamp = m_lineStamp;
    for (int row = 0; row < RowCount(); ++row) {
        const CBillItem* item = ItemAt(row);
        // Each line goes with the factor that applies to it, worked out from the line, the bill's
        // rate and the grade's flag. The item is used without a test, which holds because the load
        // gives every row its line.
        input.lines.push_back({item, CheckoutTotals::EffectiveFactor(*item, m_fDiscountRate, m_nGradeAllDiscount)});
    }
    input.venueKind = CurrentVenueKind();
    input.venueName = app ? app->m_strVenueName : QString();
    input.account = g_mainGlobal.m_nzhindex;
    input.now = now;
    if (IcCardVenue(app))
        input.icCard = m_pIcCard;
    input.memberCardCode = app ? app->m_nMemberCardCode : 0;
    return input;
}

// Turns an outcome into the message for the cashier and leaves the dialog open. Most texts pass
// through tell, which adds the note about a pending member payment. The two payment checks use the
// panel's own wording, the same the cashier sees when the panel refuses an amount.
void CDlgCflbjz::ShowSettlementRefusal(const SettlementResult& result)
{
    // A refusal after the member had paid whose give-up failed holds the payment too.
    const auto tell = [&](const QString& text) {
        MessageBox(this, lobbix::TellPending(text, result.memberSidePending, QStringLiteral("结账")), kPrompt, MB_OK);
    };
    switch (result.outcome) {
    case SettlementOutcome::Settled:
        return;
    case SettlementOutcome::MemberMissing:
        tell(QStringLiteral("没有该会员的信息"));
        return;
    case SettlementOutcome::Unbalanced:
        tell(QStringLiteral("账单不平衡，不能结账"));
        return;
    case SettlementOutcome::NonCashOverpaid: m_payment->Tell(lobbix::PaymentCheck::NonCashAboveOwed); return;
    case SettlementOutcome::RefundAbovePaid: m_payment->Tell(lobbix::PaymentCheck::RefundAbovePaid); return;
    case SettlementOutcome::InvalidAmount:
        tell(QStringLiteral("金额不正确，不能结账"));
        return;
    case SettlementOutcome::InsufficientBalance:
        tell(QStringLiteral("储值金额不足"));
        return;
    case SettlementOutcome::NewLines:
        tell(QStringLiteral("有新的消费进入系统，请重新计算"));
        return;
    case SettlementOutcome::NotOpen:
        tell(NotOpenText(QStringLiteral("结账")));
        return;
    case SettlementOutcome::IllegalCard:
        tell(QStringLiteral("非法卡"));
        return;
    case SettlementOutcome::CardWriteFailed:
        tell(QStringLiteral("写卡失败"));
        return;
    case SettlementOutcome::StoredValueOfAnotherMember:
        tell(lobbix::StoredValueOfAnotherMemberText(result.message));
        return;
    case SettlementOutcome::StoredValueMemberGone: {
        // Its stored value now goes back in cash: the screen shows it so.
        ReadStoredOnBill();
        // The order matters: the stored value is read first, the change is computed from it, and
        // the text then names the fresh member and amount.
        ComputeChange();
        tell(lobbix::StoredValueMemberGoneText(m_storedOnBill.member, m_storedOnBill.amount));
        return;
    }
    case SettlementOutcome::Failed:
        tell(result.message);
        return;
    }
}

// Computes afresh, checks the payment, asks its questions, and only then reads the time and posts.
// Each step before the press can end the method with nothing settled and the dialog still open.
void CDlgCflbjz::OnSettle()
{
    if (!m_btnCheckout->isEnabled())
        return;
    // The due and the change of the values as they stand, also after a key
    // press that left no edit. A refused amount settles nothing.
    if (!ComputeTotals() || !ComputeChange())
        return;
    // The unprinted bill is asked about only for a payment that is accepted.
    if (m_nCheckoutKind == CheckoutSettle) {
        // The card's balance as read with the member first, as the posting
        // refuses it first; the posting reads it again under its lock.
        if (!m_strMemberNo.isEmpty() && money::CompareCents(m_fStoredValue, m_fCardBalance) > 0) {
            ShowSettlementRefusal({SettlementOutcome::InsufficientBalance, QString()});
            return;
        }
        // The time stays empty, as this only checks the amounts. Settled means here that nothing
        // speaks against the payment, not that it was posted.
        const SettlementOutcome checked = checkout::CheckSettlementPayment(SettlementInput(QDateTime()));
        if (checked != SettlementOutcome::Settled) {
            ShowSettlementRefusal({checked, QString()});
            return;
        }
    }
    // A free or void bill gives its stored value back to its member: the
    // cashier is told how much and to whom before anything is written.
    if ((m_nCheckoutKind == CheckoutFree || m_nCheckoutKind == CheckoutVoid)
        && money::IsPositive(m_storedOnBill.Refundable())
        && MessageBox(this,
                      lobbix::StoredValueBackQuestion(m_nCheckoutKind == CheckoutFree ? QStringLiteral("免费")
                                                                                      : QStringLiteral("退单"),
                                                      m_storedOnBill.amount, m_storedOnBill.member),
                      kPrompt, MB_YESNO)
               != IDYES)
        return;
    // A print count of 0 brings the question; any answer but yes goes back to the dialog.
    if (m_nPrintCount < 1
        && MessageBox(this, QStringLiteral("帐单未打印，是否结帐? "), kPrompt, MB_YESNO) != IDYES)
        return;

    QDateTime now;
    // Read after the questions, so the time a cashier takes to answer them does not date the
    // settlement too early.
    if (!ReadStepTime(this, now, [this] { return ServerTime(); }))
        return;
    CADODatabase* member = g_memberGlobal.GetConnection();
    // A connection that is not open is passed on as null, so the posting has one case for a
    // missing member database instead of two.
    if (member && !member->IsOpen())
        member = nullptr;
    CADODatabase& main = *g_mainGlobal.GetConnection();
    // Taken once: the press series compares the content of this same input that the callback
    // posts, so the two cannot differ.
    const CheckoutSettlementInput input = SettlementInput(now);
    // Stays empty when the press series does not run the posting.
    std::optional<SettlementResult> result;
    const PressAnswer answer = m_presses.Press(
        &main, member, checkout::SettlementContent(input), checkout::SettlementThatStands(input.billNo),
        [&](const QString&) {
            result = checkout::SettleBill(main, member, input);
            return result->press;
        });
    if (!answer.told.isEmpty())
        MessageBox(this, answer.told, kPrompt, MB_OK);
    if (answer.step == PressAnswer::Step::EarlierStands
        || answer.step == PressAnswer::Step::ChangedNotTaken) {
        // What stands changed the bill: it is opened again as it stands now.
        done(IDCANCEL);
        return;
    }
    // The press ended without posting and without an earlier one that changed the bill. The dialog
    // stays open for another press.
    if (!result)
        return;
    if (result->outcome != SettlementOutcome::Settled) {
        ShowSettlementRefusal(*result);
        return;
    }
    // A member left with a posting whose undo is not covered.
    if (!result->message.isEmpty())
        MessageBox(this, result->message, kPrompt, MB_OK);
    // Built from what the posting reports as given back, not from the amounts on the screen.
    const QString back =
        lobbix::StoredValueRefundText(result->storedValueBack, result->storedValueMember, result->cashBack);
    if (!back.isEmpty())
        MessageBox(this, back, kPrompt, MB_OK);
    // A settled bill also closes with IDCANCEL; IDOK comes only from OnSingleCheckout. The caller
    // must not read IDCANCEL as nothing done.
    done(IDCANCEL);
}

// Closes one number's usage and leaves the bill open for the others. No payment amounts are handed
// over, just number, bill, cleaning mark and time.
void CDlgCflbjz::OnSingleCheckout()
{
    if (!m_btnSingleCheckout->isEnabled())
        return;
    UpdateData(true);
    QDateTime now;
    if (!ReadStepTime(this, now, [this] { return ServerTime(); }))
        return;
    const SettlementResult result =
        checkout::CheckoutSingleNumber(*g_mainGlobal.GetConnection(), m_strNumber, CurrentVenueKind(), m_strBillNo,
                                       m_bNeedsCleaning != 0, now);
    // NotOpen and Failed keep the dialog open. Any other outcome counts as done and closes it with
    // IDOK.
    if (result.outcome == SettlementOutcome::NotOpen) {
        MessageBox(this, QStringLiteral("该牌号没有未结的记录，不能单个结账"), kPrompt, MB_OK);
        return;
    }
    if (result.outcome == SettlementOutcome::Failed) {
        MessageBox(this, result.message, kPrompt, MB_OK);
        return;
    }
    UpdateData(true);
    done(IDOK);
}

// The ticks choose the lines for OnSetDiscount; neither the totals nor the settlement look at
// them.
void CDlgCflbjz::OnSelectAll()
{
    for (int row = 0; row < RowCount(); ++row)
        m_listBill->topLevelItem(row)->setCheckState(0, Qt::Checked);
}

void CDlgCflbjz::OnSelectNone()
{
    for (int row = 0; row < RowCount(); ++row)
        m_listBill->topLevelItem(row)->setCheckState(0, Qt::Unchecked);
}

// Writes one rate into the ticked lines and computes once at the end. With 0.8 and three ticked
// rows, one of them a gift, two lines get 0.8 and the gift keeps its own discount. The rate
// replaces a line's former discount and is not multiplied with it.
void CDlgCflbjz::OnSetDiscount()
{
    if (!m_btnSetDiscount->isEnabled())
        return;
    CDlgCfjzSzzkl dialog(this);
    if (RunModal(dialog) != IDOK)
        return;
    for (int row = 0; row < RowCount(); ++row) {
        CBillItem* line = ItemAt(row);
        if (!line || m_listBill->topLevelItem(row)->checkState(0) != Qt::Checked)
            continue;
        // Every line but a gift: time charges and consumption.
        if (line->m_nKind != BillItemGift) {
            // Set on the line in m_billItems, where the totals, the voucher and the settlement
            // read it; ShowLine only brings the column up to date.
            line->m_fDiscount = dialog.m_fRate;
            ShowLine(row);
        }
    }
    if (ComputeTotals())
        ComputeChange();
}

// Takes over a member as payer. It returns false, with the former member kept, when the member
// cannot be read or a typed amount is refused. The change is left to the callers, because manual
// entry still fills in stored value first.
bool CDlgCflbjz::LoadMember(const QString& memberNo)
{
    CheckoutMember member;
    if (!checkout::ReadMember(*g_memberGlobal.GetConnection(), memberNo, member))
        return false;
    checkout::ReadMemberGrade(*g_memberGlobal.GetConnection(), member);
    // The typed amounts are saved before the members below are shown; otherwise UpdateData(false)
    // would wipe what the cashier has just entered.
    if (!UpdateData(true))
        return false;
    m_strMemberNo = memberNo;
    m_strMemberName = member.name;
    m_fCardBalance = member.remain;
    m_fPoints = member.points;
    // The grade's rate replaces the one on the bill, typed or loaded. Without a grade the rate
    // stays as it is.
    if (member.gradeFound) {
        m_strMemberGrade = member.gradeName;
        m_fDiscountRate = member.gradeDiscount;
        m_nGradeAllDiscount = member.gradeAllDiscount;
    }
    UpdateData(false);
    ComputeTotals();
    // EnableBillControls keeps this edit closed; it opens only once a member is there to pay from.
    m_editStoredValue->setEnabled(true);
    return true;
}

// The number comes from a dialog instead of a reader. Unlike the two card paths, this one also
// proposes the stored value to be paid.
void CDlgCflbjz::OnManualEntry()
{
    if (!m_btnManualEntry->isEnabled())
        return;
    CDlgHyjzsr dialog;
    if (RunModal(dialog) != IDOK)
        return;
    if (!LoadMember(dialog.m_strCardNo))
        return;
    // Stored value pays what is still owed, never less than nothing.
    m_fStoredValue = std::max(0.0, money::RoundCents(m_fToSettle - m_fPaid));
    UpdateData(false);
    // Reads the typed fields back first, so the proposed amount had to be written to its edit by
    // the line before.
    ComputeChange();
}

// Needs a loaded bill, and a card whose code matches the venue's. The balance is then read from
// the database under the card's number, after ReadMemberCard has dealt with an abandoned posting.
void CDlgCflbjz::OnReadCard()
{
    const CLobbixApp* app = App();
    if (!BillLoaded() || !m_pIcCard->ReadCard())
        return;
    if (app && m_pIcCard->m_nCardCode != app->m_nMemberCardCode) {
        MessageBox(this, QStringLiteral("非法卡"), kPrompt, MB_OK);
        return;
    }
    // A card an abandoned posting wrote is brought back to the database first.
    const QString told = lobbix::ReadMemberCard(g_mainGlobal.GetConnection(), g_memberGlobal.GetConnection(),
                                                *m_pIcCard, m_pIcCard->m_strCardNo);
    if (!told.isEmpty())
        MessageBox(this, told, kPrompt, MB_OK);
    if (LoadMember(m_pIcCard->m_strCardNo))
        ComputeChange();
}

// The reader can send a card at any moment; one that comes before a bill is loaded is ignored.
void CDlgCflbjz::OnCardNoRead()
{
    if (!BillLoaded() || !m_comReader)
        return;
    if (LoadMember(m_comReader->m_strCardNo))
        ComputeChange();
}

// Posts the amounts in the payment fields as a deposit on the open bill, then prints its receipt.
// The due is not computed, since a deposit is not measured against it. Refusals leave the dialog
// open with the amounts as typed; a deposit that was taken closes it, printed or not.
void CDlgCflbjz::OnDeposit()
{
    // F7 arrives also while the button is disabled.
    if (!m_btnDeposit->isEnabled() || !UpdateData(true))
        return;
    QDateTime now;
    if (!ReadStepTime(this, now, [this] { return ServerTime(); }))
        return;
    const CLobbixApp* app = App();
    DepositInput input;
    input.billNo = m_strBillNo;
    input.usageKey = m_nUsageKey;
    input.memberNo = m_strMemberNo;
    input.cash = m_fCash;
    input.voucher = m_fVoucher;
    input.storedValue = m_fStoredValue;
    input.creditCard = m_fCreditCard;
    input.remark = m_strRemark;
    input.venueKind = CurrentVenueKind();
    input.venueName = app ? app->m_strVenueName : QString();
    input.account = g_mainGlobal.m_nzhindex;
    input.now = now;
    if (IcCardVenue(app))
        input.icCard = m_pIcCard;
    input.memberCardCode = app ? app->m_nMemberCardCode : 0;
    CADODatabase* member = g_memberGlobal.GetConnection();
    if (member && !member->IsOpen())
        member = nullptr;
    CADODatabase& main = *g_mainGlobal.GetConnection();
    // Filled by the callback. The switch below returns for every step in which the callback's
    // result does not count, so nothing after it reads an empty one.
    DepositResult result;
    const PressAnswer answer =
        m_depositPresses.Press(&main, member, checkout::DepositContent(input), checkout::DepositThatStands(input),
                        [&](const QString& key) {
                            input.key = key;
                            result = checkout::TakeDeposit(main, member, input);
                            return result.press;
                        });
    switch (answer.step) {
    // Whether the earlier press stands is still open, so nothing new was taken and the dialog
    // waits for another try.
    case PressAnswer::Step::EarlierNotKnown: MessageBox(this, answer.told, kPrompt, MB_OK); return;
    case PressAnswer::Step::SameNotTaken:
        // Another dialog's deposit of the same amount stands; this one took
        // nothing, and the next press takes it. The earlier receipt is not printed now.
        MessageBox(this,
                   answer.told + QLatin1Char('\n')
                       + lobbix::EarlierPressNotPrintedText(QStringLiteral("凭证"), checkout::DepositThatStands(input)),
                   kPrompt, MB_OK);
        return;
    case PressAnswer::Step::EarlierStands:
    case PressAnswer::Step::ChangedNotTaken:
        // What stands changed the bill: it is opened again as it stands now;
        // the earlier press's receipt is not printed now.
        MessageBox(this,
                   answer.told + QLatin1Char('\n')
                       + lobbix::EarlierPressNotPrintedText(QStringLiteral("凭证"), checkout::DepositThatStands(input)),
                   kPrompt, MB_OK);
        done(IDCANCEL);
        return;
    case PressAnswer::Step::Pressed: break;
    }
    if (!answer.told.isEmpty())
        MessageBox(this, answer.told, kPrompt, MB_OK);
    // A refusal after the member had paid whose give-up failed holds the payment too.
    const auto tell = [&](const QString& text) {
        MessageBox(this, lobbix::TellPending(text, result.pending, QStringLiteral("收取")), kPrompt, MB_OK);
    };
    switch (result.outcome) {
    // The one outcome that goes on to the receipt; all the others return after their message.
    case DepositOutcome::Taken:
        // A member left with a posting whose undo is not covered.
        if (!result.message.isEmpty())
            MessageBox(this, result.message, kPrompt, MB_OK);
        break;
    case DepositOutcome::InvalidAmount:
        tell(QStringLiteral("金额不正确"));
        return;
    case DepositOutcome::MemberMissing:
        tell(QStringLiteral("没有该会员的信息"));
        return;
    case DepositOutcome::InsufficientBalance:
        tell(QStringLiteral("储值金额不足"));
        return;
    case DepositOutcome::NotOpen:
        // The bill's state is read again, so the text can say whether it was settled or merged
        // meanwhile.
        tell(NotOpenText(QStringLiteral("收取押金")));
        return;
    case DepositOutcome::CardReadFailed:
        tell(QStringLiteral("读卡失败"));
        return;
    case DepositOutcome::IllegalCard:
        tell(QStringLiteral("非法卡"));
        return;
    case DepositOutcome::CardWriteFailed:
        tell(QStringLiteral("写卡失败"));
        return;
    case DepositOutcome::TakenOver:
        tell(lobbix::PostingTakenOverText());
        return;
    case DepositOutcome::StoredValueOfAnotherMember:
        tell(lobbix::StoredValueOfAnotherMemberText(result.message));
        return;
    case DepositOutcome::Failed:
        tell(result.message);
        return;
    }
    // The receipt comes last: the deposit stands whether or not it prints.
    // What it prints was read and its number taken by the deposit, as a
    // voucher's is taken, so no desk prints a number twice or a blank 台号.
    if (!result.receiptFailure.isEmpty()) {
        MessageBox(this, result.receiptFailure, kPrompt, MB_OK);
        // The money has been taken although there is no receipt. Closing keeps the same amounts
        // from being pressed a second time.
        done(IDCANCEL);
        return;
    }
    const checkout::VoucherPrintNumber& taken = result.receiptNumber;
    checkout::DepositReceipt receipt;
    receipt.billNo = m_strBillNo;
    receipt.numbers = result.receiptNumbers;
    // The amounts are the ones the input was filled from, as no field is read between. The
    // member's name, points and balance come from the posting and not from the screen.
    receipt.cash = m_fCash;
    receipt.voucher = m_fVoucher;
    receipt.storedValue = m_fStoredValue;
    receipt.creditCard = m_fCreditCard;
    receipt.hasMember = !m_strMemberNo.isEmpty();
    receipt.memberName = result.memberName;
    receipt.memberPoints = result.memberPoints;
    receipt.memberRemain = result.memberRemain;
    receipt.cashier = result.operatorName;
    receipt.printNumber = taken.number;
    receipt.remark = m_strRemark;
    receipt.openTime = m_strOpenTime;
    // The time of the deposit itself, so receipt and posting carry the same one.
    receipt.printTime = now;
    CLPTCtrlEx printer(ReceiptPrinterSettingsOf(app));
    if (printer.PrintReceipt(checkout::DepositReceiptLines(receipt)) != 1) {
        // Gives back the number just taken, as it is on no paper. The deposit is not undone by a
        // printer failure.
        checkout::ReturnVoucherPrintNumber(*g_mainGlobal.GetConnection(), m_strBillNo, taken.number);
        MessageBox(this, lobbix::ReceiptPrinterFailedText(checkout::DepositThatStands(input)), kPrompt, MB_OK);
    }
    // The paid amount shown dates from before the deposit, so the bill has to be opened again to
    // be settled with it.
    done(IDCANCEL);
}
