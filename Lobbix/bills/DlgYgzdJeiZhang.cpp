/*
 * Settles one bill that is on account: it loads the bill, computes what is due and what goes back,
 * prints a voucher and posts the settlement. The first show starts the read of the bill, followed
 * if needed by one of the member whose stored value is on it, and the buttons come on when both
 * are done. From then on the members hold the figures and UpdateData carries them to and from the
 * fields. ComputeTotals must run before ComputeChange, which needs the amount due, and both run
 * before SettlementInput is used to print or settle.
 */
#include "DlgYgzdJeiZhang.h"

#include <common/PaymentPanel.h>

#include <bills/BillReceipts.h>
#include <bills/BillsDesk.h>

#include <common/AppContext.h>
#include <common/Codes.h>
#include <common/ColumnSizes.h>
#include <common/LobbixApp.h>
#include <devices/ComCtrlEx.h>
#include <devices/Ic4442Card.h>
#include <devices/LPTCtrlEx.h>
#include <money/CheckoutMember.h>
#include <money/MemberMoneyPosting.h>
#include <tags/CheckoutTotals.h>
#include <tags/DlgHyjzsr.h>

#include <Tablor/ADODatabase.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/DateTime.h>
#include <platform/DialogControls.h>
#include <platform/EditInput.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/Money.h>
#include <platform/OpeningReadControls.h>
#include <platform/Reporting.h>

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString kPrompt = QStringLiteral("提示");
} // namespace

CDlgYgzdJeiZhang::CDlgYgzdJeiZhang(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("179"));
    setWindowTitle(QStringLiteral("已挂帐单结账"));
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("1099"));
    m_tree->setHeaderLabel(QStringLiteral("编号区"));
    m_tree->setMaximumWidth(160);
    // The nine cells every row carries, each under its own heading.
    m_list = platform::NumberedList(
        this, 1189,
        {{QStringLiteral("项目"), 150}, {QStringLiteral("价格"), 80}, {QStringLiteral("数目"), 80},
         {QStringLiteral("折扣"), 60}, {QStringLiteral("永不折扣"), 60}, {QStringLiteral("赠送"), 80},
         {QStringLiteral("时间"), 120}, {QStringLiteral("牌号"), 120}, {QStringLiteral("账号"), 120}});

    // Four fields a row; only the rate, the payments and the document number are typed.
    m_payment = new CPaymentPanel(this, 4);
    // The calls pass the address of the member behind a field, so the panel's Show and Save move
    // these values together. A field added here needs no line of its own in UpdateData.
    m_editBillNo = m_payment->AddShown(1167, QStringLiteral("账单"), &m_strBillNo);
    m_editMemberNo = m_payment->AddShown(1061, QStringLiteral("会员编号："), &m_strMemberNo);
    m_editMemberName = m_payment->AddShown(1066, QStringLiteral("会员姓名："), &m_strMemberName);
    m_editCardBalance = m_payment->AddShown(1067, QStringLiteral("卡上余额："), &m_fCardBalance);
    m_editListTotal = m_payment->AddShown(1062, QStringLiteral("合计"), &m_fListTotal);
    m_editMinCharge = m_payment->AddShown(1063, QStringLiteral("最低消费额"), &m_fMinCharge);
    m_editMinAdjust = m_payment->AddShown(1064, QStringLiteral("最低消费调整"), &m_fMinAdjust);
    m_editAmountDue = m_payment->AddShown(1059, QStringLiteral("结算金额"), &m_fAmountDue);
    m_editPaidBefore = m_payment->AddShown(1069, QStringLiteral("已交"), &m_fPaidBefore);
    m_editRate = m_payment->AddTyped(1116, QStringLiteral("折扣"), money::kRateField, &m_fRate);
    m_editAllowance = m_payment->AddTyped(1065, QStringLiteral("折让"), money::kPaymentField, &m_fAllowance);
    m_editCash = m_payment->AddTyped(1140, QStringLiteral("现金支付"), money::kPaymentField, &m_fCash);
    m_editVoucher = m_payment->AddTyped(1141, QStringLiteral("代金券支付"), money::kPaymentField, &m_fVoucher);
    m_editStoredValue =
        m_payment->AddTyped(1143, QStringLiteral("储值卡支付"), money::kPaymentField, &m_fStoredValue);
    m_editBankCard = m_payment->AddTyped(1142, QStringLiteral("信用卡支付"), money::kPaymentField, &m_fBankCard);
    m_editDocNo = m_payment->AddText(1144, QStringLiteral("单据号"), &m_strDocNo, columnsize::kDocumentNumber);
    m_editChange = m_payment->AddShown(1136, QStringLiteral("找零"), &m_fChange);
    // What goes back to stored value is no change: a line of its own.
    m_editStoredValueBack = m_payment->AddShown(1137, QStringLiteral("退回储值卡"), &m_fStoredValueBack);
    for (QLineEdit* shown : {m_editBillNo, m_editMemberNo, m_editMemberName, m_editCardBalance, m_editListTotal,
                             m_editMinCharge, m_editMinAdjust, m_editAmountDue, m_editPaidBefore, m_editChange,
                             m_editStoredValueBack})
        shown->setEnabled(false);
    // The points field is hidden and stands outside the panel, which is why UpdateData fills it
    // separately.
    m_editPoints = platform::NumberedEdit(this, 1068);
    m_editPoints->hide();
    // Leaving an amount recomputes the change; leaving the rate, the due first.
    m_payment->SetOnLeave([this](QLineEdit* left) {
        // If the typed values cannot be saved, ComputeTotals returns false and the change is left
        // alone, since it would be worked out from an old amount due.
        if (left == m_editRate && !ComputeTotals())
            return;
        ComputeChange();
    });

    const platform::ButtonRow buttons =
        platform::MakeButtonRow(this, {{1232, QStringLiteral("手动录入")}, {1093, QStringLiteral("打印账单")},
                                       {1053, QStringLiteral("结   账")}});
    connect(buttons.Button(1232), &QPushButton::clicked, this, &CDlgYgzdJeiZhang::OnManualEntry);
    connect(buttons.Button(1093), &QPushButton::clicked, this, &CDlgYgzdJeiZhang::OnPrintBill);
    connect(buttons.Button(1053), &QPushButton::clicked, this, &CDlgYgzdJeiZhang::OnSettle);
    // Enter prints the bill for the guest to check; only 结账 settles it.
    new platform::SettlementKeyboard(this, buttons.Button(1093));

    auto* middle = new QHBoxLayout;
    middle->addWidget(m_tree);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("消费清单"), this));
    right->addWidget(m_list, 1);
    middle->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(middle, 1);
    layout->addWidget(m_payment);
    layout->addLayout(buttons.layout);
    resize(980, 640);
}

CDlgYgzdJeiZhang::~CDlgYgzdJeiZhang()
{
    // Either device may be absent: they are created on the first show, need an application object,
    // and the IC card also needs the matching card kind.
    if (m_cardReader)
        m_cardReader->Close();
    if (m_icCard)
        m_icCard->Close();
}

// Loading starts here and not in the constructor, so the caller has time to set m_strBillNoArg
// between construction and RunModal.
void CDlgYgzdJeiZhang::showEvent(QShowEvent* event)
{
    OnInitDialog();
    QDialog::showEvent(event);
}

void CDlgYgzdJeiZhang::OnInitDialog()
{
    // Qt sends a show event whenever the dialog is shown again. Without this flag a second one
    // would load the bill anew and open the card devices twice.
    if (m_initialised)
        return;
    m_initialised = true;
    m_strBillNo = m_strBillNoArg;
    // What acts on the bill waits for it: the bill, then its member's stored value.
    EnableBillButtons(false);
    // The bill and its stored value on the main database, read at one moment.
    struct Loaded {
        bills::OnAccountBill bill;
        lobbix::BillStoredValue stored;
        QStringList reports; // told by the window once shown
    };
    // The payment typed meanwhile stays.
    const std::shared_ptr<platform::InputDuringRead> typed = platform::KeepInputDuringRead(this);
    varnik::ReadOnOpening<Loaded>(
        m_list, &g_mainGlobal,
        [billNo = m_strBillNo](CADODatabase& db) {
            // This part has no access to the dialog: it takes the bill number by value and returns
            // its findings in Loaded. The collector has to exist before the bill is loaded, so
            // that it can gather the reports made on the way.
            Loaded loaded;
            const platform::ReportCollector reports;
            loaded.bill = bills::LoadOnAccountBill(db, billNo);
            loaded.reports = reports.Texts();
            QString error;
            // No member database is passed here, so this read stays on the main one; the member is
            // looked up afterwards. An error is thrown on, so that a failed read is not shown as a
            // bill without stored value.
            if (!lobbix::ReadBillStoredValue(db, nullptr, billNo, loaded.stored, error))
                throw CAdoError(error);
            return loaded;
        },
        [this, typed](Loaded loaded) {
            for (const QString& report : loaded.reports)
                platform::ReportError(report);
            ShowBill(std::move(loaded.bill));
            // ReadStoredMember and ShowStoredOnBill both work from m_storedOnBill, so it is set
            // before either is called.
            m_storedOnBill = loaded.stored;
            // Whose stored value it is, on the member database.
            if (money::IsPositive(m_storedOnBill.amount) && !m_storedOnBill.member.isEmpty()
                && g_memberGlobal.GetConnection()->IsOpen())
                ReadStoredMember(typed);
            else
                ShowStoredOnBill(typed);
        },
        [this](const QString& failure) { platform::ShowListReadFailure(m_list, failure); });
    // The clerk starts with the payment.
    m_editCash->setFocus();
    const CLobbixApp* app = bills::Desk();
    if (app) {
        m_cardReader = std::make_unique<CComCtrlEx>();
        // The signal is connected before the port is opened, so a card read right after opening
        // still reaches the dialog.
        connect(m_cardReader.get(), &CComCtrlEx::CardNoRead, this, &CDlgYgzdJeiZhang::OnCardNoRead);
        m_cardReader->Open(this, app->m_strCardReaderPort);
        if (Is(app->m_nMemberCardKind, lobbix::CardMedium::IcCard)) {
            m_icCard = std::make_unique<CIc4442Card>();
            m_icCard->Open();
        }
    }
}

// The buttons are found by their numbers as object names. They go off in OnInitDialog and come on
// in ShowStoredOnBill, so after a failed read of the bill they stay off and nothing can be printed
// or settled.
void CDlgYgzdJeiZhang::EnableBillButtons(bool enable)
{
    for (int id : {1232, 1093, 1053})
        if (auto* button = findChild<QPushButton*>(QString::number(id)))
            button->setEnabled(enable);
}

// The state of the 结账 button doubles as the flag for a loaded bill, so disabling that button for
// another reason would also block printing, manual entry and card reads.
bool CDlgYgzdJeiZhang::BillShown() const
{
    const auto* settle = findChild<QPushButton*>(QStringLiteral("1053"));
    return settle && settle->isEnabled();
}

void CDlgYgzdJeiZhang::ShowBill(bills::OnAccountBill bill)
{
    // The bill is moved in first because the loops below read m_bill. Replacing it also ends the
    // life of item pointers handed out earlier by Lines().
    m_bill = std::move(bill);
    m_tree->clear();
    auto* root = new QTreeWidgetItem(m_tree, {QStringLiteral("所有编号")});
    for (const QString& number : m_bill.numbers)
        new QTreeWidgetItem(root, {number});
    root->setExpanded(true);
    m_list->clear();
    for (const bills::ClosedBillLine& line : m_bill.lines) {
        const CBillItem& item = *line.item;
        new QTreeWidgetItem(m_list, {item.m_strName, money::Format(item.m_fPrice), money::Format(item.m_fQuantity),
                                     money::Format(item.m_fDiscount),
                                     item.m_nNoDiscount != 0 ? QStringLiteral("是") : QStringLiteral("否"),
                                     item.m_nKind == BillItemGift ? QStringLiteral("赠送") : QStringLiteral("消费"),
                                     line.time, item.m_strNumber, line.operatorName});
    }
    // The same minimum is kept twice: m_fMinimum goes into the calculation, m_fMinCharge is the
    // value behind the field and on the voucher.
    m_fMinimum = m_bill.minimum;
    m_fMinCharge = m_bill.minimum;
    // A found bill starts at rate 1.0, the full price. This cannot undo a member's rate, because
    // manual entry and card reads wait until the bill is shown. The fields themselves are
    // refreshed later, in ShowStoredOnBill.
    if (m_bill.found) {
        m_fRate = 1.0;
        m_fPaidBefore = m_bill.paidBefore;
    }
}

// Second step of loading, on the member database. Whatever it finds, and also when it fails, it
// ends in ShowStoredOnBill; otherwise the buttons would stay off for a bill that was read.
void CDlgYgzdJeiZhang::ReadStoredMember(std::shared_ptr<platform::InputDuringRead> typed)
{
    varnik::ReadOnOpening<lobbix::BillMember>(
        m_editMemberNo, &g_memberGlobal,
        [named = m_storedOnBill.member](CADODatabase& db) { return lobbix::FindBillMember(db, named); },
        [this, typed](lobbix::BillMember found) {
            switch (found.found) {
            case lobbix::BillMember::Found::Whole:
                // The number from the member record replaces the one the bill named, and the
                // balance is kept so that UpdateData can show it beside the refund.
                m_storedOnBill.member = found.number;
                m_storedOnBill.memberRemain = found.remain;
                break;
            // The member number is kept here, as the message in ShowStoredOnBill names the member
            // who is gone.
            case lobbix::BillMember::Found::Gone: m_storedOnBill.memberGone = true; break;
            // Not guessed: told as a member no record tells, and handed back in cash.
            case lobbix::BillMember::Found::Uncertain:
                m_storedOnBill.member.clear();
                m_storedOnBill.memberUncertain = true;
                break;
            }
            ShowStoredOnBill(typed);
        },
        [this, typed](const QString& failure) {
            // The bill can still be settled after this failure; m_storedOnBill then keeps what the
            // main database told.
            MessageBox(this, failure, kPrompt, MB_OK);
            ShowStoredOnBill(typed);
        });
}

void CDlgYgzdJeiZhang::ShowStoredOnBill(const std::shared_ptr<platform::InputDuringRead>& typed)
{
    typed->Show([this] {
        // Refreshing the fields would overwrite what was typed during the read, so it runs inside
        // typed->Show. ComputeTotals afterwards begins by saving the fields, and so picks up that
        // typing.
        UpdateData(false);
        ComputeListTotal();
    });
    // The due and the change of what stands typed.
    ComputeTotals();
    ComputeChange();
    EnableBillButtons(true);
    // The bill shows after the dialog did: the keys typed replace the cash
    // shown, unless the clerk typed it meanwhile or went on to another field.
    if (focusWidget() == m_editCash && !m_editCash->isModified())
        platform::FocusForTyping(m_editCash);
    // Its stored value cannot go back to a member who is gone: it goes back
    // in the change, and the cashier is told so before settling.
    if (m_storedOnBill.memberGone)
        MessageBox(this, lobbix::StoredValueMemberGoneText(m_storedOnBill.member, m_storedOnBill.amount), kPrompt,
                   MB_OK);
    // Nor to a member no record tells: it goes back in cash too.
    else if (m_storedOnBill.MemberUnknown())
        MessageBox(this, lobbix::StoredValueMemberUnknownText(m_storedOnBill.amount), kPrompt, MB_OK);
}

// Reads the stored value again for the current bill, this time directly and with both databases.
// OnSettle uses it when the member turns out to be gone at settlement, after which the refund must
// be worked out anew.
void CDlgYgzdJeiZhang::ReadStoredOnBill()
{
    QString error;
    if (!lobbix::ReadBillStoredValue(*g_mainGlobal.GetConnection(), g_memberGlobal.GetConnection(), m_strBillNo,
                                     m_storedOnBill, error))
        MessageBox(this, error, kPrompt, MB_OK);
}

// Saving returns false when the panel does not accept a typed value; callers must then stop, as
// the members no longer match the screen. Showing returns true.
bool CDlgYgzdJeiZhang::UpdateData(bool save)
{
    if (!save) {
        m_payment->Show();
        // With no member entered, the member whose stored value goes back
        // is shown beside it, with the balance read on loading.
        if (m_strMemberNo.isEmpty() && money::IsPositive(m_fStoredValueBack)) {
            // These two values go into the fields and not into m_strMemberNo or m_fCardBalance. A
            // member shown just for the refund is thus not passed on as the member of the
            // settlement.
            m_editMemberNo->setText(m_storedOnBill.member);
            m_editCardBalance->setText(money::Format(m_storedOnBill.memberRemain));
        }
        m_editPoints->setText(money::Format(m_fPoints));
        return true;
    }
    // Only typed values are taken back; computed ones stay as computed.
    return m_payment->Save(kPrompt);
}

// The pointers belong to m_bill and hold until ShowBill replaces it, so the result should be used
// at once and not stored.
std::vector<const CBillItem*> CDlgYgzdJeiZhang::Lines() const
{
    std::vector<const CBillItem*> lines;
    for (const bills::ClosedBillLine& line : m_bill.lines)
        lines.push_back(line.item.get());
    return lines;
}

// Writes the members to the fields without saving first, so typed values not yet saved would be
// lost. Its one caller runs it inside typed->Show.
void CDlgYgzdJeiZhang::ComputeListTotal()
{
    m_fListTotal = CheckoutTotals::GrossTotal(Lines());
    UpdateData(false);
}

// Saves the fields, computes the amount due from the lines, rate, minimum and rounding mode, and
// writes the results back. On false the amounts due and adjusted stand as before. Without an
// application object the rounding mode is 0.
bool CDlgYgzdJeiZhang::ComputeTotals()
{
    if (!UpdateData(true))
        return false;
    const CLobbixApp* app = bills::Desk();
    CheckoutTotalsInput input;
    input.discountRate = m_fRate;
    input.gradeAllDiscount = m_bAllItemsDiscount;
    input.minimumCharge = m_fMinimum;
    input.roundingMode = app ? app->m_nJzwscl : 0;
    const CheckoutTotalsResult result = CheckoutTotals::Compute(Lines(), input);
    // Cleared when the minimum stops applying, so the voucher never prints
    // an adjustment the amount due no longer holds.
    m_fMinAdjust = result.minAdjust;
    m_fAmountDue = result.toSettle;
    UpdateData(false);
    return true;
}

// Splits the change into a part for stored value and a part in cash. It relies on m_fAmountDue, so
// after a new rate or member ComputeTotals has to come first.
bool CDlgYgzdJeiZhang::ComputeChange()
{
    if (!UpdateData(true))
        return false;
    const double change = CheckoutTotals::Change(
        {m_fAllowance, m_fCash, m_fVoucher, m_fStoredValue, m_fBankCard, m_fPaidBefore}, m_fAmountDue);
    // Of the change, what came from stored value goes back there: 找零 is cash only.
    bills::OnAccountInput input = SettlementInput();
    // SettlementInput rebuilds the change from the previous split, so the new figure must replace
    // it before RefundOf sees it. If the change is 50 and RefundOf sends 30 to stored value,
    // m_fStoredValueBack becomes 30 and m_fChange 20.
    input.change = change;
    m_fStoredValueBack = lobbix::RefundOf(bills::PaymentOf(input, m_storedOnBill.Refundable())).toStoredValue;
    m_fChange = money::RoundCents(change - m_fStoredValueBack);
    UpdateData(false);
    return true;
}

// Takes a member onto the bill and recomputes it. An empty card number or a member that cannot be
// read returns false before any field or member variable is changed.
bool CDlgYgzdJeiZhang::LoadMember(const QString& cardNo)
{
    CheckoutMember member;
    if (cardNo.isEmpty() || !checkout::ReadMember(*g_memberGlobal.GetConnection(), cardNo, member))
        return false;
    checkout::ReadMemberGrade(*g_memberGlobal.GetConnection(), member);
    m_strMemberNo = member.number;
    m_strMemberName = member.name;
    m_fCardBalance = member.remain;
    m_fPoints = member.points;
    // With a grade found, its discount replaces the rate in force, even one typed by hand; without
    // one the rate stays.
    if (member.gradeFound) {
        m_fRate = member.gradeDiscount;
        m_bAllItemsDiscount = member.gradeAllDiscount;
    }
    // The new rate must be on the screen before ComputeTotals, which first saves the fields:
    // otherwise the old rate still shown would be read back over m_fRate.
    UpdateData(false);
    ComputeTotals();
    ComputeChange();
    return true;
}

void CDlgYgzdJeiZhang::OnManualEntry()
{
    // The handler checks for itself that the bill is loaded, as the slot can be called without the
    // button. A dialog closed other than with IDOK changes nothing.
    if (!BillShown())
        return;
    CDlgHyjzsr dlg(nullptr);
    if (RunModal(dlg) == IDOK)
        LoadMember(dlg.m_strCardNo);
}

void CDlgYgzdJeiZhang::OnCardNoRead()
{
    // A member takes its rate on the bill shown.
    if (m_cardReader && BillShown())
        LoadMember(m_cardReader->m_strCardNo);
}

// Collects the settlement from the members and does not read the fields, so callers run
// ComputeTotals and ComputeChange first. The result points to bill lines and to the IC card
// without owning them and must not outlive the dialog or the loaded bill.
bills::OnAccountInput CDlgYgzdJeiZhang::SettlementInput() const
{
    bills::OnAccountInput input;
    input.billNo = m_strBillNo;
    input.memberNo = m_strMemberNo;
    // The receiving member is named only when there is something to refund; otherwise
    // storedValueBackTo keeps its default.
    if (money::IsPositive(m_storedOnBill.Refundable()))
        input.storedValueBackTo = m_storedOnBill.member;
    input.rate = m_fRate;
    input.amountDue = m_fAmountDue;
    input.paidBefore = m_fPaidBefore;
    input.allowance = m_fAllowance;
    input.cash = m_fCash;
    input.voucher = m_fVoucher;
    input.storedValue = m_fStoredValue;
    input.bankCard = m_fBankCard;
    // Joins the two parts ComputeChange had split: 20 in cash and 30 to stored value go on as a
    // change of 50. RoundCents removes the binary remainder of the sum.
    input.change = money::RoundCents(m_fChange + m_fStoredValueBack);
    input.docNo = m_strDocNo;
    input.lineStamp = m_bill.lineStamp;
    // Gifts are left out. The other lines go with the factor that applies to them under the
    // current rate and the member's all-items setting, so one bill can carry different factors.
    for (const bills::ClosedBillLine& line : m_bill.lines)
        if (line.item->m_nKind != BillItemGift)
            input.lines.push_back(
                {line.item.get(), CheckoutTotals::EffectiveFactor(*line.item, m_fRate, m_bAllItemsDiscount)});
    const CLobbixApp* app = bills::Desk();
    input.venueKind = app ? app->m_nVenueKind : 0;
    input.venueName = app ? app->m_strVenueName : QString();
    input.account = g_mainGlobal.m_nzhindex;
    input.icCard = m_icCard.get();
    input.memberCardCode = app ? app->m_nMemberCardCode : 0;
    return input;
}

void CDlgYgzdJeiZhang::OnPrintBill()
{
    // What is printed is what would be settled.
    if (!BillShown() || !ComputeTotals() || !ComputeChange())
        return;
    // A change below zero means the payments do not cover the amount due, so no voucher is printed
    // for it.
    if (money::IsNegative(m_fChange)) {
        MessageBox(this, QStringLiteral("账单不平衡，不能打印"), kPrompt, MB_OK);
        return;
    }
    // What is printed is what could be settled.
    if (m_payment->Refuses(bills::PaymentOf(SettlementInput())))
        return;
    bills::OnAccountVoucherData data;
    data.printType = bills::PrintSetting(QStringLiteral("printType"), 1);
    if (!m_strMemberNo.isEmpty()) {
        CheckoutMember member;
        QString error;
        // An earlier settlement of this bill may have stopped halfway between the two databases.
        // It is resolved before the member is read, as the balance compared and printed below
        // could otherwise still change because of it.
        if (!checkout::ResolveHalfDoneAttempt(
            *g_mainGlobal.GetConnection(), g_memberGlobal.GetConnection(), bills::OnAccountKey(m_strBillNo), error)) {
            MessageBox(this, error, kPrompt, MB_OK);
            return;
        }
        if (!checkout::ReadMember(*g_memberGlobal.GetConnection(), m_strMemberNo, member))
            return;
        // The balance just read is used here, not the one on the screen. The comparison is in
        // cents: paying 100.00 from a balance of 100.00 passes, from 99.99 it is refused.
        if (money::CompareCents(m_fStoredValue, member.remain) > 0) {
            MessageBox(this, QStringLiteral("储值金额不足"), kPrompt, MB_OK);
            return;
        }
        data.hasMember = true;
        data.memberName = member.name;
        data.memberPoints = member.points;
        data.memberRemain = member.remain;
    }
    data.billNo = m_strBillNo;
    data.numberList = m_bill.numberList;
    // The voucher data borrows the lines from m_bill, which stays unchanged until the printing
    // below is done.
    data.lines = Lines();
    data.listTotal = m_fListTotal;
    data.rate = m_fRate;
    data.minCharge = m_fMinCharge;
    data.minAdjust = m_fMinAdjust;
    data.amountDue = m_fAmountDue;
    data.cash = m_fCash;
    data.voucher = m_fVoucher;
    data.bankCard = m_fBankCard;
    data.storedValue = m_fStoredValue;
    data.allowance = m_fAllowance;
    data.change = m_fChange;
    // What goes back to stored value is printed with its member: the refund to come.
    data.storedValueBack = m_fStoredValueBack;
    if (money::IsPositive(m_fStoredValueBack))
        data.storedValueMember = m_storedOnBill.member;
    // An absent name ends the print before the printer is set up, and so does a print time that
    // cannot be read.
    const std::optional<QString> cashier = PrintOperatorName(this);
    if (!cashier)
        return;
    data.cashier = *cashier;
    QDateTime printTime;
    if (!ReadPrintTime(this, printTime, bills::ServerTime))
        return;
    data.printTime = platform::FormatDateTime(printTime);
    CLPTCtrlEx printer(ReceiptPrinterSettingsOf(bills::Desk()));
    printer.m_nMode = bills::ReceiptPrinterMode(data.printType);
    // A return of 1 counts as printed; any other value brings up the message.
    if (printer.PrintReceipt(bills::OnAccountVoucherLines(data)) != 1)
        MessageBox(this, QStringLiteral("凭证没有打印出来，请检查打印机"), kPrompt, MB_OK);
}

// Recomputes from the fields, so the amounts settled are the ones typed last, and then passes one
// input to the press. A refused value, or a server time that cannot be read, ends it before
// anything is posted.
void CDlgYgzdJeiZhang::OnSettle()
{
    if (!BillShown() || !ComputeTotals() || !ComputeChange())
        return;
    bills::OnAccountInput input = SettlementInput();
    if (!ReadStepTime(this, input.now, bills::ServerTime))
        return;
    bills::OnAccountResult result;
    CADODatabase& main = *g_mainGlobal.GetConnection();
    // The press receives the content of this attempt and a test for whether the bill is settled
    // already, and decides whether the lambda runs. The lambda alone fills result, so its outcome
    // may be read only after Step::Pressed; the switch below returns for the other steps.
    const PressAnswer answer =
        m_presses.Press(&main, g_memberGlobal.GetConnection(), bills::OnAccountContent(input),
                        bills::OnAccountThatStands(input.billNo), [&](const QString&) {
                            result = bills::SettleOnAccount(main, g_memberGlobal.GetConnection(), input);
                            return result.press;
                        });
    if (!answer.told.isEmpty())
        MessageBox(this, answer.told, kPrompt, MB_OK);
    switch (answer.step) {
    // Nothing was taken: the dialog stays as it is.
    case PressAnswer::Step::EarlierNotKnown:
    case PressAnswer::Step::SameNotTaken: return;
    case PressAnswer::Step::EarlierStands:
    case PressAnswer::Step::ChangedNotTaken:
        // The bill is settled: nothing is left to settle here.
        reject();
        return;
    case PressAnswer::Step::Pressed: break;
    }
    // A refusal after the member had paid whose give-up failed holds the payment too.
    const auto tell = [&](const QString& text) {
        // Messages about a refusal go through here, so that a payment still pending on the
        // member's side is mentioned along with the reason.
        MessageBox(this, lobbix::TellPending(text, result.memberSidePending, QStringLiteral("结账")), kPrompt, MB_OK);
    };
    switch (result.outcome) {
    case bills::OnAccountOutcome::Settled: {
        // A member left with a posting whose undo is not covered.
        if (!result.message.isEmpty())
            MessageBox(this, result.message, kPrompt, MB_OK);
        // The refund is told from the amounts the settlement returned, not from those on the
        // screen. An empty text means there is nothing to tell. The dialog then closes through
        // reject(); CDlgGuaZhangZhangDan does not look at the modal result.
        const QString back =
            lobbix::StoredValueRefundText(result.storedValueBack, result.storedValueMember, result.cashBack);
        if (!back.isEmpty())
            MessageBox(this, back, kPrompt, MB_OK);
        reject();
        return;
    }
    // This refusal and those that follow return without closing the dialog, so the clerk can
    // correct the payment and press again.
    case bills::OnAccountOutcome::Unbalanced:
        tell(QStringLiteral("账单不平衡，不能打印"));
        return;
    // The wording of this and the next refusal is left to the payment panel, which also judges the
    // payments before a bill is printed.
    case bills::OnAccountOutcome::NonCashOverpaid: m_payment->Tell(lobbix::PaymentCheck::NonCashAboveOwed); return;
    case bills::OnAccountOutcome::RefundAbovePaid: m_payment->Tell(lobbix::PaymentCheck::RefundAbovePaid); return;
    case bills::OnAccountOutcome::InvalidAmount:
        tell(QStringLiteral("金额不正确，不能结账"));
        return;
    case bills::OnAccountOutcome::MemberRequired:
        tell(QStringLiteral("储值卡支付需要先读取会员卡"));
        return;
    case bills::OnAccountOutcome::MemberMissing:
        tell(QStringLiteral("没有该会员的信息"));
        return;
    case bills::OnAccountOutcome::InsufficientBalance:
        tell(QStringLiteral("储值金额不足"));
        return;
    case bills::OnAccountOutcome::BillMissing:
        tell(QStringLiteral("该账单已经不存在"));
        return;
    case bills::OnAccountOutcome::NotOnAccount:
        tell(QStringLiteral("该帐单已经结帐"));
        return;
    case bills::OnAccountOutcome::NewLines:
        tell(QStringLiteral("有新的消费进入系统，请重新计算"));
        return;
    // One outcome has two messages: with no text from the settlement the card is called illegal,
    // otherwise that text is put into the message about the card needed.
    case bills::OnAccountOutcome::IllegalCard:
        tell(result.message.isEmpty() ? QStringLiteral("非法卡")
                                            : lobbix::StoredValueCardNeededText(result.message));
        return;
    case bills::OnAccountOutcome::CardWriteFailed:
        tell(QStringLiteral("写卡失败"));
        return;
    case bills::OnAccountOutcome::StoredValueOfAnotherMember:
        tell(lobbix::StoredValueOfAnotherMemberText(result.message));
        return;
    case bills::OnAccountOutcome::StoredValueMemberGone: {
        // Its stored value now goes back in cash: the screen shows it so.
        ReadStoredOnBill();
        // ComputeChange runs on the stored value just read again, and before the message, so the
        // clerk reads it with the new split already on the screen.
        ComputeChange();
        tell(lobbix::StoredValueMemberGoneText(m_storedOnBill.member, m_storedOnBill.amount));
        return;
    }
    // The text comes from the settlement itself, and the box is titled as an error, unlike the
    // refusals above.
    case bills::OnAccountOutcome::Failed:
        MessageBox(this, lobbix::TellPending(result.message, result.memberSidePending, QStringLiteral("结账")),
                   QStringLiteral("错误"), MB_OK);
        return;
    }
}

void CDlgYgzdJeiZhang::OnOK()
{
}

// Catches an Enter that still reaches the dialog, beside the SettlementKeyboard set up in the
// constructor. OnOK is empty, so such a key cannot make QDialog press a default button and settle
// the bill by accident.
void CDlgYgzdJeiZhang::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnOK();
        return;
    }
    QDialog::keyPressEvent(event);
}
