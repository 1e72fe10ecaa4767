/*
 * Edits the consumption items of the type chosen in the combos. One table, Fields, drives the
 * whole form: the constructor builds a control for each entry, and ClearEdit, OnModify and OnSave
 * walk the same entries to reset, load and write them. CTypedFormPage supplies the combos' slots,
 * the add and cancel steps and the shared m_nId, which is 0 for a new item and otherwise the key
 * of the one being edited. OnSave checks the whole form before it opens the table, then clears the
 * form and reads the list again.
 */
#include "DlgJcXfxm.h"

#include "BaseDataPage.h"
#include "DlgJcBzxhsz.h"

#include <pages/LedgrinApp.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/AmountParser.h>
#include <platform/DialogControls.h>
#include <platform/EditInput.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/OpeningReadControls.h>
#include <platform/PlainText.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <limits>

using basedata::FloatText;
using basedata::SelectedData;

namespace {

const QString kPrompt = QStringLiteral("提示");

// Selling and settlement prices may be below 0 (an item that gives money
// back); a typed price still has to be a number of cents.
constexpr money::AmountField kItemPriceField{-money::kLargestTypedAmount, money::kLargestTypedAmount, 2};

// Decides a field's control, starting text and way of reading. Price, Rate and Money are all
// doubles, each checked against its own AmountField.
enum class Kind { Text, Price, Rate, Money, Integer, Check };

// id is both the control's number and its key in m_checks (Kind::Check) or m_edits (the other
// kinds). label is decoded as UTF-8 but column as Latin-1, so column names have to stay plain
// ASCII.
struct ItemField {
    int id;
    const char* label;
    const char* column;
    Kind kind;
};

// The form in the order of the page; 部门 is its own combo.
const std::vector<ItemField>& Fields()
{
    // A new entry here is enough to have a plain field shown, loaded, cleared and saved, provided
    // tbl_base_xfxm has the column. The order fixes the place in the grid; 1030, 1031 and 1103 are
    // also used by number further down.
    static const std::vector<ItemField> fields{
        {1030, "消费项目", "strxfxmname", Kind::Text},
        {1031, "简    拼", "strxmjp", Kind::Text},
        {1032, "价    格", "fjg", Kind::Price},
        {1027, "需要技师", "nxyjs", Kind::Check},
        {1028, "自身库存", "nsfkc", Kind::Check},
        {1033, "不打折", "nybdz", Kind::Check},
        {1103, "原材料", "nsfyl", Kind::Check},
        {1037, "结算价格", "fcgjg", Kind::Price},
        {1036, "折 扣 率", "fxfzkl", Kind::Rate},
        {1034, "销售提成", "fxstc", Kind::Money},
        {1097, "不计入最低消费", "nbjrzdxf", Kind::Check},
        {1001, "编    号", "strxmbh", Kind::Text},
        {1035, "出品打印", "ndyjbh", Kind::Integer},
        {1130, "时长", "nsjcd", Kind::Integer},
    };
    return fields;
}

// OnSave calls this only for Price, Rate and Money, so the default branch stands for Price.
money::AmountField AmountFieldOf(Kind kind)
{
    switch (kind) {
    case Kind::Rate:
        return money::kRateField;
    case Kind::Money:
        return money::kPaymentField;
    default:
        return kItemPriceField;
    }
}

} // namespace

CDlgJcXfxm::CDlgJcXfxm(QWidget* parent)
    : CTypedFormPage({QStringLiteral("select * from tbl_base_xflx where nxtlbIndex=? order by nxfIndex"),
                      QStringLiteral("strxflxName"), QStringLiteral("nxfIndex")},
                     {1015, 1012, 1013, 1014, 1018, 1016, 1019}, parent)
{
    setObjectName(QStringLiteral("137"));
    setWindowTitle(QStringLiteral("消费项目"));
    m_comboSystem = platform::NumberedDropList(this, 1008);
    m_comboType = platform::NumberedDropList(this, 1029);
    const platform::ButtonRow top = platform::MakeButtonRow(
        this, {{1015, QStringLiteral("查询")}, {1018, QStringLiteral("允许打折")}, {1016, QStringLiteral("全不打折")},
               {1019, QStringLiteral("设置原料消耗")}});
    const platform::ButtonRow edit = platform::MakeButtonRow(
        this, {{1012, QStringLiteral("添加")}, {1013, QStringLiteral("修改")}, {1014, QStringLiteral("删除")},
               {1024, QStringLiteral("保存")}, {1017, QStringLiteral("取消")}});
    // QComboBox sends activated only when the user makes a choice, so filling or selecting in code
    // does not run these slots.
    connect(m_comboSystem, &QComboBox::activated, this, &CDlgJcXfxm::OnSystemChange);
    connect(m_comboType, &QComboBox::activated, this, &CDlgJcXfxm::OnTypeChange);
    connect(top.Button(1015), &QPushButton::clicked, this, &CDlgJcXfxm::OnQuery);
    connect(top.Button(1018), &QPushButton::clicked, this, &CDlgJcXfxm::OnAllowDiscount);
    connect(top.Button(1016), &QPushButton::clicked, this, &CDlgJcXfxm::OnNoDiscount);
    connect(top.Button(1019), &QPushButton::clicked, this, &CDlgJcXfxm::OnSetMaterials);
    connect(edit.Button(1012), &QPushButton::clicked, this, &CDlgJcXfxm::OnAdd);
    connect(edit.Button(1013), &QPushButton::clicked, this, &CDlgJcXfxm::OnModify);
    connect(edit.Button(1014), &QPushButton::clicked, this, &CDlgJcXfxm::OnDelete);
    connect(edit.Button(1024), &QPushButton::clicked, this, &CDlgJcXfxm::OnSave);
    connect(edit.Button(1017), &QPushButton::clicked, this, &CDlgJcXfxm::OnCancelEdit);

    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("系统"), this));
    filters->addWidget(m_comboSystem);
    filters->addWidget(new QLabel(QStringLiteral("消费类型"), this));
    filters->addWidget(m_comboType);
    filters->addLayout(top.layout, 1);

    auto* form = new QGridLayout;
    int cell = 0;
    // Four fields go in a row, each with a label column and a control column. 价格 is cell 2: row 0,
    // columns 4 and 5; 折扣率 is cell 8: row 2, columns 0 and 1. A check box carries its own label,
    // so its label column stays empty.
    for (const ItemField& field : Fields()) {
        const QString label = QString::fromUtf8(field.label);
        QWidget* control = nullptr;
        if (field.kind == Kind::Check) {
            m_checks[field.id] = platform::NumberedCheck(this, field.id, label);
            control = m_checks[field.id];
        } else {
            QLineEdit* box = platform::NumberedEdit(this, field.id);
            if (field.kind == Kind::Text)
                platform::LimitGbkBytes(box, 50);
            m_edits[field.id] = box;
            control = box;
            form->addWidget(new QLabel(label, this), cell / 4, (cell % 4) * 2);
        }
        form->addWidget(control, cell / 4, (cell % 4) * 2 + 1);
        ++cell;
    }
    m_comboDepartment = new QComboBox(this);
    m_comboDepartment->setObjectName(QStringLiteral("1093"));
    m_comboDepartment->setEditable(true);
    // By default Enter in an editable combo adds the typed text to its choices; NoInsert keeps the
    // choices as they were filled.
    m_comboDepartment->setInsertPolicy(QComboBox::NoInsert);
    platform::LimitGbkBytes(m_comboDepartment->lineEdit(), 50);
    // The 14 fields leave cell at 14, which puts 部门 in row 3, columns 4 and 5.
    form->addWidget(new QLabel(QStringLiteral("部门"), this), cell / 4, (cell % 4) * 2);
    form->addWidget(m_comboDepartment, cell / 4, (cell % 4) * 2 + 1);
    // textEdited is sent for input by the user but not for setText, so ClearEdit and OnModify can
    // fill the name without the initials being computed again.
    connect(m_edits[1030], &QLineEdit::textEdited, this, &CDlgJcXfxm::OnNameChange);

    m_list = platform::NumberedList(this, 1023,
                                    {{QStringLiteral("消费项目"), 200},
                                     {QStringLiteral("简拼"), 80},
                                     {QStringLiteral("编码"), 100},
                                     {QStringLiteral("价格"), 80},
                                     {QStringLiteral("折扣率"), 80},
                                     {QStringLiteral("需要技师"), 80}});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addLayout(edit.layout);
    layout->addLayout(form);
    layout->addWidget(m_list, 1);

    // These calls need every control in place, so they close the constructor. ClearEdit passes
    // over 部门, which is why the combo is emptied separately before ReadLists.
    ClearEdit();
    EnableEdit(false);
    m_comboDepartment->setCurrentIndex(-1);
    m_comboDepartment->setEditText(QString());
    ReadLists();
}

void CDlgJcXfxm::RefreshList()
{
    // The type is captured by value before the read is set up, so the query does not touch the
    // combo.
    auto read = std::make_shared<varnik::OpeningResult>(
        &g_mainGlobal, [type = SelectedData(m_comboType)](CADODatabase& db, varnik::ResultRows& rows) {
            CADORecordset rs(&db);
            varnik::OpenOrFail(rs, QStringLiteral("select * from tbl_base_xfxm where nxfIndex=? order by nxfxmIndex"),
                               {type});
            // Price and rate are rounded for display, so a rate of 0.876 shows as 0.88. The key
            // goes along with the row, and OnModify loads the exact values from the table by it.
            for (; !rs.IsEOF(); rs.MoveNext())
                rows.Add({{rs.FieldString(QStringLiteral("strxfxmname")), rs.FieldString(QStringLiteral("strxmjp")),
                           rs.FieldString(QStringLiteral("strxmbh")),
                           QString::asprintf("%.02f", rs.FieldFloat(QStringLiteral("fjg"))),
                           QString::asprintf("%.02f", rs.FieldFloat(QStringLiteral("fxfzkl"))),
                           rs.FieldInt(QStringLiteral("nxyjs")) != 0 ? QStringLiteral("是") : QStringLiteral("否")},
                          rs.FieldInt(QStringLiteral("nxfxmIndex"))});
        });
    platform::FillListWhenRead(m_list, std::move(read));
}

void CDlgJcXfxm::ClearEdit()
{
    // 部门 and 原材料 stay for the next item.
    for (const ItemField& field : Fields()) {
        if (field.id == 1103)
            continue;
        if (field.kind == Kind::Check)
            m_checks[field.id]->setChecked(false);
        else if (field.kind == Kind::Text)
            m_edits[field.id]->clear();
        else if (field.kind == Kind::Rate)
            m_edits[field.id]->setText(QStringLiteral("1"));
        else
            m_edits[field.id]->setText(QStringLiteral("0"));
    }
    m_nId = 0;
}

void CDlgJcXfxm::OnNameChange()
{
    m_edits[1031]->setText(g_mainGlobal.GetJp(m_edits[1030]->text()));
}

void CDlgJcXfxm::OnModify()
{
    // Has to come first: the query below looks the item up by the m_nId of the selected row.
    // Without a selection the page stays in browse mode.
    if (!TakeSelectedRow())
        return;
    CADORecordset rs(g_mainGlobal.GetConnection());
    if (rs.Open(QStringLiteral("select * from tbl_base_xfxm where nxfxmIndex =?"), {m_nId}) && !rs.IsEOF()) {
        for (const ItemField& field : Fields()) {
            const QString column = QLatin1String(field.column);
            switch (field.kind) {
            case Kind::Check:
                // Any value but 0 counts as checked, and OnSave writes 1 for a checked box, so a
                // stored 2 becomes 1 at the next save.
                m_checks[field.id]->setChecked(rs.FieldInt(column) != 0);
                break;
            case Kind::Text:
                m_edits[field.id]->setText(rs.FieldString(column));
                break;
            case Kind::Integer:
                m_edits[field.id]->setText(QString::number(rs.FieldInt(column)));
                break;
            default:
                m_edits[field.id]->setText(FloatText(rs.FieldFloat(column)));
                break;
            }
        }
        platform::SetComboEditText(m_comboDepartment, rs.FieldString(QStringLiteral("strbmmc")));
    }
    EnableEdit(true);
}

void CDlgJcXfxm::OnDelete()
{
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item) {
        MessageBox(this, QStringLiteral("请选择需要删除的项"), kPrompt, MB_OK);
        return;
    }
    if (MessageBox(this, QStringLiteral("是否真的删除"), kPrompt, MB_YESNO) != IDYES)
        return;
    try {
        CADORecordset rs(g_mainGlobal.GetConnection());
        // A single statement needs no transaction, unlike the delete of a whole type in
        // CDlgJcXflx, which clears two tables.
        rs.Execute(QStringLiteral("delete from tbl_base_xfxm where nxfxmIndex =?"), {item->data(0, Qt::UserRole)});
    } catch (const CAdoError& error) {
        MessageBox(this, error.Description(), QStringLiteral("错误"), MB_OK);
        return;
    }
    // The row leaves the list only after the table has let it go; on an error the return above
    // keeps it.
    delete item;
    QString failure;
    if (!g_mainGlobal.WriteSystemLog(QStringLiteral("删除消费设置"), &failure))
        MessageBox(this, CGlobal::LogNotWrittenText(QStringLiteral("消费设置已删除"), failure), kPrompt, MB_OK);
}

void CDlgJcXfxm::OnSave()
{
    // Every value is collected here by column name before the database is touched. The first
    // number refused ends the save with nothing written, the form still in edit mode and the other
    // entries intact.
    std::map<QString, QVariant> values;
    for (const ItemField& field : Fields()) {
        const QString column = QLatin1String(field.column);
        switch (field.kind) {
        case Kind::Check:
            values[column] = m_checks[field.id]->isChecked() ? 1 : 0;
            break;
        case Kind::Text:
            values[column] = m_edits[field.id]->text();
            break;
        case Kind::Integer: {
            int value = 0;
            // 0 is the lowest integer taken, so neither 出品打印 nor 时长 can be saved as negative.
            if (!basedata::ReadIntegerEdit(m_edits[field.id], 0, std::numeric_limits<int>::max(), value))
                return;
            values[column] = value;
            break;
        }
        default: {
            double value = 0.0;
            if (!platform::ReadAmountEdit(m_edits[field.id], AmountFieldOf(field.kind), value))
                return;
            values[column] = value;
            break;
        }
        }
    }
    values[QStringLiteral("strbmmc")] = platform::CurrentWholeText(m_comboDepartment);
    if (values[QStringLiteral("strxfxmname")].toString().isEmpty()) {
        MessageBox(this, QStringLiteral("请录入消费项目"), kPrompt, MB_OK);
        return;
    }
    // The type's key and name are both written to the item below, so a save without a chosen type
    // has to stop here.
    if (m_comboType->currentIndex() < 0) {
        MessageBox(this, QStringLiteral("请选择消费类型"), kPrompt, MB_OK);
        return;
    }
    const int system = SelectedData(m_comboSystem);
    const int type = SelectedData(m_comboType);
    try {
        CADORecordset rs(g_mainGlobal.GetConnection());
        const bool adding = m_nId < 1;
        if (adding) {
            // No row equals NULL in standard SQL, so the recordset opens empty and AddNew supplies
            // the row to fill.
            rs.Open(QStringLiteral("select * from tbl_base_xfxm where nxfxmIndex=NULL"));
            rs.AddNew();
            // The stock is kept by stock management from here on.
            rs.SetField(QStringLiteral("fkcsl"), 0.0);
        } else if (!rs.Open(QStringLiteral("select * from tbl_base_xfxm where nxfxmIndex=?"), {m_nId}) || rs.IsEOF()) {
            MessageBox(this, QStringLiteral("该项已不存在。"), kPrompt, MB_OK);
            return;
        }
        // An edit writes these columns and the three below and no others, so fkcsl, set to 0 for a
        // new item, keeps its value.
        for (const auto& [column, value] : values)
            rs.SetField(column, value);
        rs.SetField(QStringLiteral("nxfIndex"), type);
        // The item holds its type by key and by name. Both come from the same combo, so they agree
        // at the time of saving.
        rs.SetField(QStringLiteral("strxflxName"), platform::CurrentWholeText(m_comboType));
        rs.SetField(QStringLiteral("nxtlbIndex"), system);
        rs.Update();
    } catch (const CAdoError& error) {
        MessageBox(this, error.Description(), QStringLiteral("错误"), MB_OK);
        return;
    }
    QString failure;
    // Tested before ClearEdit sets m_nId to 0; adding an item writes no log entry. The item is
    // already stored, so a failed log is only reported.
    if (m_nId >= 1 && !g_mainGlobal.WriteSystemLog(QStringLiteral("更新消费设置"), &failure))
        MessageBox(this, CGlobal::LogNotWrittenText(QStringLiteral("消费设置已更新"), failure), kPrompt, MB_OK);
    ClearEdit();
    EnableEdit(false);
    // The saved row shows at once, without 查询.
    RefreshList();
}

void CDlgJcXfxm::SetNeverDiscount(int flag)
{
    // The keys come from the rows in the list, not from a query by type, so exactly the items on
    // screen are changed. An empty list gives no keys and no updates.
    QVariantList keys;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        keys << m_list->topLevelItem(i)->data(0, Qt::UserRole);
    CADODatabase& db = *g_mainGlobal.GetConnection();
    try {
        // One transaction covers all the updates: if the third of five fails, the first two are
        // taken back as well. The list has no 不打折 column, so it needs no refresh afterwards.
        db.RunInTransaction([&] {
            CADORecordset rs(&db);
            for (const QVariant& key : keys)
                rs.Execute(QStringLiteral("update tbl_base_xfxm set nybdz=? where nxfxmIndex =?"), {flag, key});
        });
    } catch (const CAdoError& error) {
        MessageBox(this, error.Description(), QStringLiteral("错误"), MB_OK);
    }
}

void CDlgJcXfxm::OnAllowDiscount()
{
    SetNeverDiscount(0);
}

void CDlgJcXfxm::OnNoDiscount()
{
    SetNeverDiscount(1);
}

void CDlgJcXfxm::OnSetMaterials()
{
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item) {
        MessageBox(this, QStringLiteral("请选择需要设置原料消费的项"), kPrompt, MB_OK);
        return;
    }
    // The recipe dialog receives just the item's key, nxfxmIndex, and this page as its parent; its
    // result is not used here.
    CDlgJcBzxhsz dialog(item->data(0, Qt::UserRole).toInt(), this);
    RunModal(dialog);
}
