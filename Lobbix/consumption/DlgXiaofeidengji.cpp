/*
 * Runs the order window of the front desk: a bill is opened by its number, picked items become
 * unposted lines, and a confirm posts them. EnableEntry switches between waiting for a number and
 * holding a bill, and m_opening marks the time in between, while the bill is read off the window's
 * thread. m_lines and the list's rows run in parallel, so one index serves both, and AppendRow,
 * RemoveRow and ClearLines keep them in step. Confirm, return, transfer and a posted line's change
 * of kind go through press objects; Answered then decides whether the caller may use its result or
 * the bill is shown anew.
 */
#include "DlgXiaofeidengji.h"

#include <consumption/ConsumptionPosting.h>
#include <consumption/DlgLrbh.h>
#include <consumption/DlgSelEmploye.h>
#include <consumption/DlgSrxs.h>
#include <consumption/DlgXfdjlrjg.h>
#include <consumption/DlgXfdjlrthsl.h>
#include <consumption/DlgXftskw.h>
#include <consumption/DlgXfxglx.h>
#include <consumption/FrontDeskContext.h>
#include <consumption/ItemCatalogue.h>
#include <consumption/ItemPickers.h>
#include <consumption/OrderVoucher.h>

#include <common/AppContext.h>
#include <common/Codes.h>
#include <common/ColumnSizes.h>
#include <common/ControlLibrary.h>
#include <common/LobbixApp.h>
#include <common/OpeningLists.h>
#include <devices/LPTCtrlEx.h>

#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Varnik/OpeningRead.h>

#include <platform/DateTime.h>
#include <platform/DialogControls.h>
#include <platform/EditInput.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/Money.h>
#include <platform/OpeningLoadNotice.h>
#include <platform/PlainText.h>

#include <QApplication>
#include <QPushButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

using frontdesk::kPrompt;

constexpr int kRightReturn = 13;       // 退单
constexpr int kRightGift = 65;         // 赠送
constexpr int kRightAfterPrint = 67;   // 打印后输单

// These texts also act as a switch: CheckNumber tests the printed state only when it is handed a
// text that is not empty.
const QString kPrintedEntry = QStringLiteral("该账单已经打印，你的权限不够，不能录入!");
const QString kPrintedTransfer = QStringLiteral("该账单已经打印，你的权限不够，不能转单!");

// Zero reads as bought and every other value as gift.
QString KindText(int kind)
{
    return kind == 0 ? QStringLiteral("购买") : QStringLiteral("赠送");
}

// Can be null, so code that reads a field through it tests it first.
const CLobbixApp* App()
{
    return AfxGetLobbixApp();
}

// What 开单 reads of a number's bill, off the window's thread.
struct OpenedBill {
    // Posted here means no more than that the number has an open bill; FindOpenNumber's outcome
    // replaces it.
    ConsumptionResult found{ConsumptionOutcome::Posted, QString()};
    OpenNumber open;
    // The rights are read together with the bill, so the window's callback can decide on them
    // without another query.
    bool afterPrintRight = false; // 打印后输单
    bool giftRight = false;       // 赠送
    bool returnRight = false;     // 退单
    int persons = 0;
    std::vector<std::unique_ptr<COrderItem>> lines;
    // Each line's time and operator, in the list's order.
    std::vector<std::pair<QString, QString>> stamps;
};

// Reads it through `db` for the account at the desk: the number's open bill
// (a number without one is told by `found`, the rest not read), and, unless
// a printed bill may not take lines from it, its persons and lines. A read
// that fails throws CAdoError.
OpenedBill ReadOpenedBill(CADODatabase& db, const QString& number, int venueKind, int account)
{
    // The early returns below leave persons, lines and stamps empty, so the caller has to look at
    // the outcome and the printed state before it shows anything.
    OpenedBill bill;
    // A read that fails fails the whole, told as the opening's failure.
    bill.found.outcome = consumption::FindOpenNumber(db, number, venueKind, bill.open);
    if (bill.found.outcome != ConsumptionOutcome::Posted)
        return bill;
    // Read before the printed test because the callback repeats that test with the same two
    // values. A print count of 2 without the right returns here with no lines, and the callback
    // then tells why.
    bill.afterPrintRight = AccountHasRightOn(db, account, kRightAfterPrint);
    if (bill.open.printCount > 0 && !bill.afterPrintRight)
        return bill;
    bill.giftRight = AccountHasRightOn(db, account, kRightGift);
    bill.returnRight = AccountHasRightOn(db, account, kRightReturn);
    bill.persons = consumption::PersonsOf(db, bill.open.billNo, number);
    bill.lines = consumption::LoadLines(db, number, bill.open.billNo);
    // Times and operators of loaded lines, which new lines leave empty.
    CADORecordset rs(&db);
    // A stamp finds its line by position alone, the first stamp for the first line, so this order
    // has to agree with the order in which LoadLines returns the lines.
    varnik::OpenOrFail(rs,
                       QStringLiteral("select nxfjlsy, dtjlsj, strdlzh from tbl_jz_bkxfb where strbhname=? and strkdh=? "
                                      "order by nxfjlsy"),
                       {number, bill.open.billNo});
    for (; !rs.IsEOF(); rs.MoveNext())
        bill.stamps.emplace_back(platform::FormatDateTime(rs.FieldODT(QStringLiteral("dtjlsj"))),
                                 rs.FieldString(QStringLiteral("strdlzh")));
    return bill;
}

} // namespace

// Builds and wires the controls only. Whatever depends on the application's settings, and the
// first opening of a bill, waits for OnInitDialog at the first show.
CDlgXiaofeidengji::CDlgXiaofeidengji(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("173"));
    setWindowTitle(QStringLiteral("消费登记"));

    m_tab = new QTabWidget(this);
    m_tab->setObjectName(QStringLiteral("1027"));
    // Every picker's tab shows whole: the tab control is as wide as its captions.
    m_tab->tabBar()->setUsesScrollButtons(false);
    // The pickers are children of the tab control from here on, but become its pages in
    // OnInitDialog, after each has been initialised.
    m_pickerTree = new CFormZjxfLb(m_tab);
    m_pickerPinyin = new CFormZjxfQd(m_tab);
    m_pickerNumber = new CDlgZjxfbh(m_tab);
    // The element type is spelled out because the pickers are of different classes, from which a
    // bare braced list could not deduce one.
    for (CItemPicker* picker : std::initializer_list<CItemPicker*>{m_pickerTree, m_pickerPinyin, m_pickerNumber})
        connect(picker, &CItemPicker::ItemPicked, this, &CDlgXiaofeidengji::OnItemPicked, Qt::DirectConnection);

    m_labelNumber = new QLabel(QStringLiteral("牌号"), this);
    m_labelNumber->setObjectName(QStringLiteral("1287"));
    m_editNumber = platform::NumberedEdit(this, 1030);
    // The limit counts GBK bytes, not characters: a Chinese character takes two, so a limit of 10
    // would hold five of them or ten ASCII letters.
    platform::LimitGbkBytes(m_editNumber, columnsize::kNumberName);
    m_editQuantity = platform::NumberedEdit(this, 1033);
    m_editPersons = platform::NumberedEdit(this, 1224);
    // The number of persons comes from the bill and is shown only, which is why UpdateData(true)
    // does not read it back.
    m_editPersons->setReadOnly(true);
    m_editRemark = platform::NumberedEdit(this, 1076);
    platform::LimitGbkBytes(m_editRemark, columnsize::kJobRemark);
    m_checkAddOrder = platform::NumberedCheck(this, 1214, QStringLiteral("加菜"));
    m_comboKind = platform::NumberedDropList(this, 1049);
    m_comboDept = platform::NumberedDropList(this, 1058);
    m_labelDept = new QLabel(QStringLiteral("部门"), this);
    m_labelDept->setObjectName(QStringLiteral("1255"));

    m_listOrder = new CDragDropListCtrl(this, 1028);
    m_header = new CCoolHeaderCtrl(m_listOrder);
    m_listOrder->UseHeader(m_header);

    m_btnOpen = new CCoolButton(this, 1031, QStringLiteral("开单(F2)"));
    m_notice = new platform::OpeningLoadNotice(this);
    m_btnConfirm = new CCoolButton(this, 1011, QStringLiteral("开单确认(F3)"));
    m_btnAbandon = new CCoolButton(this, 1036, QStringLiteral("开单放弃(F4)"));
    m_btnTaste = new CCoolButton(this, 1037, QStringLiteral("特殊要求(F5)"));
    m_btnRush = new CCoolButton(this, 1019, QStringLiteral("催菜(F6)"));
    m_btnReturn = new CCoolButton(this, 1018, QStringLiteral("退单(F7)"));
    m_btnQuantity = new CCoolButton(this, 1020, QStringLiteral("修改数量(F8)"));
    m_btnTransfer = new CCoolButton(this, 1021, QStringLiteral("转单(F9)"));
    m_btnPrice = new CCoolButton(this, 1022, QStringLiteral("修改价格(F10)"));
    m_btnKind = new CCoolButton(this, 1023, QStringLiteral("修改类型(F11)"));
    m_btnPrint = new CCoolButton(this, 1047, QStringLiteral("打印"));
    connect(m_btnOpen, &QPushButton::clicked, this, &CDlgXiaofeidengji::OnOpenBill);
    connect(m_btnConfirm, &QPushButton::clicked, this, &CDlgXiaofeidengji::OnConfirm);
    connect(m_btnAbandon, &QPushButton::clicked, this, &CDlgXiaofeidengji::OnAbandon);
    connect(m_btnTaste, &QPushButton::clicked, this, &CDlgXiaofeidengji::OnTaste);
    connect(m_btnRush, &QPushButton::clicked, this, &CDlgXiaofeidengji::OnRush);
    connect(m_btnReturn, &QPushButton::clicked, this, &CDlgXiaofeidengji::OnReturn);
    connect(m_btnQuantity, &QPushButton::clicked, this, &CDlgXiaofeidengji::OnChangeQuantity);
    connect(m_btnTransfer, &QPushButton::clicked, this, &CDlgXiaofeidengji::OnTransfer);
    connect(m_btnPrice, &QPushButton::clicked, this, &CDlgXiaofeidengji::OnChangePrice);
    connect(m_btnKind, &QPushButton::clicked, this, &CDlgXiaofeidengji::OnChangeKind);
    connect(m_btnPrint, &QPushButton::clicked, this, &CDlgXiaofeidengji::OnPrintVoucher);

    // Accelerator table: F2 to F10 (F11 has no key).
    auto* keys = new platform::DialogKeys(this, [this] { OnOK(); }, nullptr);
    // The keys call the slots directly and not through the buttons, so a disabled button does not
    // hold its key back. This is why slots such as OnConfirm start by testing their button.
    const std::pair<Qt::Key, void (CDlgXiaofeidengji::*)()> accelerators[] = {
        {Qt::Key_F2, &CDlgXiaofeidengji::OnOpenBill},       {Qt::Key_F3, &CDlgXiaofeidengji::OnConfirm},
        {Qt::Key_F4, &CDlgXiaofeidengji::OnAbandon},        {Qt::Key_F5, &CDlgXiaofeidengji::OnTaste},
        {Qt::Key_F6, &CDlgXiaofeidengji::OnRush},           {Qt::Key_F7, &CDlgXiaofeidengji::OnReturn},
        {Qt::Key_F8, &CDlgXiaofeidengji::OnChangeQuantity}, {Qt::Key_F9, &CDlgXiaofeidengji::OnTransfer},
        {Qt::Key_F10, &CDlgXiaofeidengji::OnChangePrice},
    };
    // The handler is captured by an initialiser because C++17 does not let a lambda capture a
    // structured binding by its name.
    for (const auto& [key, handler] : accelerators)
        keys->AddAccelerator(QKeySequence(key), [this, handler = handler] { (this->*handler)(); });

    // The pickers on the left, the bill and its fields on the right.
    auto* fields = new QGridLayout;
    fields->addWidget(m_labelNumber, 0, 0);
    fields->addWidget(m_editNumber, 0, 1);
    fields->addWidget(m_btnOpen, 0, 2);
    fields->addWidget(new QLabel(QStringLiteral("人数"), this), 0, 3);
    fields->addWidget(m_editPersons, 0, 4);
    fields->addWidget(m_checkAddOrder, 0, 5);
    fields->addWidget(new QLabel(QStringLiteral("数量"), this), 1, 0);
    fields->addWidget(m_editQuantity, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("类型"), this), 1, 2);
    fields->addWidget(m_comboKind, 1, 3);
    fields->addWidget(m_labelDept, 1, 4);
    fields->addWidget(m_comboDept, 1, 5);
    fields->addWidget(new QLabel(QStringLiteral("备注"), this), 2, 0);
    fields->addWidget(m_editRemark, 2, 1, 1, 5);
    fields->addWidget(m_notice, 3, 0, 1, 6);

    auto* buttonsTop = new QHBoxLayout;
    for (QPushButton* button : {m_btnConfirm, m_btnAbandon, m_btnTaste, m_btnRush, m_btnReturn, m_btnPrint})
        buttonsTop->addWidget(button);
    auto* buttonsBottom = new QHBoxLayout;
    for (QPushButton* button : {m_btnQuantity, m_btnTransfer, m_btnPrice, m_btnKind})
        buttonsBottom->addWidget(button);
    buttonsBottom->addStretch();

    auto* right = new QVBoxLayout;
    right->addLayout(fields);
    // The stretch gives the list the spare height, and the one on the right-hand layout below
    // gives that side the spare width.
    right->addWidget(m_listOrder, 1);
    right->addLayout(buttonsTop);
    right->addLayout(buttonsBottom);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_tab);
    layout->addLayout(right, 1);
    resize(1000, 520);
    UpdateData(false);
}

CDlgXiaofeidengji::~CDlgXiaofeidengji()
{
    // The list control still exists here: Qt deletes child widgets in the base destructor, which
    // runs after this body.
    ClearLines();
}

// The two directions are not symmetrical: saving takes the number, the add-order mark and the
// remark, while showing also writes quantity and persons. The quantity is read in OnItemPicked,
// where a bad entry can be refused.
void CDlgXiaofeidengji::UpdateData(bool save)
{
    if (save) {
        m_strNumber = m_editNumber->text();
        m_bAddOrder = m_checkAddOrder->isChecked() ? 1 : 0;
        m_strRemark = m_editRemark->text();
        return;
    }
    m_editNumber->setText(m_strNumber);
    m_editQuantity->setText(money::Format(m_fQuantity));
    m_editPersons->setText(QString::number(m_nPersons));
    m_checkAddOrder->setChecked(m_bAddOrder != 0);
    m_editRemark->setText(m_strRemark);
}

// A show event comes each time the window is shown, so the flag keeps the set-up to the first one.
// It runs before the base handler.
void CDlgXiaofeidengji::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CDlgXiaofeidengji::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    UpdateData(false);
    const CLobbixApp* app = App();
    if (app && Is(app->m_nVenueKind, lobbix::VenueKind::GuestRooms))
        m_labelNumber->setText(QStringLiteral("房号"));

    // Each picker is set up before it becomes a page. The pages are added in another order than
    // here, which makes the m_pickerPinyin page the first and current one.
    for (CItemPicker* picker : std::initializer_list<CItemPicker*>{m_pickerTree, m_pickerPinyin, m_pickerNumber})
        picker->OnInitDialog();
    m_tab->addTab(m_pickerPinyin, QStringLiteral("消费项目(清单)"));
    m_tab->addTab(m_pickerTree, QStringLiteral("消费项目(列表)"));
    m_tab->addTab(m_pickerNumber, QStringLiteral("消费项目(编号)"));
    m_tab->setCurrentIndex(0);
    // Connected after the pages are in, because adding the first page to a QTabWidget already
    // signals a change of the current one.
    connect(m_tab, &QTabWidget::currentChanged, this, &CDlgXiaofeidengji::OnSelchangeTab);

    // The number stored with each entry is the line's kind itself; OnItemPicked reads it back as
    // the data, so the order of the entries carries no meaning there.
    m_comboKind->addItem(QStringLiteral("购买"), 0);
    m_comboKind->addItem(QStringLiteral("赠送"), 1);
    m_comboKind->setCurrentIndex(0);

    m_listOrder->SetExtendedStyle(CDragDropListCtrl::kReportStyles);
    // Other code addresses these columns by bare position: ShowRow writes 0 to 2, 4 and 6 to 9,
    // and the loading code writes the time to 3 and the operator to 5. A column moved here has to
    // be moved there too.
    m_listOrder->SetColumns({{QStringLiteral("项目"), 150}, {QStringLiteral("价格"), 80}, {QStringLiteral("数目"), 80},
                             {QStringLiteral("时间"), 120}, {QStringLiteral("赠送"), 80}, {QStringLiteral("账号"), 120},
                             {QStringLiteral("部门"), 120}, {QStringLiteral("折扣率"), 120},
                             {QStringLiteral("特殊需求"), 120}, {QStringLiteral("技师"), 80}});
    m_header->Set3DFace(0xE2E2E2);

    lobbix::FillDepartments(m_comboDept, app ? app->m_nDefaultDept : 0);

    // Has to come before OnOpenBill, which locks the number and the open button while it reads;
    // the other way round this call would unlock them in the middle of the reading.
    EnableEntry(false);
    // Opens at once when the number was set before the window was shown: UpdateData(false) above
    // put it into the edit, and OnOpenBill reads it from there. With an empty number it does
    // nothing.
    OnOpenBill();
    if (!Loaded())
        m_editNumber->setFocus();
    if (app && app->m_nSymrbm == 1) {
        m_labelDept->hide();
        m_comboDept->hide();
    }
}

// The open button is disabled both while a bill is read and while one is held, so m_opening is
// needed to tell the two apart.
bool CDlgXiaofeidengji::Loaded() const
{
    return !m_opening && !m_btnOpen->isEnabled();
}

// Gives null for a row outside the list, including the negative one of no selection. The line
// still belongs to m_lines, so the pointer ends with RemoveRow, ClearLines or a reload.
COrderItem* CDlgXiaofeidengji::ItemAt(int row) const
{
    return row >= 0 && row < RowCount() ? m_lines[size_t(row)].get() : nullptr;
}

int CDlgXiaofeidengji::RowCount() const
{
    return int(m_lines.size());
}

// Switches controls only and leaves lines and rows alone, so a finished bill stays in view until
// the next one is loaded.
void CDlgXiaofeidengji::EnableEntry(bool loaded)
{
    m_editNumber->setEnabled(!loaded);
    m_btnOpen->setEnabled(!loaded);
    for (QWidget* control : std::initializer_list<QWidget*>{
             m_checkAddOrder, m_btnPrint, m_btnTransfer, m_btnConfirm, m_btnAbandon, m_btnTaste, m_btnRush,
             m_btnQuantity, m_btnPrice, m_btnKind, m_editQuantity, m_editRemark, m_comboKind, m_comboDept, m_listOrder})
        control->setEnabled(loaded);
    // m_bReturnRight has to be set before this call, or the button follows the right found for the
    // bill before.
    m_btnReturn->setEnabled(loaded && m_bReturnRight);
}

// Columns 3 and 5 are left out on purpose of the data: time and operator are not taken from the
// line, so a row shown again after a change keeps what the loading code wrote there.
void CDlgXiaofeidengji::ShowRow(int row)
{
    const COrderItem* line = ItemAt(row);
    if (!line)
        return;
    m_listOrder->SetItemText(row, 0, line->m_strName);
    m_listOrder->SetItemText(row, 1, money::Format(line->m_fPrice));
    m_listOrder->SetItemText(row, 2, money::Format(line->m_fQuantity));
    m_listOrder->SetItemText(row, 4, KindText(line->m_nKind));
    m_listOrder->SetItemText(row, 6, line->m_strDept);
    m_listOrder->SetItemText(row, 7, money::Format(line->m_fDiscount));
    // The tastes are joined with nothing between them, so "A" and "B" show as "AB".
    m_listOrder->SetItemText(row, 8, line->m_arTastes.join(QString()));
    m_listOrder->SetItemText(row, 9, line->m_strTechNo);
}

// The row goes in at RowCount() before the line is stored, so both get the same index: with three
// lines the row is 3 and the line becomes m_lines[3]. The name is read before the move empties the
// pointer, and ShowRow needs the line already stored.
void CDlgXiaofeidengji::AppendRow(std::unique_ptr<COrderItem> line)
{
    const int row = m_listOrder->InsertItem(RowCount(), line->m_strName);
    m_lines.push_back(std::move(line));
    ShowRow(row);
}

// Frees the line as well, so a caller must not use its pointer to it afterwards.
void CDlgXiaofeidengji::RemoveRow(int row)
{
    if (!ItemAt(row))
        return;
    m_listOrder->DeleteItem(row);
    m_lines.erase(m_lines.begin() + row);
}

void CDlgXiaofeidengji::ClearLines()
{
    if (m_listOrder)
        m_listOrder->DeleteAllItems();
    m_lines.clear();
}

// Reads the number's open bill again on the main connection, since it may have been settled or
// printed after it was opened here. It tells a refusal itself, so callers just stop on false. With
// a print count of 1 and no right to add after printing, OnTransfer is refused, while
// OnPrintVoucher, which passes an empty text, goes on.
bool CDlgXiaofeidengji::CheckNumber(const QString& printedText)
{
    OpenNumber open;
    ConsumptionResult found{ConsumptionOutcome::Posted, QString()};
    try {
        found.outcome = consumption::FindOpenNumber(frontdesk::MainDb(), m_strNumber, frontdesk::VenueKind(), open);
    } catch (const CAdoError& error) {
        // A thrown error becomes an outcome like the others, so the branch below tells both kinds.
        found = {ConsumptionOutcome::Failed, error.Description()};
    }
    if (found.outcome != ConsumptionOutcome::Posted) {
        MessageBox(this, consumption::OutcomeText(found, printedText), kPrompt, MB_OK);
        return false;
    }
    if (!printedText.isEmpty() && open.printCount > 0 && !frontdesk::HasRight(kRightAfterPrint)) {
        MessageBox(this, printedText, kPrompt, MB_OK);
        return false;
    }
    // Set only on success; what follows in the callers works with the bill open on the number now.
    m_strBillNo = open.billNo;
    return true;
}

// Starts the reading and returns at once; one of the two callbacks below finishes the work later.
// Until then m_opening is set, and every way out has to clear it.
void CDlgXiaofeidengji::OnOpenBill()
{
    // F2 gets here as well, so this stops a second opening during a reading or over a bill already
    // held.
    if (!m_btnOpen->isEnabled())
        return;
    UpdateData(true);
    if (m_strNumber.isEmpty())
        return;
    // Clears the member only; the edit follows with the next UpdateData(false), which both a
    // loaded bill and a refused one reach.
    m_strRemark.clear();
    // Nothing is typed, picked or pressed on the number while its bill is read.
    m_opening = true;
    m_btnOpen->setEnabled(false);
    m_editNumber->setEnabled(false);
    m_notice->Loading();
    // Shared by all the ways that end without a bill. They call it before their message box, so
    // the number can be entered again once the box is closed.
    const auto entryAgain = [this] {
        m_opening = false;
        m_btnOpen->setEnabled(true);
        m_editNumber->setEnabled(true);
        UpdateData(false);
    };
    varnik::LoadOnOpening<OpenedBill>(
        m_notice, &g_mainGlobal, nullptr,
        [number = m_strNumber, venueKind = frontdesk::VenueKind(),
         account = frontdesk::Account()](varnik::OpeningDatabases& db) {
            // Works on values captured by copy on the window's thread and on the connection it is
            // given, so the reading touches neither the window's members nor the main connection.
            return ReadOpenedBill(db.Main(), number, venueKind, account);
        },
        [this, entryAgain](OpenedBill bill) {
            m_notice->Loaded();
            if (bill.found.outcome != ConsumptionOutcome::Posted) {
                entryAgain();
                MessageBox(this, consumption::OutcomeText(bill.found, kPrintedEntry), kPrompt, MB_OK);
                return;
            }
            // The same test with which ReadOpenedBill stopped early. Going on would show the
            // printed bill as one without lines.
            if (bill.open.printCount > 0 && !bill.afterPrintRight) {
                entryAgain();
                MessageBox(this, kPrintedEntry, kPrompt, MB_OK);
                return;
            }
            m_opening = false;
            m_strBillNo = bill.open.billNo;
            m_nPersons = bill.persons;
            ClearLines();
            for (std::unique_ptr<COrderItem>& line : bill.lines)
                AppendRow(std::move(line));
            // Lines and stamps come from two separate queries and may differ in number, so the
            // shorter one ends the loop: with three lines and two stamps the third row keeps empty
            // time and operator columns.
            for (int row = 0; row < RowCount() && row < int(bill.stamps.size()); ++row) {
                m_listOrder->SetItemText(row, 3, bill.stamps[size_t(row)].first);
                m_listOrder->SetItemText(row, 5, bill.stamps[size_t(row)].second);
            }
            UpdateData(false);
            // Has to stand before EnableEntry, which reads it for the return button.
            m_bReturnRight = bill.returnRight;
            EnableEntry(true);
            // Has to follow EnableEntry(true), which enables the kind list for everybody. Without
            // the gift right the list then stays at the entry it shows.
            if (!bill.giftRight)
                m_comboKind->setEnabled(false);
            // Items are picked next, in the picker shown (at first by their initials).
            if (QWidget* picker = m_tab->currentWidget())
                platform::FocusForTyping(picker);
        },
        [this, entryAgain](const CAdoError& failure) {
            const QString text = varnik::OpeningFailureText(failure);
            // The notice keeps the failure and the hint to press open again in view after the
            // message box is closed.
            m_notice->Failed(text + QLatin1Char('\n') + QStringLiteral("请稍后按“开单”重新读取。"));
            entryAgain();
            MessageBox(this, text, kPrompt, MB_OK);
        });
}

// Replaces the whole list with what the database holds, on the window's thread. Unposted lines are
// lost unless the caller has moved them out first, and m_strBillNo has to be current, so
// ShowBillAsItStands does both before it calls this.
void CDlgXiaofeidengji::LoadBillLines()
{
    CADODatabase& db = frontdesk::MainDb();
    ClearLines();
    for (std::unique_ptr<COrderItem>& line : consumption::LoadLines(db, m_strNumber, m_strBillNo))
        AppendRow(std::move(line));
    // Times and operators of loaded lines, which new lines leave empty.
    CADORecordset rs(&db);
    rs.Open(QStringLiteral("select nxfjlsy, dtjlsj, strdlzh from tbl_jz_bkxfb where strbhname=? and strkdh=? "
                           "order by nxfjlsy"),
            {m_strNumber, m_strBillNo});
    // Pairs by position as in the first loading and stops at the shorter of the two.
    for (int row = 0; !rs.IsEOF() && row < RowCount(); rs.MoveNext(), ++row) {
        m_listOrder->SetItemText(row, 3, platform::FormatDateTime(rs.FieldODT(QStringLiteral("dtjlsj"))));
        m_listOrder->SetItemText(row, 5, rs.FieldString(QStringLiteral("strdlzh")));
    }
}

// Tells the press's message and brings the list in line with its step. It is true for Pressed
// alone; after false the caller must leave its result unread and its line pointer unused, since
// the list may have been rebuilt.
bool CDlgXiaofeidengji::Answered(const PressAnswer& answer, bool orderPress)
{
    using Step = PressAnswer::Step;
    if (!answer.told.isEmpty())
        MessageBox(this, answer.told, kPrompt, MB_OK);
    switch (answer.step) {
    case Step::Pressed:
        // An earlier order's lines are known now; an order press keeps its own.
        if (!orderPress)
            m_pressedEntries.clear();
        return true;
    // Nothing is known about the earlier press, so the list and m_pressedEntries stay as they are
    // for the next try.
    case Step::EarlierNotKnown: return false;
    case Step::EarlierStands:
        // The order that stands posted the very lines this one would: they
        // are shown as posted, whichever dialog picked them.
        if (orderPress)
            for (const auto& line : m_lines)
                if (!line->IsPosted())
                    m_pressedEntries.insert(line->m_nEntry);
        // The entries marked above are dropped by this call. If an unposted line had entry 4, the
        // reload brings it back as a posted line, and putting entry 4 back as well would list it
        // twice, once still to be posted.
        ShowBillAsItStands();
        return false;
    case Step::ChangedNotTaken: ShowBillAsItStands(); return false;
    case Step::SameNotTaken:
        // Another dialog's press of the same lines stands: this dialog's
        // lines are none of it and stay to be posted by the next press.
        ShowBillAsItStands(false);
        return false;
    }
    return false;
}

// Reloads the posted lines and puts the unposted ones back behind them. With pressedStand,
// unposted lines named in m_pressedEntries count as posted and are not put back; without it all
// unposted lines are kept, and so is the set. Every earlier pointer to a posted line is invalid
// afterwards.
void CDlgXiaofeidengji::ShowBillAsItStands(bool pressedStand)
{
    std::vector<std::unique_ptr<COrderItem>> picked;
    // Moving a line out leaves a null entry in m_lines, so nothing may walk m_lines from here
    // until it is cleared below.
    for (std::unique_ptr<COrderItem>& line : m_lines)
        if (!line->IsPosted() && (!pressedStand || !m_pressedEntries.count(line->m_nEntry)))
            picked.push_back(std::move(line));
    if (pressedStand)
        m_pressedEntries.clear();
    // A bill settled meanwhile shows nothing more to post to.
    if (!CheckNumber(QString())) {
        // The picked lines are given up too: they are freed on return, as there is no bill left to
        // take them.
        ClearLines();
        EnableEntry(false);
        return;
    }
    // Uses the bill number that CheckNumber has just refreshed.
    LoadBillLines();
    for (std::unique_ptr<COrderItem>& line : picked)
        AppendRow(std::move(line));
}

void CDlgXiaofeidengji::OnItemPicked(int itemId)
{
    // Items can be picked while no bill is held, because EnableEntry does not disable the pickers;
    // such a pick is dropped here.
    if (m_opening || m_btnOpen->isEnabled())
        return;
    // A line takes the department chosen, once the departments are read.
    const bool ownDepartment = App() && App()->m_nSymrbm != 0;
    // Needed only where the line takes its department from the list; where the item brings its
    // own, the list does not matter.
    if (!ownDepartment && !lobbix::ChoicesShown(this, m_comboDept))
        return;
    UpdateData(true);
    if (!platform::ReadAmountEdit(m_editQuantity, consumption::kNewLineQuantityField, m_fQuantity))
        return;
    ConsumptionItem item;
    if (!catalogue::ReadItem(frontdesk::MainDb(), itemId, item))
        return;

    // The line is built aside and joins the list last, so cancelling either dialog below frees it
    // and leaves the bill unchanged.
    auto line = std::make_unique<COrderItem>();
    // An item marked as a service needs a technician, and one with a commission above zero a
    // salesperson. An item can be both, and then both dialogs have to be confirmed.
    if (item.service != 0) {
        CDlgSelEmploye technician(this);
        if (RunModal(technician) != IDOK)
            return;
        line->m_strTechNo = technician.m_strTechNo;
        line->m_nTechId = technician.m_nTechId;
        line->m_nCallKind = technician.m_nCallKind;
    }
    if (item.commission > 0.0) {
        CDlgSrxs sales(this);
        if (RunModal(sales) != IDOK)
            return;
        line->m_strSalesNo = sales.m_strSalesNo;
    }
    line->m_nEntry = ++m_nLastEntry;
    line->m_nItemId = itemId;
    line->m_strName = item.name;
    line->m_fPrice = item.price;
    line->m_nPrinter = item.printer;
    line->m_fDiscount = item.discount;
    line->m_nTypeId = item.typeId;
    line->m_nNoDiscount = item.noDiscount;
    line->m_nNoMinimum = item.noMinimum;
    line->m_fCommission = item.commission;
    line->m_fQuantity = m_fQuantity;
    line->m_nKind = m_comboKind->currentData().toInt();
    const CLobbixApp* app = App();
    line->m_strDept = app && app->m_nSymrbm != 0 ? item.department : platform::CurrentWholeText(m_comboDept);
    AppendRow(std::move(line));

    // Kind and quantity hold for one line: after a gift of 3 the next pick is again a bought 1.
    // The edit has to be written as well, since the next pick reads the quantity from there.
    m_comboKind->setCurrentIndex(0);
    m_fQuantity = 1.0;
    m_editQuantity->setText(money::Format(m_fQuantity));
}

void CDlgXiaofeidengji::OnTaste()
{
    if (!m_btnTaste->isEnabled())
        return;
    const int row = m_listOrder->GetSelectionMark();
    if (row < 0) {
        MessageBox(this, QStringLiteral("请选择需要设置口味的项目"), kPrompt, MB_OK);
        return;
    }
    COrderItem* line = ItemAt(row);
    // Tastes can be set only until the line is posted; a posted one is passed over without a
    // message.
    if (!line || line->IsPosted())
        return;
    CDlgXftskw tastes(this);
    if (RunModal(tastes) != IDOK)
        return;
    // The choice replaces the line's earlier tastes and does not add to them.
    line->m_arTastes = tastes.m_arTastes;
    ShowRow(row);
}

void CDlgXiaofeidengji::OnChangeQuantity()
{
    const int row = m_listOrder->GetSelectionMark();
    if (row < 0) {
        MessageBox(this, QStringLiteral("请选择需要修改的项目"), kPrompt, MB_OK);
        return;
    }
    COrderItem* line = ItemAt(row);
    if (!line)
        return;
    if (line->IsPosted()) {
        MessageBox(this, QStringLiteral("已经保存的项目不能修改数量"), kPrompt, MB_OK);
        return;
    }
    CDlgXfdjlrthsl quantity(this);
    quantity.m_fInitial = line->m_fQuantity;
    if (RunModal(quantity) != IDOK)
        return;
    // A quantity of zero takes the line off the list. The return that follows matters, because the
    // line is freed by then.
    if (money::IsZero(quantity.m_fQuantity)) {
        RemoveRow(row);
        return;
    }
    line->m_fQuantity = quantity.m_fQuantity;
    ShowRow(row);
}

void CDlgXiaofeidengji::OnChangePrice()
{
    const int row = m_listOrder->GetSelectionMark();
    if (row < 0) {
        MessageBox(this, QStringLiteral("请选择需要修改的项目"), kPrompt, MB_OK);
        return;
    }
    COrderItem* line = ItemAt(row);
    if (!line)
        return;
    if (line->IsPosted()) {
        MessageBox(this, QStringLiteral("已经保存的项目不能重新录入单价"), kPrompt, MB_OK);
        return;
    }
    CDlgXfdjlrjg price(this);
    // The dialog starts from the present price, which stays in force if it is cancelled.
    price.m_fPrice = line->m_fPrice;
    if (RunModal(price) != IDOK)
        return;
    line->m_fPrice = price.m_fPrice;
    ShowRow(row);
}

// An unposted line is changed in memory alone and goes out with the order. A posted line is
// changed in the database first, through a press, and on the screen only once that has succeeded.
void CDlgXiaofeidengji::OnChangeKind()
{
    const int row = m_listOrder->GetSelectionMark();
    if (row < 0) {
        MessageBox(this, QStringLiteral("请选择需要修改的项目"), kPrompt, MB_OK);
        return;
    }
    COrderItem* line = ItemAt(row);
    if (!line)
        return;
    CDlgXfxglx kind(this);
    kind.m_nKind = line->m_nKind;
    if (RunModal(kind) != IDOK)
        return;
    if (!line->IsPosted()) {
        line->m_nKind = kind.m_nKind;
        ShowRow(row);
        return;
    }
    consumption::LineKindInput input{line->m_nLineId, line->m_strName, kind.m_nKind, QString(), {}};
    // What already stands is looked up before the press and handed to it beside the content; the
    // key comes from the press itself, through the callback.
    input.stands = consumption::LineKindThatStands(input);
    ConsumptionResult result;
    const PressAnswer answer =
        m_kindPresses.Press(&frontdesk::MainDb(), nullptr, consumption::LineKindContent(input), input.stands,
                        [&](const QString& key) {
                            input.key = key;
                            result = consumption::ChangeLineKind(frontdesk::MainDb(), input);
                            return result.press;
                        });
    if (!Answered(answer, false))
        return;
    if (result.outcome == ConsumptionOutcome::Posted) {
        line->m_nKind = kind.m_nKind;
        ShowRow(row);
        return;
    }
    MessageBox(this, consumption::OutcomeText(result, kPrintedEntry), kPrompt, MB_OK);
    // The line pointer ends with this reload, so nothing may use it afterwards.
    if (result.outcome == ConsumptionOutcome::AlreadyPosted)
        ShowBillAsItStands();
}

// Sends the bill's lines in one press. On success, or if the order was posted already, the window
// goes back to waiting for a number; on other failures the bill stays open with its lines, so the
// confirm can be repeated.
void CDlgXiaofeidengji::OnConfirm()
{
    if (!m_btnConfirm->isEnabled())
        return;
    UpdateData(true);
    QDateTime now;
    // The order carries the server's time, and without it nothing is sent.
    if (!ReadStepTime(this, now, frontdesk::ServerNow))
        return;
    consumption::OrderInput input;
    input.number = m_strNumber;
    std::set<int> entries;
    for (const auto& line : m_lines) {
        // All lines are handed over, posted ones too, as plain pointers, so m_lines must not
        // change before the press is back. Only the unposted ones are noted in entries.
        input.lines.push_back(line.get());
        if (!line->IsPosted())
            entries.insert(line->m_nEntry);
    }
    input.addedOrder = m_bAddOrder != 0;
    input.remark = m_strRemark;
    input.mayEditPrinted = frontdesk::HasRight(kRightAfterPrint);
    input.context = frontdesk::Context(now);
    input.stands = consumption::OrderThatStands(input, m_strBillNo);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ConsumptionResult result;
    const PressAnswer answer =
        m_orderPresses.Press(&frontdesk::MainDb(), nullptr, consumption::OrderContent(input, m_strBillNo), input.stands,
                        [&](const QString& key) {
                            input.key = key;
                            result = consumption::PostOrder(frontdesk::MainDb(), input);
                            return result.press;
                        });
    // Restored before Answered, which may open a message box that would otherwise stand under the
    // wait cursor.
    QApplication::restoreOverrideCursor();
    if (!Answered(answer, true))
        return;
    // The lines of a press whose outcome is not known stay listed as they
    // were sent, until the next press looks it up.
    if (answer.fate == PressFate::Unknown)
        m_pressedEntries = entries;
    else
        m_pressedEntries.clear();
    // Has its own branch because the order is in the database: entry is closed as after a success,
    // where the next branch would leave the lines open to another confirm.
    if (result.outcome == ConsumptionOutcome::AlreadyPosted) {
        MessageBox(this, result.message, kPrompt, MB_OK);
        EnableEntry(false);
        return;
    }
    if (result.outcome != ConsumptionOutcome::Posted) {
        MessageBox(this, consumption::OutcomeText(result, kPrintedEntry), kPrompt, MB_OK);
        return;
    }
    EnableEntry(false);
}

// Posts nothing and asks nothing. The unposted lines stay in view, and the next bill that loads
// clears them.
void CDlgXiaofeidengji::OnAbandon()
{
    if (!m_btnAbandon->isEnabled())
        return;
    EnableEntry(false);
}

void CDlgXiaofeidengji::OnRush()
{
    if (!m_btnRush->isEnabled())
        return;
    UpdateData(true);
    const int row = m_listOrder->GetSelectionMark();
    if (row < 0) {
        MessageBox(this, QStringLiteral("请选择需要加急的项目"), kPrompt, MB_OK);
        return;
    }
    const COrderItem* line = ItemAt(row);
    // Only a posted line can be rushed; an unposted one is passed over without a message.
    if (!line || !line->IsPosted())
        return;
    QDateTime now;
    if (!ReadStepTime(this, now, frontdesk::ServerNow))
        return;
    // Goes straight to the database without a press object, and the list does not change. A
    // success is not told, a failure is.
    const ConsumptionResult result = consumption::RushLine(
        frontdesk::MainDb(), {m_strNumber, line->m_nLineId, line->m_strName, m_strRemark, true,
                              frontdesk::Context(now), QString(), {}});
    if (result.outcome != ConsumptionOutcome::Posted)
        MessageBox(this, consumption::OutcomeText(result, kPrintedEntry), kPrompt, MB_OK);
}

// Takes back the selected line. The bill is checked first, so on a printed bill without the right
// to add after printing, even an unposted line cannot be removed here.
void CDlgXiaofeidengji::OnReturn()
{
    if (!m_btnReturn->isEnabled())
        return;
    UpdateData(true);
    QDateTime now;
    if (!ReadStepTime(this, now, frontdesk::ServerNow))
        return;
    if (!CheckNumber(kPrintedEntry))
        return;
    const int row = m_listOrder->GetSelectionMark();
    if (row < 0) {
        MessageBox(this, QStringLiteral("请选择需要删除的项目"), kPrompt, MB_OK);
        return;
    }
    const COrderItem* line = ItemAt(row);
    if (!line)
        return;
    // A line not posted yet leaves the list only: nothing is posted.
    if (!line->IsPosted() && line->m_strName != consumption::kRoomChargeName) {
        // The line named as the room charge does not take this way: it goes on to ReturnLine even
        // when it counts as unposted.
        RemoveRow(row);
        return;
    }
    consumption::LineInput input{m_strNumber, line->m_nLineId, line->m_strName, m_strRemark,
                                 frontdesk::HasRight(kRightAfterPrint), frontdesk::Context(now), QString(), {}};
    // Relies on m_strBillNo as refreshed by CheckNumber above.
    input.stands = consumption::ReturnThatStands(input, m_strBillNo);
    ConsumptionResult result;
    const PressAnswer answer =
        m_returnPresses.Press(&frontdesk::MainDb(), nullptr, consumption::ReturnContent(input), input.stands,
                        [&](const QString& key) {
                            input.key = key;
                            result = consumption::ReturnLine(frontdesk::MainDb(), input);
                            return result.press;
                        });
    if (!Answered(answer, false))
        return;
    // The row has to follow the database: it goes when the line was returned, was not posted or is
    // gone there, the list is reloaded when the return had been made already, and every other
    // outcome leaves the row in place.
    switch (result.outcome) {
    case ConsumptionOutcome::Posted:
    case ConsumptionOutcome::NotPosted:
        RemoveRow(row);
        return;
    case ConsumptionOutcome::LineGone:
        MessageBox(this, consumption::OutcomeText(result, kPrintedEntry), kPrompt, MB_OK);
        RemoveRow(row);
        return;
    case ConsumptionOutcome::AlreadyPosted:
        MessageBox(this, result.message, kPrompt, MB_OK);
        ShowBillAsItStands();
        return;
    default:
        MessageBox(this, consumption::OutcomeText(result, kPrintedEntry), kPrompt, MB_OK);
        return;
    }
}

// Moves a posted line to another number's bill. The row leaves this list only after the database
// has moved the line or no longer has it.
void CDlgXiaofeidengji::OnTransfer()
{
    if (!m_btnTransfer->isEnabled())
        return;
    UpdateData(true);
    if (!CheckNumber(kPrintedTransfer))
        return;
    const int row = m_listOrder->GetSelectionMark();
    if (row < 0) {
        MessageBox(this, QStringLiteral("请选择需要转单的项目"), kPrompt, MB_OK);
        return;
    }
    const COrderItem* line = ItemAt(row);
    if (!line)
        return;
    if (!line->IsPosted()) {
        MessageBox(this, QStringLiteral("该项目还没有入账，不能转单"), kPrompt, MB_OK);
        return;
    }
    CDlgLrbh target(this);
    if (RunModal(target) != IDOK)
        return;
    QDateTime now;
    // Read after the target dialog, so the time is that of the transfer and not of the moment the
    // dialog was opened.
    if (!ReadStepTime(this, now, frontdesk::ServerNow))
        return;
    consumption::LineInput input{m_strNumber, line->m_nLineId, line->m_strName, m_strRemark,
                                 frontdesk::HasRight(kRightAfterPrint), frontdesk::Context(now), QString(), {}};
    input.stands = consumption::TransferThatStands(input, target.m_strNumber);
    ConsumptionResult result;
    // The target number is part of the content handed over, beside the line itself.
    const PressAnswer answer =
        m_transferPresses.Press(&frontdesk::MainDb(), nullptr, consumption::TransferContent(input, target.m_strNumber),
                        input.stands, [&](const QString& key) {
                            input.key = key;
                            result = consumption::TransferLine(frontdesk::MainDb(), input, target.m_strNumber);
                            return result.press;
                        });
    if (!Answered(answer, false))
        return;
    if (result.outcome == ConsumptionOutcome::AlreadyPosted) {
        MessageBox(this, result.message, kPrompt, MB_OK);
        ShowBillAsItStands();
        return;
    }
    if (result.outcome != ConsumptionOutcome::Posted) {
        MessageBox(this, consumption::OutcomeText(result, kPrintedTransfer), kPrompt, MB_OK);
        // A line that is gone is told and then falls through to the removal below; after other
        // failures the row stays.
        if (result.outcome != ConsumptionOutcome::LineGone)
            return;
    }
    RemoveRow(row);
}

void CDlgXiaofeidengji::OnPrintVoucher()
{
    if (!m_btnPrint->isEnabled())
        return;
    UpdateData(true);
    QDateTime now;
    if (!ReadPrintTime(this, now, frontdesk::ServerNow))
        return;
    // The empty text leaves out the printed test, so a bill already printed can have its voucher
    // printed again by an account without the right to add to it.
    if (!CheckNumber(QString()))
        return;
    const std::optional<QString> operatorName = PrintOperatorName(this);
    if (!operatorName)
        return;
    // Takes every line of the list, unposted ones included, so the voucher shows the bill as the
    // window does.
    std::vector<const COrderItem*> lines;
    for (const auto& line : m_lines)
        lines.push_back(line.get());
    CLPTCtrlEx printer(ReceiptPrinterSettingsOf(App()));
    const QStringList voucher = consumption::OrderVoucherLines(m_strNumber, m_strBillNo, lines, *operatorName,
                                                               platform::FormatDateTime(now));
    // A return of 1 counts as printed; any other value brings the message.
    if (printer.PrintReceipt(voucher) != 1)
        MessageBox(this, QStringLiteral("凭证没有打印出来，请检查打印机"), kPrompt, MB_OK);
}

void CDlgXiaofeidengji::OnSelchangeTab(int)
{
    // Moves the focus to the dialog itself after a change of page, whichever page it is.
    setFocus();
}
