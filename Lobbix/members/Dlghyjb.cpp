/*
 * Keeps the list of member grades and a form that edits one of them, switching between browsing
 * and editing. EnableEdit holds the two modes apart by enabling opposite sets of controls. OnAdd
 * and OnEdit fill the form and enter editing; OnSave and OnAbandon clear it and return to
 * browsing. m_nGradeID carries the identity of the edited grade from OnEdit to OnSave, and zero
 * stands for a new one. The list is read from the database once, and after that OnSave and
 * OnDelete change its rows in place.
 */
#include "Dlghyjb.h"

#include "MemberRecords.h"

#include <common/AppContext.h>
#include <common/ColumnSizes.h>

#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/DialogControls.h>
#include <platform/EditInput.h>
#include <platform/MessageBox.h>
#include <platform/Money.h>
#include <platform/OpeningReadControls.h>

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kPrompt = QStringLiteral("提示");

// Gives up to six significant digits without trailing zeros, so 0.85 shows as 0.85 and 1.0 as 1.
QString Rate(double value)
{
    return QString::number(value, 'g', 6);
}

// The order of the texts must match the column order given to the list in the constructor.
// FillList and OnSave both use it, so a saved row looks the same as one read from the database.
QStringList ListTexts(const members::MemberGrade& grade)
{
    return {grade.name, money::Format(grade.rechargeAmount), money::Format(grade.discount), money::Format(grade.ratio),
            grade.allDiscount ? QStringLiteral("是") : QStringLiteral("否")};
}

} // namespace

CDlghyjb::CDlghyjb(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("182"));
    setWindowTitle(QStringLiteral("会员级别"));

    m_editName = platform::NumberedEdit(this, 1094);
    platform::LimitGbkBytes(m_editName, columnsize::kGradeName);
    m_editAmount = platform::NumberedEdit(this, 1095);
    m_editDiscount = platform::NumberedEdit(this, 1096);
    m_editRatio = platform::NumberedEdit(this, 1097);
    m_checkAll = platform::NumberedCheck(this, 1231, QStringLiteral("全部折扣"));
    m_list = platform::NumberedList(this, 1088,
                                    {{QStringLiteral("会员等级"), 200},
                                     {QStringLiteral("储值金额"), 120},
                                     {QStringLiteral("优惠比例"), 120},
                                     {QStringLiteral("折兑比例"), 120},
                                     {QStringLiteral("全部折扣"), 120}});

    auto* fields = new QGridLayout;
    const std::pair<const char*, QLineEdit*> rows[] = {
        {"等级名称", m_editName}, {"储值金额", m_editAmount}, {"优惠比例", m_editDiscount}, {"折兑比例", m_editRatio}};
    int row = 0;
    for (const auto& [caption, edit] : rows) {
        // Two caption and edit pairs share a grid row. The third entry (row = 2) lands in grid row
        // 1, columns 0 and 1, and the fourth in columns 2 and 3 of the same row, which leaves grid
        // row 2 for the check box.
        fields->addWidget(new QLabel(QString::fromUtf8(caption), this), row / 2, (row % 2) * 2);
        fields->addWidget(edit, row / 2, (row % 2) * 2 + 1);
        ++row;
    }
    fields->addWidget(m_checkAll, 2, 0, 1, 2);

    const platform::ButtonRow buttons = platform::MakeButtonRow(
        this, {{1008, QStringLiteral("添加")}, {1009, QStringLiteral("更新")}, {1091, QStringLiteral("删除")},
               {1011, QStringLiteral("保存")}, {1012, QStringLiteral("放弃")}});
    m_btnAdd = buttons.Button(1008);
    m_btnEdit = buttons.Button(1009);
    m_btnDelete = buttons.Button(1091);
    m_btnSave = buttons.Button(1011);
    m_btnAbandon = buttons.Button(1012);
    connect(m_btnAdd, &QPushButton::clicked, this, &CDlghyjb::OnAdd);
    connect(m_btnEdit, &QPushButton::clicked, this, &CDlghyjb::OnEdit);
    connect(m_btnDelete, &QPushButton::clicked, this, &CDlghyjb::OnDelete);
    connect(m_btnSave, &QPushButton::clicked, this, &CDlghyjb::OnSave);
    connect(m_btnAbandon, &QPushButton::clicked, this, &CDlghyjb::OnAbandon);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(fields);
    layout->addLayout(buttons.layout);
    resize(720, 420);

    new platform::DialogKeys(this, [this] { OnOK(); }, [this] { OnCancel(); });
    UpdateData(false);
}

void CDlghyjb::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

void CDlghyjb::OnInitDialog()
{
    // As a public slot this can also be called directly; a second run would fill the list again
    // and drop the form out of editing.
    if (m_initialised)
        return;
    m_initialised = true;
    FillList();
    EnableEdit(false);
}

bool CDlghyjb::UpdateData(bool save)
{
    if (!save) {
        m_editName->setText(m_strName);
        m_editAmount->setText(money::Format(m_fChuzhijine));
        m_editDiscount->setText(Rate(m_fDiscount));
        m_editRatio->setText(Rate(m_fZheduibili));
        m_checkAll->setChecked(m_bAllDiscount != 0);
        return true;
    }
    // The numbers are parsed into locals first and the members assigned only after all three pass.
    // A refusal on the ratio therefore doesn't leave a new amount beside an old ratio.
    double amount = m_fChuzhijine, discount = m_fDiscount, ratio = m_fZheduibili;
    if (!platform::ReadAmountEdit(m_editAmount, money::kPaymentField, amount)
        || !platform::ReadAmountEdit(m_editDiscount, money::kRateField, discount)
        || !platform::ReadAmountEdit(m_editRatio, members::kRechargeRatioField, ratio))
        return false;
    m_strName = m_editName->text();
    m_fChuzhijine = amount;
    m_fDiscount = discount;
    m_fZheduibili = ratio;
    m_bAllDiscount = m_checkAll->isChecked() ? 1 : 0;
    return true;
}

void CDlghyjb::FillList()
{
    m_list->clear();
    // The reading function works only with the connection passed to it and touches no widget,
    // because it runs off the window's thread. Each row carries the grade's id next to its texts;
    // the other methods look for that id under Qt::UserRole in column 0.
    platform::FillListWhenRead(
        m_list, std::make_shared<varnik::OpeningResult>(&g_memberGlobal, [](CADODatabase& db, varnik::ResultRows& rows) {
            for (const members::MemberGrade& grade : members::ReadGrades(db))
                rows.Add({ListTexts(grade), grade.id});
        }));
}

void CDlghyjb::EnableEdit(bool editing)
{
    // The list is locked along with the browse buttons, so the selection can't move to another
    // grade while one is in the form. The enabled state of the save button also serves OnSave as
    // the sign that editing is on.
    for (QWidget* browse : std::initializer_list<QWidget*>{m_btnAdd, m_btnEdit, m_btnDelete, m_list})
        browse->setEnabled(!editing);
    for (QWidget* edit : std::initializer_list<QWidget*>{m_btnSave, m_btnAbandon, m_checkAll, m_editName, m_editAmount,
                                                         m_editDiscount, m_editRatio})
        edit->setEnabled(editing);
}

void CDlghyjb::ClearForm()
{
    m_strName.clear();
    m_fChuzhijine = m_fDiscount = m_fZheduibili = 0.0;
    m_bAllDiscount = 0;
    // Without this reset, a grade added after an edit would be saved under the edited grade's id.
    m_nGradeID = 0;
    UpdateData(false);
}

void CDlghyjb::OnAdd()
{
    ClearForm();
    EnableEdit(true);
    m_editName->setFocus();
}

void CDlghyjb::OnEdit()
{
    ClearForm();
    QTreeWidgetItem* item = m_list->currentItem();
    // The current item of a tree widget need not be selected, so both are checked before its id is
    // used.
    if (!item || !item->isSelected()) {
        MessageBox(this, QStringLiteral("请选择需要更新的项"), kPrompt, MB_OK);
        return;
    }
    m_nGradeID = item->data(0, Qt::UserRole).toInt();
    members::MemberGrade grade;
    // The values come from the database rather than from the row's formatted texts, so the form
    // starts from what is stored now.
    if (members::ReadGrade(*g_memberGlobal.GetConnection(), m_nGradeID, grade)) {
        m_strName = grade.name;
        m_fChuzhijine = grade.rechargeAmount;
        m_fDiscount = grade.discount;
        m_fZheduibili = grade.ratio;
        m_bAllDiscount = grade.allDiscount ? 1 : 0;
    }
    UpdateData(false);
    EnableEdit(true);
}

void CDlghyjb::OnDelete()
{
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item || !item->isSelected()) {
        MessageBox(this, QStringLiteral("请选择需要删除的项"), kPrompt, MB_OK);
        return;
    }
    if (MessageBox(this, QStringLiteral("是否真的删除"), kPrompt, MB_YESNO) != IDYES)
        return;
    QString error;
    if (!members::DeleteGrade(*g_memberGlobal.GetConnection(), item->data(0, Qt::UserRole).toInt(), error)) {
        MessageBox(this, error, kPrompt, MB_OK);
        return;
    }
    // Deleting the item also takes it out of the tree. It happens only after the database delete
    // succeeded, so a refused delete keeps its row.
    delete item;
}

void CDlghyjb::OnSave()
{
    // Does nothing outside editing. When UpdateData returns false the refusal has already been
    // shown, and the form stays open with what was typed.
    if (!m_btnSave->isEnabled() || !UpdateData(true))
        return;
    if (m_strName.isEmpty()) {
        MessageBox(this, QStringLiteral("请输入名称"), kPrompt, MB_OK);
        return;
    }
    members::MemberGrade grade;
    grade.id = m_nGradeID;
    grade.name = m_strName;
    grade.rechargeAmount = m_fChuzhijine;
    grade.discount = m_fDiscount;
    grade.ratio = m_fZheduibili;
    grade.allDiscount = m_bAllDiscount;
    QString error;
    if (!members::SaveGrade(*g_memberGlobal.GetConnection(), grade, error)) {
        MessageBox(this, error, kPrompt, MB_OK);
        return;
    }
    QTreeWidgetItem* item = nullptr;
    // Looks for the row that carries the saved id and stops at the first match. An edited grade
    // gets its row rewritten; when no row matches, one is appended at the end.
    for (int row = 0; row < m_list->topLevelItemCount() && !item; ++row)
        if (m_list->topLevelItem(row)->data(0, Qt::UserRole).toInt() == grade.id)
            item = m_list->topLevelItem(row);
    if (!item)
        item = new QTreeWidgetItem(m_list);
    const QStringList texts = ListTexts(grade);
    for (int column = 0; column < texts.size(); ++column)
        item->setText(column, texts[column]);
    item->setData(0, Qt::UserRole, grade.id);
    ClearForm();
    EnableEdit(false);
}

void CDlghyjb::OnAbandon()
{
    ClearForm();
    EnableEdit(false);
}

void CDlghyjb::OnCancel()
{
    reject();
}
