/*
 * Shows one closed guest room bill, lets its payment split be changed and posted again, and prints
 * all or the ticked lines. The first show starts the read, whose result ShowBill keeps in m_bill
 * and spreads over the list and fields. Settling sends both the loaded split and the typed one
 * through the press series, while printing copies the lines into m_printData, from which the pages
 * are drawn. The caller must set m_strKdh before the dialog is shown, and gets IDOK only when a
 * changed split stands.
 */
#include "DlgFddKf.h"

#include <bills/BillsDesk.h>

#include <common/AppContext.h>
#include <common/ColumnSizes.h>
#include <common/LobbixApp.h>

#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/DateTime.h>
#include <platform/DialogControls.h>
#include <platform/EditInput.h>
#include <platform/Gbk.h>
#include <platform/MessageBox.h>
#include <platform/Money.h>
#include <platform/OpeningReadControls.h>
#include <platform/PrintFrame.h>
#include <platform/Reporting.h>

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString kPrompt = QStringLiteral("提示");
} // namespace

CDlgFddKf::CDlgFddKf(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("289"));
    setWindowTitle(QStringLiteral("客房反打单"));
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("1099"));
    m_tree->setHeaderLabel(QStringLiteral("房号区"));
    m_tree->setMaximumWidth(160);
    m_list = platform::NumberedList(this, 1189,
                                    {{QStringLiteral("项目"), 120}, {QStringLiteral("价格"), 60},
                                     {QStringLiteral("数目"), 60}, {QStringLiteral("类型"), 60},
                                     {QStringLiteral("时间"), 140}, {QStringLiteral("房号"), 70},
                                     {QStringLiteral("账号"), 80}});

    auto* kindBox = new QGroupBox(QStringLiteral("来宾类型"), this);
    kindBox->setObjectName(QStringLiteral("1247"));
    auto* kindLayout = new QHBoxLayout(kindBox);
    m_kinds = new QButtonGroup(this);
    const QString kindNames[] = {QStringLiteral("散客"), QStringLiteral("团队"), QStringLiteral("协议"),
                                 QStringLiteral("常住"), QStringLiteral("签单"), QStringLiteral("自用")};
    // The button id is the stored guest kind, 0 for 散客 up to 5 for 自用, and UpdateData converts
    // through it both ways. Reordering the names would change what stored bills mean.
    for (int kind = 0; kind < 6; ++kind) {
        auto* radio = new QRadioButton(kindNames[kind], kindBox);
        m_kinds->addButton(radio, kind);
        kindLayout->addWidget(radio);
    }

    auto* fields = new QGridLayout;
    // Each field takes two grid columns, label then edit: column 1 puts the label in grid column 2
    // and the edit in 3.
    auto add = [&](int id, const QString& label, int row, int column) {
        QLineEdit* edit = platform::NumberedEdit(this, id);
        fields->addWidget(new QLabel(label, this), row, column * 2);
        fields->addWidget(edit, row, column * 2 + 1);
        return edit;
    };
    m_editFkje = add(1178, QStringLiteral("付款金额"), 0, 0);
    m_editXszr = add(1145, QStringLiteral("销售折让"), 0, 1);
    m_editXj = add(1263, QStringLiteral("现金"), 1, 0);
    m_editYhk = add(1124, QStringLiteral("POS"), 1, 1);
    m_editYsq = add(1146, QStringLiteral("预授权"), 2, 0);
    m_editBz = add(1076, QStringLiteral("备注"), 2, 1);
    platform::LimitGbkBytes(m_editBz, columnsize::kBillRemark);

    const platform::ButtonRow buttons = platform::MakeButtonRow(
        this, {{1229, QStringLiteral("全选")}, {1230, QStringLiteral("全不选")}, {1057, QStringLiteral("选择打印(F5)")},
               {1055, QStringLiteral("打印账单(F4)")}, {1053, QStringLiteral("结   账(F2)")}});
    connect(buttons.Button(1229), &QPushButton::clicked, this, &CDlgFddKf::OnSelectAll);
    connect(buttons.Button(1230), &QPushButton::clicked, this, &CDlgFddKf::OnSelectNone);
    connect(buttons.Button(1057), &QPushButton::clicked, this, &CDlgFddKf::OnPrintSelected);
    connect(buttons.Button(1055), &QPushButton::clicked, this, &CDlgFddKf::OnPrintBill);
    connect(buttons.Button(1053), &QPushButton::clicked, this, &CDlgFddKf::OnSettle);

    auto* middle = new QHBoxLayout;
    middle->addWidget(m_tree);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("消费清单"), this));
    right->addWidget(m_list, 1);
    middle->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(middle, 1);
    layout->addWidget(kindBox);
    layout->addLayout(fields);
    layout->addLayout(buttons.layout);
    resize(900, 620);
}

// A dialog can get several show events, so the read itself is guarded in OnInitDialog.
void CDlgFddKf::showEvent(QShowEvent* event)
{
    OnInitDialog();
    QDialog::showEvent(event);
}

void CDlgFddKf::OnInitDialog()
{
    if (m_initialised)
        return;
    // Set before the read starts, so another show cannot load the bill again over what has been
    // typed.
    m_initialised = true;
    LoadBill();
}

void CDlgFddKf::LoadBill()
{
    // What acts on the bill waits for it.
    EnableBillButtons(false);
    // The split typed meanwhile stays.
    const std::shared_ptr<platform::InputDuringRead> typed = platform::KeepInputDuringRead(this);
    // The bill number is copied into the read, which therefore needs nothing from the dialog.
    // Exactly one of the two handlers below decides which buttons come back on.
    varnik::ReadOnOpening<bills::ClosedBill>(
        m_list, &g_mainGlobal,
        [billNo = m_strKdh](CADODatabase& db) {
            // A header that cannot be read is told once shown, by the window.
            const platform::ReportCollector toldWhenShown;
            return bills::LoadClosedBill(db, billNo, bills::GiftLines::GiftsOnly);
        },
        [this, typed](bills::ClosedBill bill) { typed->Show([&] { ShowBill(std::move(bill)); }); },
        [this](const QString& failure) {
            // Never a bill gone: the settle tells why it was not read.
            m_bill = bills::ClosedBill();
            m_bill.readFailure = failure;
            platform::ShowListReadFailure(m_list, failure);
            // Only the settle button returns, as the way to see the reason again. The print
            // buttons stay off because there are no lines to print.
            Button(1053)->setEnabled(true);
        });
}

// Covers the five buttons that act on the bill. The function keys bypass a disabled button, so
// OnSettle and Print test the enabled state themselves.
void CDlgFddKf::EnableBillButtons(bool enable)
{
    for (int id : {1229, 1230, 1057, 1055, 1053})
        Button(id)->setEnabled(enable);
}

// Finds a button by its object name, the decimal id. Callers use the result unchecked, so the id
// must be one the constructor made.
QPushButton* CDlgFddKf::Button(int id) const
{
    return findChild<QPushButton*>(QString::number(id));
}

void CDlgFddKf::ShowBill(bills::ClosedBill bill)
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
    // Rows are added in the order of m_bill.lines, and Print relies on it: list row n is line n.
    // Sorting or filtering the list would make ticks select the wrong lines.
    for (const bills::ClosedBillLine& line : m_bill.lines) {
        const CBillItem& item = *line.item;
        auto* row = new QTreeWidgetItem(
            m_list, {item.m_strName, money::Format(item.m_fPrice), money::Format(item.m_fQuantity),
                     item.m_nKind == BillItemGift ? QStringLiteral("赠送") : QStringLiteral("消费"), line.time,
                     item.m_strNumber, line.operatorName});
        row->setCheckState(0, Qt::Unchecked);
    }
    // When no bill was found the members keep their former values. The buttons still come on, and
    // settling then tells why there is nothing to post.
    if (m_bill.found) {
        m_nGuestKind = m_bill.split.guestKind;
        m_fFkje = m_bill.split.paid;
        m_fXszr = m_bill.split.allowance;
        m_fXj = m_bill.split.cash;
        m_fYhk = m_bill.split.bankCard;
        m_fYsq = m_bill.split.preAuth;
        m_strBz = m_bill.split.remark;
    }
    UpdateData(false);
    EnableBillButtons(true);
}

// Moves the fields to the members (true) or the members to the fields (false). Saving returns
// false when an amount is refused, and then no member has changed.
bool CDlgFddKf::UpdateData(bool save)
{
    struct Field {
        QLineEdit* edit;
        double* member;
    };
    const Field fields[] = {{m_editFkje, &m_fFkje}, {m_editXszr, &m_fXszr}, {m_editXj, &m_fXj},
                            {m_editYhk, &m_fYhk},   {m_editYsq, &m_fYsq}};
    if (!save) {
        for (const Field& field : fields)
            field.edit->setText(money::Format(*field.member));
        m_editBz->setText(m_strBz);
        if (QAbstractButton* radio = m_kinds->button(m_nGuestKind)) {
            radio->setChecked(true);
        } else {
            // A stored kind outside the six shows none chosen.
            m_kinds->setExclusive(false);
            for (QAbstractButton* button : m_kinds->buttons())
                button->setChecked(false);
            m_kinds->setExclusive(true);
        }
        return true;
    }
    // All five amounts are parsed into a local array first and copied only once each has passed.
    // If the third is refused, the first two are not left half applied.
    double values[std::size(fields)] = {};
    for (size_t i = 0; i < std::size(fields); ++i) {
        values[i] = *fields[i].member;
        if (!platform::ReadAmountEdit(fields[i].edit, money::kPaymentField, values[i], kPrompt))
            return false;
    }
    for (size_t i = 0; i < std::size(fields); ++i)
        *fields[i].member = values[i];
    m_strBz = m_editBz->text();
    // Gives -1 when no radio is checked, which OnSettle tests before using the kind.
    m_nGuestKind = m_kinds->checkedId();
    return true;
}

// Posts the typed split. Unless it ends with IDOK the dialog stays open with the input kept, so
// the user can correct it or press again.
void CDlgFddKf::OnSettle()
{
    if (!Button(1053)->isEnabled() || !UpdateData(true))
        return;
    // Reached with no bill after a failed read too, so the read failure takes precedence over
    // saying that the bill is gone.
    if (!m_bill.found) {
        MessageBox(this, m_bill.readFailure.isEmpty() ? QStringLiteral("该账单已经不存在") : m_bill.readFailure, kPrompt,
                   MB_OK);
        return;
    }
    bills::ResettleInput input;
    input.billNo = m_strKdh;
    input.loadedState = m_bill.state;
    input.loaded = m_bill.split;
    // Starts as a copy of the loaded split, so whatever is not overwritten below goes back
    // unchanged.
    input.typed = m_bill.split;
    // No kind chosen keeps the stored one.
    if (m_nGuestKind >= 0)
        input.typed.guestKind = m_nGuestKind;
    input.typed.paid = m_fFkje;
    input.typed.allowance = m_fXszr;
    input.typed.cash = m_fXj;
    input.typed.bankCard = m_fYhk;
    input.typed.preAuth = m_fYsq;
    input.typed.remark = m_strBz;
    input.roomBill = true;
    input.account = g_mainGlobal.m_nzhindex;
    // Without a time nothing is posted.
    if (!ReadStepTime(this, input.now, bills::ServerTime))
        return;
    bills::ResettleResult result;
    CADODatabase& main = *g_mainGlobal.GetConnection();
    // The lambda runs only when the series decides to post. Otherwise result keeps its defaults,
    // which is why answer.step is judged before result.outcome.
    const PressAnswer answer = m_presses.Press(
        &main, nullptr, bills::ResettleContent(input), bills::ResettleThatStands(input.billNo), [&](const QString& key) {
            input.key = key;
            result = bills::Resettle(main, input);
            return result.press;
        });
    if (!answer.told.isEmpty())
        MessageBox(this, answer.told, kPrompt, MB_OK);
    switch (answer.step) {
    // Nothing was taken: the dialog stays as it is.
    case PressAnswer::Step::EarlierNotKnown:
    case PressAnswer::Step::SameNotTaken: return;
    // An earlier press with the same content turned out to have been saved, so this ends like a
    // save and the caller writes its log entry.
    case PressAnswer::Step::EarlierStands: done(IDOK); return;
    case PressAnswer::Step::ChangedNotTaken:
        // The split that stands is what the next press changes.
        if (m_pressedSplit) {
            m_bill.split = m_pressedSplit->typed;
            m_bill.split.remark = platform::CutGbk(m_bill.split.remark, columnsize::kBillRemark);
        }
        m_pressedSplit.reset();
        return;
    case PressAnswer::Step::Pressed: break;
    }
    // This press replaces any remembered one. Its input is kept only while its fate is unknown,
    // since only then may a later press have to take it as the loaded split.
    m_pressedSplit.reset();
    if (answer.fate == PressFate::Unknown)
        m_pressedSplit = input;
    // Only Saved closes the dialog. The other outcomes tell the reason and leave the fields as
    // typed.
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

void CDlgFddKf::OnPrintBill()
{
    Print(false);
}

void CDlgFddKf::OnPrintSelected()
{
    Print(true);
}

// Collects the lines, total, operator and time into a local record, and replaces m_printData only
// when everything is there. A print given up halfway leaves the previous data untouched.
void CDlgFddKf::Print(bool onlyTicked)
{
    // Button 1055 stands for both print buttons, as they are switched together. UpdateData brings
    // in the remark as typed, so an amount that is refused also stops printing.
    if (!Button(1055)->isEnabled() || !UpdateData(true))
        return;
    RoomCheckoutPrintData data;
    data.kind = RoomPrintResettle;
    data.printType = bills::PrintSetting(QStringLiteral("printType"), 0);
    const CLobbixApp* app = bills::Desk();
    data.venueName = app ? app->m_strVenueName : QString();
    data.billNo = m_strKdh;
    data.remark = m_strBz;
    // The total is summed in whole cents from the rounded line amounts, so it equals the sum of
    // the printed column. A price of 12.50 times 3 gives 37.50 and adds 3750.
    qint64 total = 0;
    for (size_t row = 0; row < m_bill.lines.size(); ++row) {
        if (onlyTicked && m_list->topLevelItem(int(row))->checkState(0) != Qt::Checked)
            continue;
        const CBillItem& item = *m_bill.lines[row].item;
        const double amount = money::RoundCents(item.m_fPrice * item.m_fQuantity);
        total += money::ToCents(amount);
        // The first column counts the rows taken so far, starting at 0, not the list position:
        // ticking list rows 2 and 5 gives 0 and 1.
        data.rows.push_back({QString::number(data.rows.size()), item.m_strName, money::Format(item.m_fPrice),
                             money::Format(item.m_fQuantity), money::Format(amount), item.m_strNumber,
                             m_bill.lines[row].time});
    }
    // Only a selection can be refused as empty; the whole bill is printed even without lines.
    if (onlyTicked && data.rows.empty()) {
        MessageBox(this, QStringLiteral("请选择需要打印的项目"), kPrompt, MB_OK);
        return;
    }
    data.selectedTotal = money::FromCents(total);
    const std::optional<QString> operatorName = PrintOperatorName(this);
    if (!operatorName)
        return;
    data.operatorName = *operatorName;
    data.footer = app ? app->m_strReceiptFooter1 : QString();
    QDateTime printTime;
    if (!ReadPrintTime(this, printTime, bills::ServerTime))
        return;
    data.printTime = platform::FormatDateTime(printTime);
    m_printData = std::move(data);
    // Counted from the rows just stored, so it has to follow the move into m_printData.
    m_nPrintPages = roomprint::PageCount(int(m_printData.rows.size()), roomprint::QuotaOf(RoomPrintResettle, 0));
    // The preview window closes with this dialog, so it never draws from a
    // dialog that is gone.
    if (bills::PrintSetting(QStringLiteral("preview"), 0) == 1) {
        auto* frame = new CMainPrintFrame(&CDlgFddKf::DrawPageCallback, window(), this, 0, m_nPrintPages,
                                          QStringLiteral("反打单"));
        frame->ShowWindow(SW_SHOW);
        frame->UpdateWindow();
    } else {
        new CMainPrintFrame(&CDlgFddKf::DrawPageCallback, window(), this, 1, m_nPrintPages);
    }
}

// Draws from the stored m_printData, not from the list, so ticks changed after the press do not
// alter the pages. An owner that is not this dialog class draws nothing.
void CDlgFddKf::DrawPageCallback(QPainter* painter, CPrintInfo* info, int, void* owner)
{
    auto* dialog = qobject_cast<CDlgFddKf*>(static_cast<QWidget*>(owner));
    if (dialog && painter && info)
        DrawRoomCheckoutPage(*painter, *info, dialog->m_printData);
}

// The ticks matter only to 选择打印; the full print and the settle ignore them.
void CDlgFddKf::OnSelectAll()
{
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        m_list->topLevelItem(row)->setCheckState(0, Qt::Checked);
}

void CDlgFddKf::OnSelectNone()
{
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        m_list->topLevelItem(row)->setCheckState(0, Qt::Unchecked);
}

void CDlgFddKf::OnOK()
{
}

// Enter goes to the empty OnOK so that it cannot close the dialog or press a button in the middle
// of typing. F2, F4 and F5 call the same methods as the buttons, and the rest, Esc included, goes
// to QDialog.
void CDlgFddKf::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: OnOK(); return;
    case Qt::Key_F2: OnSettle(); return;
    case Qt::Key_F4: OnPrintBill(); return;
    case Qt::Key_F5: OnPrintSelected(); return;
    default: QDialog::keyPressEvent(event);
    }
}
