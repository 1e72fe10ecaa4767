/*
 * Collects the lines of a sale and hands them to a modal checkout. A text change in the code box
 * drives the entry: a line break ends the code, its item is looked up, and a line goes into both
 * m_lines and the list control. The two must keep the same order, since a list row is used as the
 * index into m_lines. Each line also carries an entry number, and after a checkout its m_saleEnd
 * decides which entry numbers leave the sale.
 */
#include "DlgCsLbdj.h"

#include <consumption/ConsumptionPosting.h>
#include <consumption/DlgCsLbjz.h>
#include <consumption/FrontDeskContext.h>
#include <consumption/ItemCatalogue.h>

#include <common/ControlLibrary.h>

#include <platform/DialogControls.h>
#include <platform/EditInput.h>
#include <platform/Gbk.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/Money.h>

#include <QGridLayout>
#include <QPushButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// The longest code the entry takes, in GBK bytes.
constexpr int kLongestCode = 30;

} // namespace

CDlgCsLbdj::CDlgCsLbdj(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("191"));
    setWindowTitle(QStringLiteral("超市来宾登记"));
    m_editCode = new QPlainTextEdit(this);
    m_editCode->setObjectName(QStringLiteral("1109"));
    m_editCode->setFixedHeight(m_editCode->fontMetrics().height() * 2);
    m_editCode->setTabChangesFocus(true);
    m_editQuantity = platform::NumberedEdit(this, 1111);
    m_editTotal = platform::NumberedEdit(this, 1112);
    m_editTotal->setReadOnly(true);
    m_list = new CDragDropListCtrl(this, 1040);
    m_header = new CCoolHeaderCtrl(m_list);
    m_list->UseHeader(m_header);
    m_btnCheckout = new CCoolButton(this, 1053, QStringLiteral("结   账"));
    m_btnDelete = new CCoolButton(this, 1054, QStringLiteral("删  除"));
    connect(m_editCode, &QPlainTextEdit::textChanged, this, &CDlgCsLbdj::OnChangeItemCode);
    connect(m_btnCheckout, &QPushButton::clicked, this, &CDlgCsLbdj::OnCheckout);
    connect(m_btnDelete, &QPushButton::clicked, this, &CDlgCsLbdj::OnDelete);
    new platform::DialogKeys(this, [this] { OnOK(); }, nullptr);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("商品代码"), this), 0, 0);
    fields->addWidget(m_editCode, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("商品数量"), this), 0, 2);
    fields->addWidget(m_editQuantity, 0, 3);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("总金额"), this));
    bottom->addWidget(m_editTotal);
    bottom->addStretch();
    bottom->addWidget(m_btnDelete);
    bottom->addWidget(m_btnCheckout);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(m_list, 1);
    layout->addLayout(bottom);
    resize(560, 420);
    UpdateData(false);
}

void CDlgCsLbdj::UpdateData(bool save)
{
    // Saving copies the code alone; the quantity is parsed in OnChangeItemCode, where a text that
    // is no amount can stop the line.
    if (save) {
        m_strItemCode = m_editCode->toPlainText();
        return;
    }
    // setPlainText emits textChanged, which would run OnChangeItemCode from inside this refresh;
    // the flag makes that call return at once. An equal text is not set again, as setPlainText
    // would move the cursor and drop the undo history of a half-typed code.
    m_resetting = true;
    if (m_editCode->toPlainText() != m_strItemCode)
        m_editCode->setPlainText(m_strItemCode);
    m_resetting = false;
    m_editQuantity->setText(money::Format(m_fQuantity));
    m_editTotal->setText(money::Format(m_fTotal));
}

void CDlgCsLbdj::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CDlgCsLbdj::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    m_list->SetExtendedStyle(CDragDropListCtrl::kReportStyles);
    m_list->SetParent(this);
    m_list->SetBkColor(Qt::white);
    m_list->SetDisableColor(Qt::white);
    m_header->Set3DFace(0xE2E2E2);
    m_list->SetColumns({{QStringLiteral("名称"), 150}, {QStringLiteral("价格"), 110}, {QStringLiteral("数目"), 110},
                        {QStringLiteral("小计"), 120}});
    m_editCode->setFocus();
}

void CDlgCsLbdj::ResetEntry()
{
    m_strItemCode.clear();
    m_fQuantity = 1.0;
    UpdateData(false);
    m_editCode->setFocus();
}

void CDlgCsLbdj::ShowTotal()
{
    // The checkout copies m_fTotal when it opens, so this has to run after each change of m_lines.
    m_fTotal = shop::Total(m_lines);
    m_editTotal->setText(money::Format(m_fTotal));
}

void CDlgCsLbdj::OnChangeItemCode()
{
    if (m_resetting)
        return;
    UpdateData(true);
    // The limit counts GBK bytes, not characters: a text of 15 Chinese characters is 30 bytes and
    // stays, one of 16 is 32 and empties the box.
    if (platform::GbkLength(m_strItemCode) > kLongestCode) {
        m_strItemCode.clear();
        UpdateData(false);
        return;
    }
    // Without a line break the code is still being typed. Only the text before the first break is
    // taken as the code.
    const qsizetype end = m_strItemCode.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    if (end < 0)
        return;
    const QString code = m_strItemCode.left(end);
    double quantity = m_fQuantity;
    // With an unusable quantity no line is added, and m_fQuantity still holds the last good value,
    // which UpdateData(false) writes back into the box.
    if (!platform::ReadAmountEdit(m_editQuantity, consumption::kNewLineQuantityField, quantity)) {
        m_strItemCode.clear();
        UpdateData(false);
        return;
    }
    m_fQuantity = quantity;
    ConsumptionItem item;
    // A code that finds no item adds nothing, but the entry is still reset below, with the
    // quantity back at 1.
    if (catalogue::ReadItemByCode(frontdesk::MainDb(), code, frontdesk::VenueKind(), item)) {
        CShopLine line;
        line.m_nItemId = item.id;
        line.m_strName = item.name;
        line.m_fPrice = item.price;
        line.m_fQuantity = m_fQuantity;
        // Counts up from 1 and never goes back when a line is deleted, so a number kept in
        // m_pressedEntries cannot match a line scanned later.
        line.m_nEntry = ++m_nLastEntry;
        const int row = m_list->InsertItem(m_list->GetItemCount(), line.m_strName);
        m_list->SetItemText(row, 1, money::Format(line.m_fPrice));
        m_list->SetItemText(row, 2, money::Format(line.m_fQuantity));
        m_list->SetItemText(row, 3, money::Format(line.m_fPrice * line.m_fQuantity));
        m_lines.push_back(line);
        ShowTotal();
    }
    ResetEntry();
}

void CDlgCsLbdj::OnDelete()
{
    const int row = m_list->GetSelectionMark();
    if (row < 0 || row >= int(m_lines.size())) {
        MessageBox(this, QStringLiteral("请选择需要删除的商品！"), frontdesk::kPrompt, MB_OK);
        return;
    }
    m_list->DeleteItem(row);
    m_lines.erase(m_lines.begin() + row);
    ShowTotal();
    UpdateData(false);
    m_editCode->setFocus();
}

void CDlgCsLbdj::OnCheckout()
{
    if (m_lines.empty())
        return;
    CDlgCsLbjz checkout(nullptr);
    // Must be set before RunModal: when first shown, the checkout takes the total and the bill
    // numbering from this dialog, and later its lines and press series.
    checkout.m_pSaleDlg = this;
    RunModal(checkout);
    std::set<int> settled;
    switch (checkout.m_saleEnd) {
    // m_pressedEntries stays as it was, so closing a checkout without pressing does not forget an
    // earlier one whose outcome is not known.
    case CDlgCsLbjz::SaleEnd::None: break;
    case CDlgCsLbjz::SaleEnd::NotKnown:
        // Kept to be taken out should the next checkout find them settled.
        m_pressedEntries.clear();
        for (const CShopLine& line : m_lines)
            m_pressedEntries.insert(line.m_nEntry);
        break;
    case CDlgCsLbjz::SaleEnd::Settled:
        for (const CShopLine& line : m_lines)
            settled.insert(line.m_nEntry);
        break;
    case CDlgCsLbjz::SaleEnd::EarlierSettled:
        // This dialog's own earlier checkout settled the lines it held then
        // (the whole sale, were they not kept).
        if (m_pressedEntries.empty())
            for (const CShopLine& line : m_lines)
                settled.insert(line.m_nEntry);
        else
            settled = m_pressedEntries;
        break;
    }
    if (checkout.m_saleEnd == CDlgCsLbjz::SaleEnd::Settled
        || checkout.m_saleEnd == CDlgCsLbjz::SaleEnd::EarlierSettled) {
        // The bill is settled: the lines it settled leave; a line scanned since stays for a bill of its own.
        m_pressedEntries.clear();
        // Runs from the last row down, so a removal does not shift rows still to be checked. With
        // entries 1, 2 and 4 listed and {1, 2, 3} settled, row 2 stays, rows 1 and 0 go, and entry
        // 4 ends up at row 0; the 3, deleted meanwhile, matches nothing.
        for (int row = int(m_lines.size()) - 1; row >= 0; --row)
            if (settled.count(m_lines[size_t(row)].m_nEntry)) {
                m_list->DeleteItem(row);
                m_lines.erase(m_lines.begin() + row);
            }
        ShowTotal();
        m_strItemCode.clear();
        m_fQuantity = 1.0;
        UpdateData(false);
    }
    m_editCode->setFocus();
}
