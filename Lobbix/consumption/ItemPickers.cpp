/*
 * Builds the pickers' controls, fills them from the catalogue in the background and reports a
 * choice by item id. In the number and initials pickers a text change goes through FillList, which
 * copies the controls to members and starts a read with those values; the tree is read by
 * OnInitDialog alone. Each item's row or leaf carries its id, and the double-click handlers emit
 * that id through ItemPicked. m_nServiceOnly is captured when a read starts, so a later change
 * does not touch a read under way.
 */
#include "ItemPickers.h"

#include <consumption/FrontDeskContext.h>
#include <consumption/ItemCatalogue.h>

#include <common/AppContext.h>
#include <common/ControlLibrary.h>
#include <common/OpeningLists.h>

#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/Money.h>
#include <platform/OpeningRead.h>
#include <platform/OpeningReadControls.h>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Where the owner places each picker, and its size.
constexpr int kPickerWidth = 303;
constexpr int kPickerHeight = 400;

// Returns the list and, through `header`, the header installed on it, since the pickers hold a
// pointer to both.
CDragDropListCtrl* MakeList(QWidget* parent, CCoolHeaderCtrl*& header)
{
    auto* list = new CDragDropListCtrl(parent, 1036);
    header = new CCoolHeaderCtrl(list);
    list->UseHeader(header);
    header->Set3DFace(0xE2E2E2);
    list->SetExtendedStyle(CDragDropListCtrl::kReportStyles);
    return list;
}

} // namespace

CItemPicker::CItemPicker(QWidget* parent)
    : QWidget(parent)
{
    setMinimumSize(kPickerWidth, kPickerHeight);
    resize(kPickerWidth, kPickerHeight);
}

CDlgZjxfbh::CDlgZjxfbh(QWidget* parent)
    : CItemPicker(parent)
{
    setObjectName(QStringLiteral("319"));
    m_editCode = new QLineEdit(this);
    m_editCode->setObjectName(QStringLiteral("1033"));
    m_list = MakeList(this, m_header);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("商品编号"), this));
    top->addWidget(m_editCode);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(m_list);
    // The picker takes the keyboard in its number.
    setFocusProxy(m_editCode);
    connect(m_editCode, &QLineEdit::textChanged, this, &CDlgZjxfbh::OnChangeCode);
    connect(m_editCode, &QLineEdit::returnPressed, this, &CDlgZjxfbh::OnOK);
    // indexOfTopLevelItem turns the clicked item into the row number that GetItemData expects; it
    // yields -1 for an item not at top level, which OnDblclkList drops.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { OnDblclkList(m_list->indexOfTopLevelItem(item)); });
}

// setText would move the cursor and drop the selection even for an equal text, so only a differing
// one is written.
void CDlgZjxfbh::UpdateData(bool save)
{
    if (save)
        m_strCode = m_editCode->text();
    else if (m_editCode->text() != m_strCode)
        m_editCode->setText(m_strCode);
}

void CDlgZjxfbh::OnInitDialog()
{
    m_list->SetColumns({{QStringLiteral("编号"), 100}, {QStringLiteral("名称"), 100}});
    m_list->InsertColumn(QStringLiteral("单价"), 50, true);
    FillList();
    m_editCode->setFocus();
}

void CDlgZjxfbh::FillList()
{
    UpdateData(true);
    // The code, venue kind and service flag are copied into the lambda here on the window's
    // thread; it runs on another one and must not touch the picker's members or controls.
    lobbix::FillReportListWhenRead(
        m_list, std::make_shared<varnik::OpeningResult>(
                    &g_mainGlobal, [code = m_strCode, venueKind = frontdesk::VenueKind(),
                                    serviceOnly = m_nServiceOnly == 1](CADODatabase& db, varnik::ResultRows& rows) {
                        // The id goes along as the row's data, where OnDblclkList and OnOK find
                        // it.
                        for (const ConsumptionItem& item : catalogue::ItemsByCode(db, code, venueKind, serviceOnly))
                            rows.Add({{item.code, item.name, money::Format(item.price)}, item.id});
                    }));
}

void CDlgZjxfbh::OnChangeCode()
{
    FillList();
}

void CDlgZjxfbh::OnDblclkList(int row)
{
    // The row of a failed read stands for no item.
    if (row >= 0 && !platform::ListReadFailed(m_list))
        emit ItemPicked(int(m_list->GetItemData(row)));
}

void CDlgZjxfbh::OnOK()
{
    UpdateData(true);
    // The list shows the typed number's items only once read for it.
    if (m_strCode.isEmpty() || platform::OpeningReadsPending(m_list) || platform::ListReadFailed(m_list)
        || m_list->GetItemCount() == 0)
        return;
    // Row 0 is the match with the lowest nxfxmIndex, the order the catalogue returns. The text is
    // emptied after the emit, so the owner's handler runs with the typed number still shown.
    emit ItemPicked(int(m_list->GetItemData(0)));
    m_strCode.clear();
    UpdateData(false);
    FillList();
}

CFormZjxfLb::CFormZjxfLb(QWidget* parent)
    : CItemPicker(parent)
{
    setObjectName(QStringLiteral("172"));
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("1017"));
    m_tree->setHeaderHidden(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree);
    setFocusProxy(m_tree);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &CFormZjxfLb::OnDblclkTree);
}

void CFormZjxfLb::OnInitDialog()
{
    m_tree->clear();
    varnik::ReadOnOpening<std::vector<ItemType>>(
        m_tree, &g_mainGlobal,
        [venueKind = frontdesk::VenueKind(), serviceOnly = m_nServiceOnly == 1](CADODatabase& db) {
            return catalogue::TypeTree(db, venueKind, serviceOnly);
        },
        [this](std::vector<ItemType> types) {
            // Cleared again, as the tree may hold other rows by the time the types arrive.
            m_tree->clear();
            for (const ItemType& type : types) {
                auto* node = new QTreeWidgetItem(m_tree, {type.name});
                // 0 marks a type node; OnDblclkTree ignores it, so a type is not taken for an
                // item.
                node->setData(0, Qt::UserRole, 0);
                for (const ConsumptionItem& item : type.items) {
                    // The two-argument arg fills both places in one pass, so a "%2" within an
                    // item's name is shown as it is.
                    auto* leaf = new QTreeWidgetItem(
                        node, {QStringLiteral("%1    ￥%2").arg(item.name, money::Format(item.price))});
                    leaf->setData(0, Qt::UserRole, item.id);
                }
                node->setExpanded(true);
            }
        },
        [this](const QString& failure) { platform::ShowListReadFailure(m_tree, failure); });
}

void CFormZjxfLb::OnDblclkTree()
{
    const QTreeWidgetItem* item = m_tree->currentItem();
    // No current item gives 0, and so does a row without data under UserRole, since toInt of an
    // invalid QVariant is 0.
    const int id = item ? item->data(0, Qt::UserRole).toInt() : 0;
    if (id != 0)
        emit ItemPicked(id);
}

CFormZjxfQd::CFormZjxfQd(QWidget* parent)
    : CItemPicker(parent)
{
    setObjectName(QStringLiteral("171"));
    m_editJp = new QLineEdit(this);
    m_editJp->setObjectName(QStringLiteral("1035"));
    m_checkPrefix = new QCheckBox(QStringLiteral("匹配"), this);
    m_checkPrefix->setObjectName(QStringLiteral("1239"));
    m_list = MakeList(this, m_header);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("商品简拼"), this));
    top->addWidget(m_editJp);
    top->addWidget(m_checkPrefix);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(m_list);
    // The picker takes the keyboard in its initials.
    setFocusProxy(m_editJp);
    connect(m_editJp, &QLineEdit::textChanged, this, &CFormZjxfQd::OnChangeJp);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { OnDblclkList(m_list->indexOfTopLevelItem(item)); });
    // Ticks the box from m_bPrefixMatch, which starts at 1. Without this the first FillList would
    // read the unticked box back and search anywhere in the initials.
    UpdateData(false);
}

void CFormZjxfQd::UpdateData(bool save)
{
    if (save) {
        m_strJp = m_editJp->text();
        m_bPrefixMatch = m_checkPrefix->isChecked() ? 1 : 0;
        return;
    }
    if (m_editJp->text() != m_strJp)
        m_editJp->setText(m_strJp);
    m_checkPrefix->setChecked(m_bPrefixMatch != 0);
}

void CFormZjxfQd::OnInitDialog()
{
    m_list->SetColumns({{QStringLiteral("序号"), 40}, {QStringLiteral("名称"), 120}});
    m_list->InsertColumn(QStringLiteral("单价"), 80, true);
    FillList();
}

void CFormZjxfQd::FillList()
{
    UpdateData(true);
    // With "gb" typed, an item with initials "KGB" is listed only while the prefix flag is off;
    // the values are captured as in the number picker.
    lobbix::FillReportListWhenRead(
        m_list, std::make_shared<varnik::OpeningResult>(
                    &g_mainGlobal, [initials = m_strJp, prefix = m_bPrefixMatch != 0,
                                    venueKind = frontdesk::VenueKind(),
                                    serviceOnly = m_nServiceOnly == 1](CADODatabase& db, varnik::ResultRows& rows) {
                        // Local to the read, so the numbering restarts with each fill; the first
                        // item shows 0.
                        int row = 0;
                        for (const ConsumptionItem& item :
                             catalogue::ItemsByInitials(db, initials, prefix, venueKind, serviceOnly))
                            rows.Add({{QString::number(row++), item.name, money::Format(item.price)}, item.id});
                    }));
}

void CFormZjxfQd::OnChangeJp()
{
    FillList();
}

void CFormZjxfQd::OnDblclkList(int row)
{
    // The row of a failed read stands for no item.
    if (row >= 0 && !platform::ListReadFailed(m_list))
        emit ItemPicked(int(m_list->GetItemData(row)));
}
