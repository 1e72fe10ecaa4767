#include "TypedFormPage.h"

#include "BaseDataPage.h"

#include <pages/LedgrinApp.h>

#include <Tablor/ADORecordset.h>
#include <Varnik/Global.h>

#include <platform/MessageBox.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <utility>

namespace basedata {

CTypedFormPage::CTypedFormPage(TypeSource types, std::vector<int> browseButtons, QWidget* parent)
    : QWidget(parent)
    , m_types(std::move(types))
    , m_browseButtons(std::move(browseButtons))
{
}

QPushButton* CTypedFormPage::Button(int id) const
{
    return findChild<QPushButton*>(QString::number(id));
}

QLineEdit* CTypedFormPage::Edit(int id) const
{
    const auto found = m_edits.find(id);
    return found == m_edits.end() ? nullptr : found->second;
}

QCheckBox* CTypedFormPage::Check(int id) const
{
    const auto found = m_checks.find(id);
    return found == m_checks.end() ? nullptr : found->second;
}

void CTypedFormPage::FillTypes()
{
    m_comboType->clear();
    CADORecordset rs(g_mainGlobal.GetConnection());
    if (rs.Open(m_types.sql, {SelectedData(m_comboSystem)})) {
        for (; !rs.IsEOF(); rs.MoveNext())
            m_comboType->addItem(rs.FieldString(m_types.nameColumn), rs.FieldInt(m_types.keyColumn));
    }
    if (m_comboType->count() > 0)
        m_comboType->setCurrentIndex(0);
}

void CTypedFormPage::EnableEdit(bool edit)
{
    m_comboSystem->setEnabled(!edit);
    m_comboType->setEnabled(!edit);
    for (int id : m_browseButtons)
        Button(id)->setEnabled(!edit);
    m_list->setEnabled(!edit);
    Button(1024)->setEnabled(edit);
    Button(1017)->setEnabled(edit);
    m_comboDepartment->setEnabled(edit);
    for (const auto& [id, box] : m_edits)
        box->setEnabled(edit);
    for (const auto& [id, box] : m_checks)
        box->setEnabled(edit);
}

bool CTypedFormPage::TakeSelectedRow()
{
    ClearEdit();
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item) {
        MessageBox(this, QStringLiteral("请选择需要更新的项"), QStringLiteral("提示"), MB_OK);
        return false;
    }
    m_nId = item->data(0, Qt::UserRole).toInt();
    return true;
}

void CTypedFormPage::OnSystemChange()
{
    FillTypes();
    RefreshList();
}

void CTypedFormPage::OnTypeChange()
{
    RefreshList();
}

void CTypedFormPage::OnQuery()
{
    RefreshList();
}

void CTypedFormPage::OnAdd()
{
    ClearEdit();
    EnableEdit(true);
}

void CTypedFormPage::OnCancelEdit()
{
    ClearEdit();
    EnableEdit(false);
}

} // namespace basedata
