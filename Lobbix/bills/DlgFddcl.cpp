/*
 * Corrects the lines and payment split of a closed bill and prints it as a receipt. A read off the
 * window's thread fills m_bill; ShowBill spreads it over the tree, the list and the fields, and
 * from then on a list row and an entry of m_bill.lines share one index. Settling and printing
 * first pull the fields into members through UpdateData, while a line edit takes its amounts from
 * CDlgFddxgsj. Both writes pass through Answered before their own result is looked at, and
 * m_pressedSplit or m_pressedLine holds a write of unknown outcome for the next press.
 */
#include "DlgFddcl.h"

#include <bills/BillReceipts.h>
#include <bills/BillsDesk.h>
#include <bills/DlgFddxgsj.h>

#include <common/AppContext.h>
#include <common/ColumnSizes.h>
#include <common/LobbixApp.h>
#include <devices/LPTCtrlEx.h>

#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/DateTime.h>
#include <platform/DialogControls.h>
#include <platform/EditInput.h>
#include <platform/Gbk.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/Money.h>
#include <platform/OpeningReadControls.h>
#include <platform/Reporting.h>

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

CDlgFddcl::CDlgFddcl(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("290"));
    setWindowTitle(QStringLiteral("反打单"));
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("1099"));
    m_tree->setHeaderLabel(QStringLiteral("编号区"));
    m_tree->setMaximumWidth(160);
    // The column order is fixed by ShowBill, which fills all nine by position, and by ShowLine,
    // which rewrites columns 1 and 2.
    m_list = platform::NumberedList(
        this, 1189,
        {{QStringLiteral("项目"), 120}, {QStringLiteral("价格"), 60}, {QStringLiteral("数目"), 60},
         {QStringLiteral("折扣"), 60}, {QStringLiteral("永不折扣"), 60}, {QStringLiteral("类型"), 60},
         {QStringLiteral("时间"), 140}, {QStringLiteral("牌号"), 120}, {QStringLiteral("账号"), 120}});
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnDblclkList(); });

    auto* fields = new QGridLayout;
    // A field takes two grid columns, label then edit: column 1 puts its label in grid column 2
    // and its edit in 3.
    auto add = [&](int id, const QString& label, int row, int column) {
        QLineEdit* edit = platform::NumberedEdit(this, id);
        fields->addWidget(new QLabel(label, this), row, column * 2);
        fields->addWidget(edit, row, column * 2 + 1);
        return edit;
    };
    m_editFkje = add(1178, QStringLiteral("付款金额"), 0, 0);
    m_editXszr = add(1145, QStringLiteral("销售折让"), 0, 1);
    m_editXj = add(1140, QStringLiteral("现金支付"), 1, 0);
    m_editDjq = add(1141, QStringLiteral("代金券支付"), 1, 1);
    m_editHyk = add(1143, QStringLiteral("储值卡支付"), 2, 0);
    m_editYhk = add(1142, QStringLiteral("信用卡支付"), 2, 1);
    m_editBz = add(1076, QStringLiteral("备注"), 3, 0);
    // The limit counts GBK bytes, not characters: a limit of 10 would take ten ASCII letters or
    // five Chinese characters.
    platform::LimitGbkBytes(m_editBz, columnsize::kBillRemark);

    const platform::ButtonRow buttons = platform::MakeButtonRow(
        this, {{1053, QStringLiteral("结   账(F2)")}, {1093, QStringLiteral("打印账单(F4)")}});
    connect(buttons.Button(1053), &QPushButton::clicked, this, &CDlgFddcl::OnSettle);
    connect(buttons.Button(1093), &QPushButton::clicked, this, &CDlgFddcl::OnPrint);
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
    layout->addLayout(fields);
    layout->addLayout(buttons.layout);
    resize(960, 600);
}

void CDlgFddcl::showEvent(QShowEvent* event)
{
    OnInitDialog();
    QDialog::showEvent(event);
}

// The flag is set before the read starts, so a second show, or a show after a direct call, does
// not read the bill again and overwrite the fields. Focus goes to the paid amount, where LoadBill
// looks for it when the bill arrives.
void CDlgFddcl::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    LoadBill();
    m_editFkje->setFocus();
}

void CDlgFddcl::LoadBill()
{
    // What acts on the bill waits for it.
    EnableBillButtons(false);
    // The split typed meanwhile stays.
    const std::shared_ptr<platform::InputDuringRead> typed = platform::KeepInputDuringRead(this);
    // The loader works on its own copy of the bill number, because it runs off the window's thread
    // while m_strKdh belongs to the dialog.
    varnik::ReadOnOpening<bills::ClosedBill>(
        m_list, &g_mainGlobal,
        [billNo = m_strKdh](CADODatabase& db) {
            // A header that cannot be read is told once shown, by the window.
            const platform::ReportCollector toldWhenShown;
            return bills::LoadClosedBill(db, billNo, bills::GiftLines::AllOther);
        },
        [this, typed](bills::ClosedBill bill) {
            typed->Show([&] { ShowBill(std::move(bill)); });
            // The bill shows after the dialog did: the keys typed replace the payment
            // shown, unless the clerk typed it meanwhile or went on to another field.
            if (focusWidget() == m_editFkje && !m_editFkje->isModified())
                platform::FocusForTyping(m_editFkje);
        },
        [this](const QString& failure) {
            // Never a bill gone: the settle tells why it was not read.
            m_bill = bills::ClosedBill();
            m_bill.readFailure = failure;
            platform::ShowListReadFailure(m_list, failure);
            // Only 结账 comes back on, so that a click or F2 can tell the reason; printing stays
            // off, as there are no lines to print.
            Button(1053)->setEnabled(true);
        });
}

// The enabled state governs F2 and F4 too: OnSettle and OnPrint test their button first, since a
// key press does not pass through the button.
void CDlgFddcl::EnableBillButtons(bool enable)
{
    for (int id : {1053, 1093})
        Button(id)->setEnabled(enable);
}

QPushButton* CDlgFddcl::Button(int id) const
{
    return findChild<QPushButton*>(QString::number(id));
}

// Takes over the bill and redraws everything from it. A bill that carries a read failure is
// reported but still shown as far as it came, and its buttons are enabled, so that OnSettle can
// say why it cannot go on.
void CDlgFddcl::ShowBill(bills::ClosedBill bill)
{
    m_bill = std::move(bill);
    if (!m_bill.readFailure.isEmpty())
        platform::ReportError(m_bill.readFailure);
    m_tree->clear();
    auto* root = new QTreeWidgetItem(m_tree, {QStringLiteral("所有编号")});
    for (const QString& number : m_bill.numbers)
        new QTreeWidgetItem(root, {number});
    root->setExpanded(true);
    m_list->clear();
    // Rows are added in the order of m_bill.lines. OnDblclkList and ShowLine use the row number as
    // an index into it, so sorting the list on its own would edit the wrong line.
    for (size_t row = 0; row < m_bill.lines.size(); ++row) {
        const bills::ClosedBillLine& line = m_bill.lines[row];
        const CBillItem& item = *line.item;
        new QTreeWidgetItem(m_list, {item.m_strName, money::Format(item.m_fPrice), money::Format(item.m_fQuantity),
                                     money::Format(item.m_fDiscount),
                                     item.m_nNoDiscount != 0 ? QStringLiteral("是") : QStringLiteral("否"),
                                     item.m_nKind == BillItemGift ? QStringLiteral("赠送") : QStringLiteral("消费"),
                                     line.time, item.m_strNumber, line.operatorName});
    }
    // Without a found bill the members keep what they had, initially zero, and the fields show
    // that.
    if (m_bill.found) {
        const bills::PaymentSplit& split = m_bill.split;
        m_fFkje = split.paid;
        m_fXszr = split.allowance;
        m_strBz = split.remark;
        m_fXj = split.cash;
        m_fDjq = split.voucher;
        m_fHyk = split.storedValue;
        m_fYhk = split.bankCard;
        m_strKdsj = m_bill.openTime;
    }
    UpdateData(false);
    EnableBillButtons(true);
}

bool CDlgFddcl::UpdateData(bool save)
{
    struct Field {
        QLineEdit* edit;
        double* member;
    };
    const Field fields[] = {{m_editFkje, &m_fFkje}, {m_editXszr, &m_fXszr}, {m_editXj, &m_fXj},
                            {m_editDjq, &m_fDjq},   {m_editHyk, &m_fHyk},   {m_editYhk, &m_fYhk}};
    if (!save) {
        for (const Field& field : fields)
            field.edit->setText(money::Format(*field.member));
        m_editBz->setText(m_strBz);
        return true;
    }
    // Amounts are gathered aside and copied over only when all six have passed: if the third is
    // refused, the first two members still hold their old values, and the remark is not taken
    // either.
    double values[std::size(fields)] = {};
    for (size_t i = 0; i < std::size(fields); ++i) {
        values[i] = *fields[i].member;
        if (!platform::ReadAmountEdit(fields[i].edit, money::kPaymentField, values[i], kPrompt))
            return false;
    }
    for (size_t i = 0; i < std::size(fields); ++i)
        *fields[i].member = values[i];
    m_strBz = m_editBz->text();
    return true;
}

void CDlgFddcl::OnSettle()
{
    if (!Button(1053)->isEnabled() || !UpdateData(true))
        return;
    bills::ResettleInput input;
    input.billNo = m_strKdh;
    input.loadedState = m_bill.state;
    input.loaded = m_bill.split;
    // The typed split starts as a copy of the loaded one, so any part of it without a field here
    // goes back unchanged.
    input.typed = m_bill.split;
    input.typed.paid = m_fFkje;
    input.typed.allowance = m_fXszr;
    input.typed.cash = m_fXj;
    input.typed.voucher = m_fDjq;
    input.typed.storedValue = m_fHyk;
    input.typed.bankCard = m_fYhk;
    input.typed.remark = m_strBz;
    input.account = g_mainGlobal.m_nzhindex;
    if (!m_bill.found) {
        MessageBox(this, m_bill.readFailure.isEmpty() ? QStringLiteral("该账单已经不存在") : m_bill.readFailure, kPrompt,
                   MB_OK);
        return;
    }
    if (!ReadStepTime(this, input.now, bills::ServerTime))
        return;
    bills::ResettleResult result;
    CADODatabase& main = *g_mainGlobal.GetConnection();
    // The press series decides whether the lambda runs and supplies its key. Only the lambda fills
    // result, so result has a meaning only after Answered returned true.
    const PressAnswer answer = m_presses.Press(
        &main, nullptr, bills::ResettleContent(input), bills::ResettleThatStands(input.billNo), [&](const QString& key) {
            input.key = key;
            result = bills::Resettle(main, input);
            return result.press;
        });
    if (!Answered(answer)) {
        // This very split stands: the re-settle is done.
        if (answer.step == PressAnswer::Step::EarlierStands)
            done(IDOK);
        return;
    }
    // A press that went out supersedes whatever was held before, of either kind, so at most one
    // write is held at a time.
    m_pressedLine.reset();
    m_pressedSplit.reset();
    // The outcome is still told below; the write is kept as well so that Answered can take it over
    // if the next press finds it standing.
    if (answer.fate == PressFate::Unknown)
        m_pressedSplit = input;
    switch (result.outcome) {
    case bills::ResettleOutcome::Saved:
        if (!result.message.isEmpty())
            MessageBox(this, result.message, kPrompt, MB_OK);
        done(IDOK);
        return;
    case bills::ResettleOutcome::Unbalanced: MessageBox(this, QStringLiteral("账务不平衡"), kPrompt, MB_OK); return;
    case bills::ResettleOutcome::InvalidAmount:
        MessageBox(this, QStringLiteral("金额不正确"), kPrompt, MB_OK);
        return;
    case bills::ResettleOutcome::BillMissing:
        MessageBox(this, QStringLiteral("该账单已经不存在"), kPrompt, MB_OK);
        return;
    case bills::ResettleOutcome::ChangedElsewhere:
        MessageBox(this, QStringLiteral("该账单已被其他操作员修改，请重新打开"), kPrompt, MB_OK);
        return;
    case bills::ResettleOutcome::Failed: MessageBox(this, result.message, QStringLiteral("错误"), MB_OK); return;
    }
}

// Prints what the fields show now, typed amounts not yet stored included, provided they balance.
void CDlgFddcl::OnPrint()
{
    if (!Button(1093)->isEnabled() || !UpdateData(true))
        return;
    bills::ReprintData data;
    data.printType = bills::PrintSetting(QStringLiteral("printType"), 1);
    data.billNo = m_strKdh;
    data.numberList = m_bill.numberList;
    // These are plain pointers into m_bill, so the bill must not be replaced before ReprintLines
    // has used them.
    for (const bills::ClosedBillLine& line : m_bill.lines)
        data.lines.push_back(line.item.get());
    data.paid = m_fFkje;
    data.allowance = m_fXszr;
    data.cash = m_fXj;
    data.voucher = m_fDjq;
    data.storedValue = m_fHyk;
    data.bankCard = m_fYhk;
    data.remark = m_strBz;
    bills::PaymentSplit split;
    split.paid = m_fFkje;
    split.allowance = m_fXszr;
    split.cash = m_fXj;
    split.voucher = m_fDjq;
    split.storedValue = m_fHyk;
    split.bankCard = m_fYhk;
    if (!bills::Balances(split, false)) {
        MessageBox(this, QStringLiteral("账单不平衡，不能打印"), kPrompt, MB_OK);
        return;
    }
    const std::optional<QString> cashier = PrintOperatorName(this);
    if (!cashier)
        return;
    data.cashier = *cashier;
    data.openTime = m_strKdsj;
    QDateTime printTime;
    if (!ReadPrintTime(this, printTime, bills::ServerTime))
        return;
    data.printTime = platform::FormatDateTime(printTime);
    CLPTCtrlEx printer(ReceiptPrinterSettingsOf(bills::Desk()));
    printer.m_nMode = bills::ReceiptPrinterMode(data.printType);
    if (printer.PrintReceipt(bills::ReprintLines(data)) != 1)
        MessageBox(this, QStringLiteral("凭证没有打印出来，请检查打印机"), kPrompt, MB_OK);
}

// Works on the list's current item, so a direct call behaves like a double click; with no item, or
// a row beyond the lines, nothing happens.
void CDlgFddcl::OnDblclkList()
{
    QTreeWidgetItem* current = m_list->currentItem();
    const int row = current ? m_list->indexOfTopLevelItem(current) : -1;
    if (row < 0 || size_t(row) >= m_bill.lines.size())
        return;
    // This reference is used again after the edit dialog and the write, so m_bill must not be
    // reloaded in between.
    CBillItem& item = *m_bill.lines[size_t(row)].item;
    CDlgFddxgsj edit(nullptr);
    edit.m_strName = item.m_strName;
    edit.m_fPrice = item.m_fPrice;
    edit.m_fQty = item.m_fQuantity;
    if (RunModal(edit) != IDOK)
        return;
    bills::LineEditInput input;
    input.billNo = m_strKdh;
    input.lineId = item.m_nId;
    input.name = item.m_strName;
    input.oldPrice = item.m_fPrice;
    input.oldQuantity = item.m_fQuantity;
    input.price = edit.m_fPrice;
    input.quantity = edit.m_fQty;
    input.account = g_mainGlobal.m_nzhindex;
    if (!ReadStepTime(this, input.now, bills::ServerTime))
        return;
    bills::ResettleResult result;
    CADODatabase& main = *g_mainGlobal.GetConnection();
    const PressAnswer answer = m_linePresses.Press(
        &main, nullptr, bills::LineEditContent(input), bills::LineEditThatStands(input), [&](const QString& key) {
            input.key = key;
            result = bills::EditLine(main, input);
            return result.press;
        });
    if (!Answered(answer))
        return;
    m_pressedLine.reset();
    m_pressedSplit.reset();
    if (answer.fate == PressFate::Unknown)
        m_pressedLine = input;
    switch (result.outcome) {
    case bills::ResettleOutcome::Saved:
        if (!result.message.isEmpty())
            MessageBox(this, result.message, kPrompt, MB_OK);
        // The rounded amounts become the line's loaded ones: the next edit starts from them and
        // sends them as the old price and quantity.
        item.m_fPrice = money::RoundCents(edit.m_fPrice);
        item.m_fQuantity = money::RoundCents(edit.m_fQty);
        ShowLine(row);
        return;
    case bills::ResettleOutcome::BillMissing:
        MessageBox(this, QStringLiteral("该消费记录已经不存在"), kPrompt, MB_OK);
        return;
    case bills::ResettleOutcome::ChangedElsewhere:
        MessageBox(this, QStringLiteral("该消费记录已被其他操作员修改，请重新打开"), kPrompt, MB_OK);
        return;
    case bills::ResettleOutcome::InvalidAmount:
    case bills::ResettleOutcome::Unbalanced:
        MessageBox(this, QStringLiteral("金额不正确"), kPrompt, MB_OK);
        return;
    case bills::ResettleOutcome::Failed: MessageBox(this, result.message, QStringLiteral("错误"), MB_OK); return;
    }
}

// Tells the answer, then brings m_bill in line with it. The order counts: a held write found
// standing has to be copied into m_bill before it is dropped.
bool CDlgFddcl::Answered(const PressAnswer& answer)
{
    using Step = PressAnswer::Step;
    if (!answer.told.isEmpty())
        MessageBox(this, answer.told, kPrompt, MB_OK);
    // In both cases the held write is taken as stored. If a split with 80 in cash was held and the
    // clerk has since typed 90, the loaded split gets the 80 while the field keeps the 90, so the
    // next press sends 80 as loaded and 90 as typed.
    if (answer.step == Step::EarlierStands || answer.step == Step::ChangedNotTaken) {
        if (m_pressedSplit) {
            m_bill.split = m_pressedSplit->typed;
            m_bill.split.remark = platform::CutGbk(m_bill.split.remark, columnsize::kBillRemark);
        }
        if (m_pressedLine)
            for (size_t row = 0; row < m_bill.lines.size(); ++row) {
                CBillItem& item = *m_bill.lines[row].item;
                if (item.m_nId != m_pressedLine->lineId)
                    continue;
                item.m_fPrice = money::RoundCents(m_pressedLine->price);
                item.m_fQuantity = money::RoundCents(m_pressedLine->quantity);
                ShowLine(int(row));
            }
    }
    // Its fate known (or, standing from a dialog closed since, none of this
    // dialog's): nothing is held for it any more. Another dialog's press of
    // the same content leaves this dialog's own as it was.
    if (answer.step != Step::EarlierNotKnown && answer.step != Step::SameNotTaken) {
        m_pressedSplit.reset();
        m_pressedLine.reset();
    }
    // Only a press that went out lets the callers read their result; after any other step they
    // return, OnSettle closing the dialog first on EarlierStands.
    return answer.step == Step::Pressed;
}

// The row has to exist both in the list and in m_bill.lines. Only the two amounts an edit can
// change are redrawn.
void CDlgFddcl::ShowLine(int row)
{
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    const CBillItem& line = *m_bill.lines[size_t(row)].item;
    item->setText(1, money::Format(line.m_fPrice));
    item->setText(2, money::Format(line.m_fQuantity));
}

void CDlgFddcl::OnOK()
{
}

// Enter stops here, at an empty OnOK: passed on to QDialog it would click the default button.
// Other keys, Escape among them, keep QDialog's handling.
void CDlgFddcl::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: OnOK(); return;
    case Qt::Key_F2: OnSettle(); return;
    case Qt::Key_F4: OnPrint(); return;
    default: QDialog::keyPressEvent(event);
    }
}
