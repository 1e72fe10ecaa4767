/*
 * Runs the shared part of a page that lists the rows of one type and edits them in a form.
 * ReadLists starts the chain of reads system, types, rows, and changing the system repeats it from
 * the types on. EnableEdit switches the page between browsing and editing, and the two sets of
 * controls are never enabled together. The derived page creates the controls and fills the member
 * pointers and maps, which must be done before ReadLists or EnableEdit is called.
 */
#include "TypedFormPage.h"

#include "BaseDataPage.h"

#include <pages/LedgrinApp.h>

#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/MessageBox.h>
#include <platform/OpeningRead.h>
#include <platform/OpeningReadControls.h>
#include <platform/PlainText.h>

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

// Finds the button by its object name, the id in decimal, so a page must name its buttons that
// way; null when no child has that name.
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

void CTypedFormPage::ReadLists()
{
    // The systems, then the types of the first, then its rows, each once
    // the one before is read; the departments beside them.
    FillSystemCombo(
        m_comboSystem, [this] { OnSystemChange(); },
        [this](const QString& failure) {
            platform::ShowComboReadFailure(m_comboType, failure);
            platform::ShowListReadFailure(m_list, failure);
        });
    // Runs beside the chain above, since the departments depend on neither the system nor the
    // type.
    platform::ShowOpeningRead(
        m_comboDepartment,
        varnik::OpeningRows(&g_mainGlobal, QStringLiteral("select * from tbl_js_bmb order by nbmsy"), {},
                            {QStringLiteral("strbmmc")}, QStringLiteral("nbmsy")),
        [combo = m_comboDepartment](const platform::RowResult& ended) {
            // A department typed meanwhile stays.
            const QString typed = platform::CurrentWholeText(combo);
            if (ended.GetState() != platform::RowResult::State::Complete) {
                platform::ShowComboReadFailure(combo, ended.FailureText());
            } else {
                for (const platform::TextRow& row : ended.Rows(0, ended.Count()))
                    combo->addItem(row.cells.value(0), row.key);
                combo->model()->sort(0);
            }
            // Adding the first item to an empty combo selects it, so the selection is dropped
            // before the typed text is put back. The order matters: clearing the selection also
            // clears the edit text.
            combo->setCurrentIndex(-1);
            platform::SetComboEditText(combo, typed);
        });
}

void CTypedFormPage::FillTypes(std::function<void()> filled)
{
    // The old types go at once, so none of the previous system's types can be chosen while the new
    // ones are being read.
    m_comboType->clear();
    platform::FillComboWhenRead(m_comboType,
                                varnik::OpeningRows(&g_mainGlobal, m_types.sql, {SelectedData(m_comboSystem)},
                                                    {m_types.nameColumn}, m_types.keyColumn),
                                std::move(filled),
                                [this](const QString& failure) { platform::ShowListReadFailure(m_list, failure); });
}

void CTypedFormPage::EnableEdit(bool edit)
{
    m_comboSystem->setEnabled(!edit);
    m_comboType->setEnabled(!edit);
    // Button's result is used unchecked here and below: each id in m_browseButtons, and 1024 and
    // 1017 too, must name an existing button.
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
    // The form is cleared even when no row turns out to be selected. It comes before m_nId is set,
    // so nothing ClearEdit does can overwrite the new key.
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
    // The list depends on the type shown, so it is refreshed only once the new types are in.
    FillTypes([this] { RefreshList(); });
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
    // m_nId is not set here, so the page's ClearEdit has to leave it at 0 for the form to count as
    // adding.
    ClearEdit();
    EnableEdit(true);
}

void CTypedFormPage::OnCancelEdit()
{
    ClearEdit();
    EnableEdit(false);
}

} // namespace basedata
