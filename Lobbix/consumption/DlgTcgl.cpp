/*
 * Manages the set meals of the venue kind in two modes that exclude each other: browsing, with the
 * list and its buttons live, and editing, with the name, the price, 保存 and 放弃 live. EnableEditing
 * switches between them, and m_nEditId carries the target of an edit from OnAdd or OnModify to
 * OnSave, 0 standing for a new meal. Queries are read off the window's thread, while saving and
 * deleting run directly on it. Each listed row holds its meal's id, which the buttons use to find
 * their target.
 */
#include "DlgTcgl.h"

#include <consumption/DlgTcXmset.h>
#include <consumption/FrontDeskContext.h>
#include <consumption/SetMeals.h>

#include <common/AppContext.h>
#include <common/ColumnSizes.h>
#include <common/ControlLibrary.h>

#include <Tablor/AdoError.h>
#include <Varnik/OpeningRead.h>

#include <platform/AmountParser.h>
#include <platform/DialogControls.h>
#include <platform/EditInput.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/Money.h>
#include <platform/PressReadNotice.h>

#include <QGridLayout>
#include <QPushButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using frontdesk::kPrompt;

CDlgTcgl::CDlgTcgl(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("232"));
    setWindowTitle(QStringLiteral("套餐管理"));
    m_list = new CDragDropListCtrl(this, 1199);
    m_header = new CCoolHeaderCtrl(m_list);
    m_list->UseHeader(m_header);
    m_editName = platform::NumberedEdit(this, 1200);
    platform::LimitGbkBytes(m_editName, columnsize::kSetMealName);
    m_editPrice = platform::NumberedEdit(this, 1202);
    m_btnQuery = new CCoolButton(this, 1079, QStringLiteral("查询"));
    m_btnSet = new CCoolButton(this, 1201, QStringLiteral("设置"));
    m_btnAdd = new CCoolButton(this, 1067, QStringLiteral("添加"));
    m_btnModify = new CCoolButton(this, 1142, QStringLiteral("更新"));
    m_btnDelete = new CCoolButton(this, 1204, QStringLiteral("删除"));
    m_btnSave = new CCoolButton(this, 1193, QStringLiteral("保存"));
    m_btnAbandon = new CCoolButton(this, 1105, QStringLiteral("放弃"));
    connect(m_btnQuery, &QPushButton::clicked, this, &CDlgTcgl::OnQuery);
    connect(m_btnSet, &QPushButton::clicked, this, &CDlgTcgl::OnSetItems);
    connect(m_btnAdd, &QPushButton::clicked, this, &CDlgTcgl::OnAdd);
    connect(m_btnModify, &QPushButton::clicked, this, &CDlgTcgl::OnModify);
    connect(m_btnDelete, &QPushButton::clicked, this, &CDlgTcgl::OnDelete);
    connect(m_btnSave, &QPushButton::clicked, this, &CDlgTcgl::OnSave);
    connect(m_btnAbandon, &QPushButton::clicked, this, &CDlgTcgl::OnAbandon);
    new platform::DialogKeys(this, [this] { OnOK(); }, nullptr);
    // During a query the buttons that act on a row or start an edit are off, as the rows beneath
    // them are being replaced.
    m_reading = new platform::PressReadNotice(this, m_btnQuery, {m_btnSet, m_btnAdd, m_btnModify, m_btnDelete});

    auto* edits = new QGridLayout;
    edits->addWidget(new QLabel(QStringLiteral("套餐名称"), this), 0, 0);
    edits->addWidget(m_editName, 0, 1);
    edits->addWidget(new QLabel(QStringLiteral("价格"), this), 1, 0);
    edits->addWidget(m_editPrice, 1, 1);
    auto* browse = new QHBoxLayout;
    for (QPushButton* button : {m_btnQuery, m_btnSet, m_btnAdd, m_btnModify, m_btnDelete})
        browse->addWidget(button);
    browse->addStretch();
    auto* edit = new QHBoxLayout;
    edit->addStretch();
    edit->addWidget(m_btnSave);
    edit->addWidget(m_btnAbandon);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(browse);
    layout->addWidget(m_reading);
    layout->addWidget(m_list, 1);
    layout->addLayout(edits);
    layout->addLayout(edit);
    resize(560, 440);
    UpdateData(false);
}

bool CDlgTcgl::UpdateData(bool save)
{
    if (save) {
        // The price is parsed into a local and the name is taken only afterwards, so a refused
        // amount leaves both members as they were.
        double price = m_fPrice;
        if (!platform::ReadAmountEdit(m_editPrice, money::kPaymentField, price))
            return false;
        m_fPrice = price;
        m_strName = m_editName->text();
        return true;
    }
    m_editName->setText(m_strName);
    m_editPrice->setText(money::Format(m_fPrice));
    return true;
}

void CDlgTcgl::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CDlgTcgl::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    m_list->SetExtendedStyle(CDragDropListCtrl::kReportStyles);
    m_list->SetBkColor(Qt::white);
    m_list->SetDisableColor(Qt::white);
    m_header->Set3DFace(0xE2E2E2);
    m_list->SetColumns({{QStringLiteral("序号"), 80}, {QStringLiteral("名称"), 300}, {QStringLiteral("价格"), 120}});
    // Widgets start out enabled, so browsing mode has to be set explicitly before the dialog is
    // first seen.
    EnableEditing(false);
}

bool CDlgTcgl::Editing() const
{
    // There is no separate mode flag: 保存 is enabled only while editing, and the read notice is not
    // given that button, so a query does not disturb the answer.
    return m_btnSave->isEnabled();
}

void CDlgTcgl::EnableEditing(bool editing)
{
    // The list is locked during an edit as well, so the marked row cannot change under it.
    for (QWidget* control : std::initializer_list<QWidget*>{m_btnQuery, m_btnSet, m_btnAdd, m_btnModify, m_btnDelete, m_list})
        control->setEnabled(!editing);
    for (QWidget* control : std::initializer_list<QWidget*>{m_btnSave, m_btnAbandon, m_editName, m_editPrice})
        control->setEnabled(editing);
}

void CDlgTcgl::ClearEdit()
{
    m_strName.clear();
    m_fPrice = 0.0;
    // With the id back at 0 the next save would create a meal, so OnModify sets the id only after
    // calling this.
    m_nEditId = 0;
    UpdateData(false);
}

void CDlgTcgl::OnQuery()
{
    m_reading->FillList(
        m_list,
        std::make_shared<varnik::OpeningResult>(
            &g_mainGlobal,
            [kind = frontdesk::VenueKind()](CADODatabase& db, varnik::ResultRows& rows) {
                // 序号 is counted from 0 and has nothing to do with the meal's id, which travels as
                // the row's data.
                int row = 0;
                for (const SetMeal& meal : setmeal::List(db, kind))
                    rows.Add({{QString::number(row++), meal.name, money::Format(meal.price)}, meal.id});
            }),
        [this](QTreeWidgetItem* item, const platform::TextRow&) { m_list->AlignCells(item); });
}

void CDlgTcgl::OnSetItems()
{
    const int row = m_list->GetSelectionMark();
    if (row < 0) {
        MessageBox(this, QStringLiteral("请选择需要设置的项"), kPrompt, MB_OK);
        return;
    }
    // Picked items are written as they are chosen, so there is no result to fetch when this dialog
    // closes, and the list here shows only name and price, which it does not change.
    CDlgTcXmset items(nullptr);
    items.m_nSetMealId = int(m_list->GetItemData(row));
    RunModal(items);
}

void CDlgTcgl::OnAdd()
{
    // Clearing first drops the id and the text of an earlier edit, so the save that follows adds a
    // meal and does not overwrite one.
    ClearEdit();
    EnableEditing(true);
    m_editName->setFocus();
}

void CDlgTcgl::OnModify()
{
    // Runs before the selection is checked, so a press without a marked row leaves the fields
    // empty and the dialog in browsing mode.
    ClearEdit();
    const int row = m_list->GetSelectionMark();
    if (row < 0) {
        MessageBox(this, QStringLiteral("请选择需要更新的项"), kPrompt, MB_OK);
        return;
    }
    m_nEditId = int(m_list->GetItemData(row));
    SetMeal meal;
    // Name and price are read again from the database, not taken from the list, which may be
    // older. If no meal is found, the fields stay as ClearEdit left them.
    if (setmeal::Read(frontdesk::MainDb(), m_nEditId, meal)) {
        m_strName = meal.name;
        m_fPrice = meal.price;
    }
    UpdateData(false);
    EnableEditing(true);
}

void CDlgTcgl::OnDelete()
{
    const int row = m_list->GetSelectionMark();
    if (row < 0) {
        MessageBox(this, QStringLiteral("请选择需要删除的项"), kPrompt, MB_OK);
        return;
    }
    // Any answer but yes, closing the box included, leaves the meal alone.
    if (MessageBox(this, QStringLiteral("是否真的删除"), kPrompt, MB_YESNO) != IDYES)
        return;
    try {
        setmeal::Delete(frontdesk::MainDb(), int(m_list->GetItemData(row)));
    } catch (const CAdoError& error) {
        MessageBox(this, error.Description(), kPrompt, MB_OK);
        return;
    }
    // Reached only when the deletion raised no error. The row is taken out without a new query, so
    // the serials are not renumbered: deleting the middle one of 0, 1, 2 leaves 0 and 2 until the
    // next 查询.
    m_list->DeleteItem(row);
}

void CDlgTcgl::OnSave()
{
    // The refused amount has already been reported by the time this returns, and editing goes on.
    if (!UpdateData(true))
        return;
    if (m_strName.isEmpty()) {
        MessageBox(this, QStringLiteral("请录入套餐"), kPrompt, MB_OK);
        return;
    }
    // m_nEditId decides between the two uses: 0 after OnAdd, the marked meal's id after OnModify.
    switch (setmeal::Save(frontdesk::MainDb(), m_nEditId, m_strName, m_fPrice, frontdesk::VenueKind())) {
    case SetMealOutcome::Saved:
        // The list is not read again here, so a new or changed meal appears only after the next
        // 查询.
        ClearEdit();
        EnableEditing(false);
        return;
    case SetMealOutcome::Missing:
        MessageBox(this, QStringLiteral("该套餐已经被删除"), kPrompt, MB_OK);
        // Nothing is left to update once the meal is gone, so the edit ends as it does after a
        // save.
        ClearEdit();
        EnableEditing(false);
        return;
    case SetMealOutcome::InvalidPrice:
    case SetMealOutcome::Failed:
        // Editing stays on with the typed name and price in place, so the user can correct them
        // and save again.
        MessageBox(this, QStringLiteral("套餐没有保存"), kPrompt, MB_OK);
        return;
    }
}

void CDlgTcgl::OnAbandon()
{
    // Nothing was written during the edit, so dropping the fields and the id is enough to undo it.
    ClearEdit();
    EnableEditing(false);
}
