/*
 * Takes the payment for one sale and settles it. When first shown it copies the sale dialog's
 * total and asks for a bill number; printing and checkout stay disabled until there is one. A card
 * read or manual entry loads a member, which opens the stored-value field and may set a discount.
 * Typed amounts refresh the change, and OnCheckout presses through the series shared with the sale
 * dialog, leaving in m_saleEnd what that dialog needs to drop the settled lines. Closing
 * unaccepted tries to recover a member-side posting still pending.
 */
#include "DlgCsLbjz.h"

#include <consumption/DlgCsLbdj.h>
#include <consumption/FrontDeskContext.h>

#include <common/AppContext.h>
#include <common/Codes.h>
#include <common/ColumnSizes.h>
#include <common/ControlLibrary.h>
#include <common/LobbixApp.h>
#include <devices/ComCtrlEx.h>
#include <devices/LPTCtrlEx.h>
#include <money/CheckoutMember.h>
#include <money/MemberMoneyPosting.h>
#include <tags/DlgHyjzsr.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/AdoError.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>
#include <Varnik/TwoDatabasePosting.h>

#include <platform/AmountParser.h>
#include <platform/DateTime.h>
#include <platform/DialogControls.h>
#include <platform/EditInput.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/OpeningLoadNotice.h>
#include <platform/PlainText.h>
#include <platform/Money.h>

#include <QGridLayout>
#include <QPushButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

using frontdesk::kPrompt;

constexpr int kRightManualCard = 69; // 人工输入卡号和密码

CADODatabase* MemberDb()
{
    // A missing connection and a closed one both come back as null, so callers have one pointer to
    // test.
    CADODatabase* db = g_memberGlobal.GetConnection();
    return db && db->IsOpen() ? db : nullptr;
}

} // namespace

CDlgCsLbjz::CDlgCsLbjz(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("192"));
    setWindowTitle(QStringLiteral("来宾结账"));
    auto edit = [this](int id) { return platform::NumberedEdit(this, id); };
    m_editTotal = edit(1115);
    m_editDiscount = edit(1116);
    m_editReason = edit(1118);
    m_editSettle = edit(1059);
    for (QLineEdit* readOnly : {m_editTotal, m_editDiscount, m_editReason, m_editSettle})
        readOnly->setReadOnly(true);
    m_editRemark = edit(1076);
    platform::LimitGbkBytes(m_editRemark, columnsize::kBillRemark);
    m_editAllowance = edit(1145);
    m_editCash = edit(1140);
    m_editVoucher = edit(1141);
    m_editCredit = edit(1142);
    m_editStored = edit(1143);
    m_editDocNo = edit(1144);
    platform::LimitGbkBytes(m_editDocNo, columnsize::kDocumentNumber);
    m_editMemberNo = edit(1061);
    m_editMemberNo->setReadOnly(true);
    // The member's name comes from the member database: shown as text.
    auto label = [this](int id, const char* text) {
        auto* l = platform::PlainLabel(this, QString::fromUtf8(text));
        l->setObjectName(QString::number(id));
        return l;
    };
    m_labelName = label(1117, "无");
    m_labelBalance = label(1161, "0.0");
    m_labelPoints = label(1119, "0");
    m_labelChange = label(1124, "0.00");
    m_btnCheckout = new CCoolButton(this, 1053, QStringLiteral("结   账"));
    m_btnPrint = new CCoolButton(this, 1054, QStringLiteral("打印账单"));
    m_btnManualEntry = new CCoolButton(this, 1232, QStringLiteral("手动录入"));
    connect(m_btnCheckout, &QPushButton::clicked, this, &CDlgCsLbjz::OnCheckout);
    connect(m_btnPrint, &QPushButton::clicked, this, &CDlgCsLbjz::OnPrint);
    connect(m_btnManualEntry, &QPushButton::clicked, this, &CDlgCsLbjz::OnManualEntry);
    // These five are also the fields whose signals UpdateData(false) blocks; a payment field added
    // here needs a blocker there too.
    for (QLineEdit* payment : {m_editAllowance, m_editCash, m_editVoucher, m_editStored, m_editCredit})
        connect(payment, &QLineEdit::textChanged, this, [this] { UpdateChange(false); });
    new platform::DialogKeys(this, [this] { OnOK(); }, nullptr);
    // Enter prints the bill for the guest to check; only 结账 settles it.
    new platform::SettlementKeyboard(this, m_btnPrint);

    auto text = [this](const char* t) { return new QLabel(QString::fromUtf8(t), this); };
    auto* member = new QGridLayout;
    member->addWidget(text("会员编号："), 0, 0);
    member->addWidget(m_editMemberNo, 0, 1);
    member->addWidget(m_btnManualEntry, 0, 2);
    member->addWidget(text("会员姓名："), 1, 0);
    member->addWidget(m_labelName, 1, 1);
    member->addWidget(text("卡上余额："), 2, 0);
    member->addWidget(m_labelBalance, 2, 1);
    member->addWidget(text("当前积分："), 3, 0);
    member->addWidget(m_labelPoints, 3, 1);

    auto* amounts = new QGridLayout;
    const std::pair<const char*, QLineEdit*> fields[] = {
        {"总金额", m_editTotal},        {"折扣", m_editDiscount},     {"折扣原因", m_editReason},
        {"结算金额", m_editSettle},     {"销售折让", m_editAllowance}, {"现金支付", m_editCash},
        {"代金券支付", m_editVoucher},  {"信用卡支付", m_editCredit}, {"储值卡支付", m_editStored},
        {"单据号", m_editDocNo},        {"备注", m_editRemark},
    };
    // Two fields share a grid row, each taking a caption column and an edit column: index 3 lands
    // in row 1, columns 2 and 3. The eleven fields leave index at 11, which puts the change in row
    // 5, columns 2 and 3.
    int index = 0;
    for (const auto& [caption, field] : fields) {
        amounts->addWidget(text(caption), index / 2, (index % 2) * 2);
        amounts->addWidget(field, index / 2, (index % 2) * 2 + 1);
        ++index;
    }
    amounts->addWidget(text("找零"), index / 2, (index % 2) * 2);
    amounts->addWidget(m_labelChange, index / 2, (index % 2) * 2 + 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnPrint);
    buttons->addWidget(m_btnCheckout);
    m_notice = new platform::OpeningLoadNotice(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_notice);
    layout->addLayout(member);
    layout->addLayout(amounts);
    layout->addLayout(buttons);
    setMinimumWidth(520);
}

CDlgCsLbjz::~CDlgCsLbjz()
{
    // The reader is created in OnInitDialog, so a dialog that was never shown has none.
    if (m_reader)
        m_reader->Close();
}

bool CDlgCsLbjz::UpdateData(bool save)
{
    if (save) {
        // Amounts are parsed into a local array and copied to the members once all five pass, so
        // one bad text leaves every member as it was. Both arrays must list the fields in the same
        // order.
        double values[5] = {m_fAllowance, m_fCash, m_fVoucher, m_fCredit, m_fStored};
        QLineEdit* edits[5] = {m_editAllowance, m_editCash, m_editVoucher, m_editCredit, m_editStored};
        for (int i = 0; i < 5; ++i)
            if (!platform::ReadAmountEdit(edits[i], money::kPaymentField, values[i]))
                return false;
        m_fAllowance = values[0];
        m_fCash = values[1];
        m_fVoucher = values[2];
        m_fCredit = values[3];
        m_fStored = values[4];
        m_strRemark = m_editRemark->text();
        m_strDocNo = m_editDocNo->text();
        return true;
    }
    // Each setText would emit textChanged and run UpdateChange while later fields still show old
    // texts, reading those back over the members. The blockers last until the return, so a caller
    // that needs the change refreshed calls UpdateChange itself afterwards.
    const QSignalBlocker blockers[] = {QSignalBlocker(m_editAllowance), QSignalBlocker(m_editCash),
                                       QSignalBlocker(m_editVoucher), QSignalBlocker(m_editStored),
                                       QSignalBlocker(m_editCredit)};
    m_editTotal->setText(money::Format(m_fTotal));
    m_editDiscount->setText(money::Format(m_fDiscount));
    m_editReason->setText(m_strDiscountReason);
    m_editSettle->setText(money::Format(m_fSettle));
    m_editRemark->setText(m_strRemark);
    m_editAllowance->setText(money::Format(m_fAllowance));
    m_editCash->setText(money::Format(m_fCash));
    m_editVoucher->setText(money::Format(m_fVoucher));
    m_editCredit->setText(money::Format(m_fCredit));
    m_editStored->setText(money::Format(m_fStored));
    m_editDocNo->setText(m_strDocNo);
    m_editMemberNo->setText(m_strMemberNo);
    return true;
}

void CDlgCsLbjz::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CDlgCsLbjz::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    CLobbixApp* app = AfxGetLobbixApp();
    m_fTotal = m_pSaleDlg ? m_pSaleDlg->m_fTotal : 0.0;
    // The discount is a factor on the total, so 1 means full price until a member's grade replaces
    // it.
    m_fDiscount = 1.0;
    m_fSettle = money::RoundCents(m_fTotal * m_fDiscount);
    UpdateData(false);
    m_editStored->setEnabled(false);
    m_btnCheckout->setEnabled(false);
    m_btnPrint->setEnabled(false);
    m_btnManualEntry->setVisible(!app || Is(app->m_nMemberCardKind, lobbix::CardMedium::SerialReader));
    m_btnManualEntry->setEnabled(frontdesk::HasRight(kRightManualCard));
    m_reader = std::make_unique<CComCtrlEx>();
    // Connected before the port is opened, so a card reported straight away still reaches the
    // slot.
    connect(m_reader.get(), &CComCtrlEx::CardNoRead, this, &CDlgCsLbjz::OnCardNoRead);
    if (app)
        m_reader->Open(this, app->m_strCardReaderPort);
    UpdateChange(false);
    m_editAllowance->setFocus();
    // A bill number set beforehand is kept. Without an application object there is no shift start
    // or venue kind to take one by, so the buttons simply follow m_strBillNo.
    if (!m_strBillNo.isEmpty() || !app) {
        NumberShown();
        return;
    }
    // Checkouts opened from one sale dialog share its numbering object; a checkout standing alone
    // makes its own.
    std::shared_ptr<shop::BillNumbering> numbering = m_pSaleDlg ? m_pSaleDlg->BillNumbers() : m_ownBillNumbers;
    if (!numbering)
        numbering = m_ownBillNumbers = std::make_shared<shop::BillNumbering>();
    m_notice->Loading();
    // The loading function captures its own share of the numbering and copies of the shift start
    // and venue kind, and does not touch the dialog. Only the two callbacks after it use this
    // dialog's members.
    varnik::LoadOnOpening<QString>(
        m_notice, &g_mainGlobal, &g_memberGlobal,
        [numbering, shiftStart = app->m_strShiftStart, venueKind = app->m_nVenueKind](varnik::OpeningDatabases& db) {
            // The desk's clock: the member database's server.
            const QDateTime now = CGlobal::ReadServerDate(db.Member());
            return shop::TakeBillNumberOnce(db.Main(), *numbering, now, shiftStart, venueKind);
        },
        [this](QString number) {
            m_notice->Loaded();
            m_strBillNo = number;
            NumberShown();
        },
        [this](const CAdoError& failure) {
            // NumberShown is not called on failure, so both buttons stay disabled, and the notice
            // keeps the reason in view after the message box is closed.
            const QString text = varnik::OpeningFailureText(failure);
            m_notice->Failed(text + QLatin1Char('\n') + QStringLiteral("没有取到账单号，不能结账。请关闭后重新打开。"));
            MessageBox(this, text, kPrompt, MB_OK);
        });
}

void CDlgCsLbjz::NumberShown()
{
    m_btnCheckout->setEnabled(!m_strBillNo.isEmpty());
    m_btnPrint->setEnabled(!m_strBillNo.isEmpty());
}

bool CDlgCsLbjz::LoadMember(const QString& number)
{
    // The member shown, the discount and the settle amount change only after the member has been
    // read and the typed amounts parse; a false return leaves them as they were.
    CADODatabase* db = MemberDb();
    CheckoutMember member;
    if (!db || !checkout::ReadMember(*db, number, member))
        return false;
    checkout::ReadMemberGrade(*db, member);
    // Saves what has been typed, because UpdateData(false) below rewrites the fields from the
    // members. The remark and document number depend on this most: typing alone does not copy
    // them, as UpdateChange(false) handles just the amounts.
    if (!UpdateData(true))
        return false;
    platform::SetPlainText(m_labelName, member.name);
    m_labelBalance->setText(money::Format(member.remain));
    m_labelPoints->setText(money::Format(member.points));
    m_editStored->setEnabled(true);
    m_strMemberNo = number;
    if (member.gradeFound) {
        m_fDiscount = member.gradeDiscount;
        m_strDiscountReason = QStringLiteral("会员卡");
        // A total of 59.90 with a grade discount of 0.88 gives 52.712, settled as 52.71.
        m_fSettle = money::RoundCents(m_fTotal * m_fDiscount);
    }
    UpdateData(false);
    UpdateChange(false);
    return true;
}

void CDlgCsLbjz::OnCardNoRead()
{
    if (m_reader)
        LoadMember(m_reader->m_strCardNo);
}

void CDlgCsLbjz::OnManualEntry()
{
    // As a slot this can be called without a click, so the card kind and the right, which decide
    // whether the button is visible and enabled, are checked again through the button.
    if (!m_btnManualEntry->isEnabled() || m_btnManualEntry->isHidden())
        return;
    CDlgHyjzsr dialog(this);
    if (RunModal(dialog) == IDOK)
        LoadMember(dialog.m_strCardNo);
}

bool CDlgCsLbjz::UpdateChange(bool report)
{
    // With report set, all fields are read through UpdateData, as printing and checkout need.
    // Without it a bad text returns before the change is worked out, so the label may lag behind
    // the typing; both buttons pass true, so neither acts on that older figure.
    if (report) {
        if (!UpdateData(true))
            return false;
    } else {
        // While typing, a text that is not an amount yet leaves the change as it was.
        QLineEdit* edits[5] = {m_editAllowance, m_editCash, m_editVoucher, m_editCredit, m_editStored};
        double* values[5] = {&m_fAllowance, &m_fCash, &m_fVoucher, &m_fCredit, &m_fStored};
        for (int i = 0; i < 5; ++i) {
            const money::ParsedAmount parsed = money::ParseAmount(edits[i]->text(), money::kPaymentField);
            if (!parsed.ok)
                return false;
            *values[i] = parsed.value;
        }
    }
    m_fChange = shop::Change(SaleInput().payment);
    m_labelChange->setText(money::Format(m_fChange));
    return true;
}

QString CDlgCsLbjz::ChangeText() const
{
    return m_labelChange->text();
}

ShopSaleInput CDlgCsLbjz::SaleInput() const
{
    // Built from the members, not the controls, so typed text counts only once UpdateChange(true)
    // has saved it. The key, the time and the login are left for the callers to fill in.
    const CLobbixApp* app = AfxGetLobbixApp();
    ShopSaleInput input;
    input.billNo = m_strBillNo;
    if (m_pSaleDlg)
        input.lines = m_pSaleDlg->Lines();
    // Filled by position: the order here has to match the members of the payment struct, and as
    // all are amounts the compiler would not notice two swapped.
    input.payment = {m_fTotal, m_fDiscount, m_fSettle, m_fAllowance, m_fCash, m_fVoucher, m_fCredit, m_fStored};
    input.discountReason = m_strDiscountReason;
    input.remark = m_strRemark;
    input.docNo = m_strDocNo;
    input.memberNo = m_strMemberNo;
    input.venueKind = frontdesk::VenueKind();
    input.venueName = app ? app->m_strVenueName : QString();
    input.account = frontdesk::Account();
    return input;
}

void CDlgCsLbjz::OnPrint()
{
    if (!m_btnPrint->isEnabled() || !UpdateChange(true))
        return;
    if (money::IsNegative(m_fChange)) {
        MessageBox(this, QStringLiteral("账单不平衡，不能打印"), kPrompt, MB_OK);
        return;
    }
    CheckoutMember member;
    ShopMemberView view;
    const bool withMember = !m_strMemberNo.isEmpty();
    if (withMember) {
        CADODatabase* db = MemberDb();
        QString error;
        // An earlier press from this dialog may have left the posting between the two databases
        // half done. It is resolved before the member is read, so that the balance compared and
        // printed below is not one caught in the middle; if that fails, nothing is printed.
        if (!m_strPressedKey.isEmpty()
            && !checkout::ResolveHalfDoneAttempt(frontdesk::MainDb(), db, m_strPressedKey, error)) {
            MessageBox(this, error, kPrompt, MB_OK);
            return;
        }
        bool found = false;
        // A failed read and an absent member get different messages: the exception ends the print
        // here, while found stays false both for an unknown number and when the member database is
        // not open.
        try {
            found = db && checkout::FindMember(*db, m_strMemberNo, member);
        } catch (const CAdoError& error) {
            MessageBox(this, PrintReadFailedText(error.Description()), QStringLiteral("错误"), MB_OK | MB_ICONERROR);
            return;
        }
        if (!found) {
            MessageBox(this, QStringLiteral("没有该会员的信息"), kPrompt, MB_OK);
            return;
        }
        // Compared in cents, with equality allowed: 50.00 stored against a balance of 50.00
        // prints, 50.01 does not.
        if (money::CompareCents(m_fStored, member.remain) > 0) {
            MessageBox(this, QStringLiteral("储值金额不足"), kPrompt, MB_OK);
            return;
        }
        view = {member.name, member.points, member.remain};
    }
    // The receipt names its operator: read for it, or nothing is printed.
    const std::optional<QString> cashier = PrintOperatorName(this);
    if (!cashier)
        return;
    ShopSaleInput printed = SaleInput();
    printed.login = *cashier;
    QDateTime printedAt;
    if (!ReadPrintTime(this, printedAt, frontdesk::ServerNow))
        return;
    const QString printTime = platform::FormatDateTime(printedAt);
    CLPTCtrlEx printer(ReceiptPrinterSettingsOf(AfxGetLobbixApp()));
    if (printer.PrintReceipt(shop::ReceiptLines(printed, withMember ? &view : nullptr, printTime)) != 1)
        MessageBox(this, QStringLiteral("账单没有打印出来，请检查打印机"), kPrompt, MB_OK);
}

PressSeries& CDlgCsLbjz::Presses()
{
    // The sale dialog's series outlives this checkout, so a press whose outcome is not known can
    // still be looked up by the next one. A series made here lasts only as long as this dialog.
    if (m_pSaleDlg)
        return m_pSaleDlg->Presses();
    if (!m_ownPresses)
        m_ownPresses = std::make_unique<PressSeries>(QStringLiteral("shopsale"));
    return *m_ownPresses;
}

void CDlgCsLbjz::OnCheckout()
{
    if (!m_btnCheckout->isEnabled() || !UpdateChange(true))
        return;
    ShopSaleInput input = SaleInput();
    // Without a time nothing is pressed, and the dialog stays open as it was.
    if (!ReadStepTime(this, input.now, frontdesk::ServerNow))
        return;
    ShopResult result;
    // The callback puts the key into input before Settle runs, and keeps it in m_strPressedKey,
    // where OnPrint and done() use it to finish or undo that press. The cases below other than
    // Pressed return before result is looked at, so a default result is never taken for an answer.
    const PressAnswer answer = Presses().Press(
        &frontdesk::MainDb(), MemberDb(), shop::SaleContent(input), shop::SaleThatStands(input),
        [&](const QString& key) {
            input.key = key;
            m_strPressedKey = key;
            result = shop::Settle(frontdesk::MainDb(), MemberDb(), input);
            return result.press;
        });
    switch (answer.step) {
    case PressAnswer::Step::EarlierNotKnown: MessageBox(this, answer.told, kPrompt, MB_OK); return;
    case PressAnswer::Step::SameNotTaken:
        // Another sale of the same goods stands on its own bill; this sale
        // is none of it: nothing is settled, and the next 结账 settles it.
        MessageBox(this, answer.told, kPrompt, MB_OK);
        return;
    case PressAnswer::Step::EarlierStands:
        // The goods are already settled by the earlier press, so the dialog closes as accepted
        // without settling anything more.
        m_saleEnd = SaleEnd::EarlierSettled;
        MessageBox(this, answer.told, kPrompt, MB_OK);
        accept();
        return;
    case PressAnswer::Step::ChangedNotTaken:
        // The sale as it is now goes on a bill of its own, from the sale dialog.
        m_saleEnd = SaleEnd::EarlierSettled;
        MessageBox(this, answer.told, kPrompt, MB_OK);
        reject();
        return;
    case PressAnswer::Step::Pressed: break;
    }
    // Told of an earlier press found not kept, or standing from a sale dialog closed since.
    if (!answer.told.isEmpty())
        MessageBox(this, answer.told, kPrompt, MB_OK);
    // Set before the outcomes are told apart, because a refusal leaves the dialog open and the
    // guest may close it next: NotKnown makes the sale dialog remember the entries pressed. The
    // settled outcomes below overwrite it.
    m_saleEnd = answer.fate == PressFate::Unknown ? SaleEnd::NotKnown : SaleEnd::None;
    QString text;
    switch (result.outcome) {
    case ShopOutcome::Settled:
        m_saleEnd = SaleEnd::Settled;
        // A member left with a posting whose undo is not covered.
        if (!result.message.isEmpty())
            MessageBox(this, result.message, kPrompt, MB_OK);
        accept();
        return;
    case ShopOutcome::Unbalanced: text = QStringLiteral("账单不平衡，不能结账"); break;
    case ShopOutcome::InsufficientBalance: text = QStringLiteral("储值金额不足"); break;
    case ShopOutcome::MemberMissing: text = QStringLiteral("没有该会员的信息"); break;
    case ShopOutcome::InvalidAmount:
    case ShopOutcome::StoredWithoutMember: text = QStringLiteral("金额不正确，不能结账"); break;
    case ShopOutcome::AlreadySettled:
        // Settled by an earlier press of the key whose answer was lost: what stands, and the sale is done.
        if (!result.message.isEmpty()) {
            m_saleEnd = SaleEnd::Settled;
            MessageBox(this, result.message, kPrompt, MB_OK);
            accept();
            return;
        }
        // With no message there is no earlier press of this sale to report, so it is treated as a
        // refusal and the dialog stays open.
        text = QStringLiteral("该账单已经结账，不能再结");
        break;
    case ShopOutcome::Failed: text = result.message; break;
    }
    // A refusal after the member had paid whose give-up failed holds the payment too.
    m_bMemberSidePending = m_bMemberSidePending || result.memberSidePending;
    // The text speaks of this press alone, while m_bMemberSidePending, once set, stays set for
    // done(). The dialog remains open, so the amounts can be corrected and pressed again.
    MessageBox(this, lobbix::TellPending(text, result.memberSidePending, QStringLiteral("结账")), kPrompt, MB_OK);
}

void CDlgCsLbjz::done(int result)
{
    // accept(), reject() and closing the window all pass through done(), so this one check covers
    // every way out. An accepted end needs no recovery; otherwise the latest pressed key is
    // recovered if a member-side posting was reported pending.
    if (result != IDOK && m_bMemberSidePending && MemberDb() && !m_strPressedKey.isEmpty()) {
        try {
            TwoDatabasePosting(frontdesk::MainDb(), *MemberDb()).Recover(m_strPressedKey);
        } catch (const CAdoError& error) {
            // A failed recovery is told but does not hold the dialog open, as QDialog::done below
            // runs either way.
            MessageBox(this, error.Description(), kPrompt, MB_OK);
        }
    }
    QDialog::done(result);
}
