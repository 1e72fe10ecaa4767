/*
 * Runs a table-editing page from the PageSetup it is given: the constructor builds buttons, edits
 * and list from it, and the handlers put their SQL together from its table, key and column names.
 * EnableEdit switches between browse and edit mode; OnAdd and OnModify enter edit mode, a
 * completed OnSave or OnCancelEdit leaves it. m_nId carries the choice between insert and update
 * to OnSave, so ClearEdit, which zeroes it, has to run before a key is taken and after the save
 * has used it. Lists are read in the background, while modify, save and delete use the main
 * connection directly.
 */
#include "BaseDataPage.h"

#include <pages/LedgrinApp.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/DialogControls.h>
#include <platform/EditInput.h>
#include <platform/MessageBox.h>
#include <platform/OpeningReadControls.h>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace basedata {

namespace {

const QString kPrompt = QStringLiteral("提示");

// Amounts show two decimals, so 12.5 becomes 12.50. The Text case leaves the switch and shares the
// final return, which also gives the function a value on every path.
QString CellText(CADORecordset& rs, const PageListColumn& column)
{
    switch (column.kind) {
    case FieldKind::Amount:
        return QString::asprintf("%.02f", rs.FieldFloat(column.column));
    case FieldKind::Integer:
        return QString::number(rs.FieldInt(column.column));
    case FieldKind::Text:
        break;
    }
    return rs.FieldString(column.column);
}

} // namespace

// The trimmed text goes through toInt, which clears ok for empty text, for letters and for numbers
// outside int; these get the first message, a number outside the range gets the second. With a
// range of 0 to 3, " 2 " gives 2, "1.5" is no integer and "4" is told the range. value is written
// only on success, so the caller's own value survives a refusal.
bool ReadIntegerEdit(QLineEdit* edit, int minimum, int maximum, int& value)
{
    bool ok = false;
    const int read = edit->text().trimmed().toInt(&ok);
    QString refusal;
    if (!ok)
        refusal = QStringLiteral("请输入一个整数。");
    else if (read < minimum || read > maximum)
        refusal = QStringLiteral("请输入一个介于 %1 和 %2 之间的整数。").arg(minimum).arg(maximum);
    if (!refusal.isEmpty()) {
        MessageBox(edit->window(), refusal, kPrompt, MB_OK);
        // Set after the message box returns, with everything selected, so that typing replaces the
        // refused text.
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    value = read;
    return true;
}

// Returns before the combo has its entries. Work that depends on the selected system belongs in
// `filled`, not after the call.
void FillSystemCombo(QComboBox* combo, std::function<void()> filled, std::function<void(const QString&)> failed)
{
    platform::FillComboWhenRead(
        combo,
        varnik::OpeningRows(&g_mainGlobal, QStringLiteral("select * from tbl_dic_xtlb order by nxtlbIndex"), {},
                            {QStringLiteral("strxtlbname")}, QStringLiteral("nxtlbIndex")),
        std::move(filled), std::move(failed));
}

bool HasChoice(QWidget* page, const QComboBox* combo, const QString& prompt)
{
    // Qt gives index -1 both for an empty combo and for one with nothing selected, so this one
    // test covers both.
    if (combo->currentIndex() >= 0)
        return true;
    MessageBox(page, prompt, kPrompt, MB_OK);
    return false;
}

// Without the test on the index, an empty combo would give an invalid QVariant, whose toInt() is 0
// and could not be told from a real key of 0.
int SelectedData(const QComboBox* combo)
{
    return combo->currentIndex() < 0 ? -1 : combo->currentData().toInt();
}

// Trailing zeros drop out: 12.50 shows as 12.5 and 3.00 as 3, unlike the list cells, which keep
// two decimals.
QString FloatText(double value)
{
    return QString::number(value, 'g', 6);
}

// Order matters here: EnableEdit reaches the buttons, the edits and m_list, and RefreshList needs
// m_list and the combo, so both are called once everything exists.
CBaseDataPage::CBaseDataPage(const PageSetup& setup, QWidget* parent)
    : QWidget(parent)
    , m_setup(setup)
{
    setObjectName(QString::number(setup.idd));
    setWindowTitle(setup.title);
    const platform::ButtonRow buttons = platform::MakeButtonRow(
        this, {{1015, QStringLiteral("查询")}, {1012, QStringLiteral("添加")}, {1013, QStringLiteral("修改")},
               {1014, QStringLiteral("删除")}, {1024, QStringLiteral("保存")}, {1017, QStringLiteral("取消")}});
    connect(buttons.Button(1015), &QPushButton::clicked, this, &CBaseDataPage::OnQuery);
    connect(buttons.Button(1012), &QPushButton::clicked, this, &CBaseDataPage::OnAdd);
    connect(buttons.Button(1013), &QPushButton::clicked, this, &CBaseDataPage::OnModify);
    connect(buttons.Button(1014), &QPushButton::clicked, this, &CBaseDataPage::OnDelete);
    connect(buttons.Button(1024), &QPushButton::clicked, this, &CBaseDataPage::OnSave);
    connect(buttons.Button(1017), &QPushButton::clicked, this, &CBaseDataPage::OnCancelEdit);

    auto* fields = new QGridLayout;
    int cell = 0;
    // The combo takes cell 0 of the form, so the first field then starts at cell 1, beside it.
    if (setup.systemCombo) {
        m_comboSystem = platform::NumberedDropList(this, 1008);
        fields->addWidget(new QLabel(QStringLiteral("系统"), this), 0, 0);
        fields->addWidget(m_comboSystem, 0, 1);
        ++cell;
    }
    for (const PageField& field : setup.fields) {
        QLineEdit* edit = platform::NumberedEdit(this, field.id);
        if (field.kind == FieldKind::Text)
            platform::LimitGbkBytes(edit, field.gbkBytes);
        m_edits[field.id] = edit;
        // A cell is two grid columns, label and edit, with three cells to a row: cell 4 lands in
        // row 1, columns 2 and 3.
        fields->addWidget(new QLabel(field.label, this), cell / 3, (cell % 3) * 2);
        fields->addWidget(edit, cell / 3, (cell % 3) * 2 + 1);
        ++cell;
    }

    m_list = platform::NumberedList(this, setup.listId, {});
    QStringList titles;
    for (const PageListColumn& column : setup.listColumns)
        titles << column.title;
    m_list->setHeaderLabels(titles);
    // The widths come after setHeaderLabels, which creates the columns they apply to.
    for (int i = 0; i < int(setup.listColumns.size()); ++i)
        m_list->setColumnWidth(i, setup.listColumns[i].width);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons.layout);
    layout->addLayout(fields);
    layout->addWidget(m_list, 1);

    EnableEdit(false);
    // The list of a page with a 系统 combo follows the system shown: it is
    // read once the systems are.
    if (m_comboSystem)
        FillSystemCombo(
            m_comboSystem, [this] { RefreshList(); },
            [this](const QString& failure) { platform::ShowListReadFailure(m_list, failure); });
    else
        RefreshList();
}

// Finds the button by its object name, which is the control number as text. The result is null for
// a number the page has no button for, so the ids used in EnableEdit must match those of the row
// built in the constructor.
QPushButton* CBaseDataPage::Button(int id) const
{
    return findChild<QPushButton*>(QString::number(id));
}

// Uses find because operator[] would add a null entry for an unknown id; such an id gives null
// here.
QLineEdit* CBaseDataPage::Edit(int id) const
{
    const auto found = m_edits.find(id);
    return found == m_edits.end() ? nullptr : found->second;
}

// Prepares the read and hands it over; the rows appear later. The closure copies the query,
// columns and key out of m_setup because it runs off the window's thread and must not depend on
// the page.
void CBaseDataPage::RefreshList()
{
    // The combo is read here, on the window's thread, as the closure may not touch widgets. With
    // no system selected, -1 is bound.
    QVariantList params;
    if (m_comboSystem)
        params << SelectedData(m_comboSystem);
    auto read = std::make_shared<varnik::OpeningResult>(
        &g_mainGlobal, [sql = m_setup.listQuery, params, columns = m_setup.listColumns,
                        key = m_setup.key](CADODatabase& db, varnik::ResultRows& rows) {
            CADORecordset rs(&db);
            varnik::OpenOrFail(rs, sql, params);
            // The position column counts from 0, as does the renumbering in OnDelete.
            for (int i = 0; !rs.IsEOF(); rs.MoveNext(), ++i) {
                platform::TextRow row;
                for (const PageListColumn& column : columns)
                    row.cells << (column.column.isEmpty() ? QString::number(i) : CellText(rs, column));
                // The key travels with the row, not in a visible cell; OnModify and OnDelete take
                // it back from the item's Qt::UserRole data.
                row.key = rs.FieldInt(key);
                rows.Add(std::move(row));
            }
        });
    platform::FillListWhenRead(m_list, std::move(read));
}

// The two modes are exact opposites. Locking the list, the combo and 查询 during an edit keeps the
// selection and the system shown from changing under the open form.
void CBaseDataPage::EnableEdit(bool edit)
{
    for (int id : {1015, 1012, 1013, 1014})
        Button(id)->setEnabled(!edit);
    if (m_comboSystem)
        m_comboSystem->setEnabled(!edit);
    m_list->setEnabled(!edit);
    Button(1024)->setEnabled(edit);
    Button(1017)->setEnabled(edit);
    for (const auto& [id, box] : m_edits)
        box->setEnabled(edit);
}

// Numbers go back to 0 instead of empty, since ReadIntegerEdit refuses an empty edit. Zeroing
// m_nId turns the next OnSave into an insert, so a caller that wants an update sets the key
// afterwards.
void CBaseDataPage::ClearEdit()
{
    for (const PageField& field : m_setup.fields)
        m_edits[field.id]->setText(field.kind == FieldKind::Text ? QString() : QStringLiteral("0"));
    m_nId = 0;
}

void CBaseDataPage::OnQuery()
{
    RefreshList();
}

// The m_nId of 0 left by ClearEdit is what marks the form as a new row; the table is not touched
// until OnSave.
void CBaseDataPage::OnAdd()
{
    ClearEdit();
    EnableEdit(true);
}

// Nothing has been written before OnSave, so dropping the entries and the key is all a cancel
// takes.
void CBaseDataPage::OnCancelEdit()
{
    ClearEdit();
    EnableEdit(false);
}

// Clears first, so without a selection the page stays in browse mode with m_nId at 0. The form is
// filled from the table and not from the list cells, which may be older, are formatted for display
// and need not include each field.
void CBaseDataPage::OnModify()
{
    ClearEdit();
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item) {
        MessageBox(this, QStringLiteral("请选择需要更新的项"), kPrompt, MB_OK);
        return;
    }
    m_nId = item->data(0, Qt::UserRole).toInt();
    CADORecordset rs(g_mainGlobal.GetConnection());
    if (rs.Open(QStringLiteral("select * from %1 where %2 =?").arg(m_setup.table, m_setup.key), {m_nId})
        && !rs.IsEOF()) {
        for (const PageField& field : m_setup.fields) {
            QString text;
            switch (field.kind) {
            case FieldKind::Text:
                text = rs.FieldString(field.column);
                break;
            case FieldKind::Amount:
                text = FloatText(rs.FieldFloat(field.column));
                break;
            case FieldKind::Integer:
                text = QString::number(rs.FieldInt(field.column));
                break;
            }
            m_edits[field.id]->setText(text);
        }
    }
    EnableEdit(true);
}

// Deletes the selected row after a confirmation. The refusal check, the row's delete and the
// dependent deletes share one transaction, and the list item goes only when that has ended without
// an error or a refusal.
void CBaseDataPage::OnDelete()
{
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item) {
        MessageBox(this, QStringLiteral("请选择需要删除的项"), kPrompt, MB_OK);
        return;
    }
    const int key = item->data(0, Qt::UserRole).toInt();
    if (MessageBox(this, QStringLiteral("是否真的删除"), kPrompt, MB_YESNO) != IDYES)
        return;
    CADODatabase& db = *g_mainGlobal.GetConnection();
    QString refusal;
    try {
        db.RunInTransaction([&] {
            // Should the body run more than once, a refusal from an earlier run must not be taken
            // for the result of the last one.
            refusal.clear();
            // Asked inside the transaction, so a number checked in meanwhile
            // is seen.
            if (m_setup.deleteRefusal) {
                refusal = m_setup.deleteRefusal(db, key);
                if (!refusal.isEmpty())
                    return;
            }
            CADORecordset rs(&db);
            // Placeholders can carry values but no identifiers, so the table and key names are put
            // into the text and only the key value is bound.
            rs.Execute(QStringLiteral("delete from %1 where %2 =?").arg(m_setup.table, m_setup.key), {key});
            for (const QString& statement : m_setup.dependentDeletes)
                rs.Execute(statement, {key});
        });
    } catch (const CAdoError& error) {
        MessageBox(this, error.Description(), QStringLiteral("错误"), MB_OK);
        return;
    }
    // Shown after the transaction has ended, so none stays open while the user reads the message.
    if (!refusal.isEmpty()) {
        MessageBox(this, refusal, kPrompt, MB_OK);
        return;
    }
    // Destroying a QTreeWidgetItem also takes it out of its tree, so the list needs no new read.
    delete item;
    // Writes to column 0, so a page that sets this flag must have its position column there.
    // Deleting row 1 of 0, 1, 2, 3 leaves 0, 2, 3, which becomes 0, 1, 2.
    if (m_setup.renumberAfterDelete) {
        for (int i = 0; i < m_list->topLevelItemCount(); ++i)
            m_list->topLevelItem(i)->setText(0, QString::number(i));
    }
    // The delete already stands at this point; a log that cannot be written is reported but undoes
    // nothing.
    QString failure;
    if (!m_setup.deleteLog.isEmpty() && !g_mainGlobal.WriteSystemLog(m_setup.deleteLog, &failure))
        MessageBox(this, CGlobal::LogNotWrittenText(QStringLiteral("该项已删除"), failure), kPrompt, MB_OK);
}

// Goes through the fields in form order and stops at the first refused number, so `values` may be
// partly filled when this returns false. The map is keyed by column name, so two fields of a page
// must not share a column.
bool CBaseDataPage::ReadForm(std::map<QString, QVariant>& values) const
{
    for (const PageField& field : m_setup.fields) {
        QLineEdit* edit = m_edits.at(field.id);
        switch (field.kind) {
        case FieldKind::Text:
            values[field.column] = edit->text();
            break;
        case FieldKind::Amount: {
            double value = 0.0;
            if (!platform::ReadAmountEdit(edit, field.amount, value))
                return false;
            values[field.column] = value;
            break;
        }
        case FieldKind::Integer: {
            int value = 0;
            if (!ReadIntegerEdit(edit, 0, 2147483647, value))
                return false;
            values[field.column] = value;
            break;
        }
        }
    }
    return true;
}

// Checks numbers, then required texts, then the system, and only then opens the table. A refusal
// or a database error returns with the page still in edit mode and the entries kept, so the user
// can correct them and save again.
void CBaseDataPage::OnSave()
{
    std::map<QString, QVariant> values;
    if (!ReadForm(values))
        return;
    for (const PageField& field : m_setup.fields) {
        if (!field.requiredPrompt.isEmpty() && values[field.column].toString().isEmpty()) {
            MessageBox(this, field.requiredPrompt, kPrompt, MB_OK);
            return;
        }
    }
    // A row is never written under a system that was not read.
    if (m_comboSystem && (m_nId < 1 || m_setup.systemOnUpdate)
        && !HasChoice(this, m_comboSystem, QStringLiteral("请选择系统")))
        return;
    // The -1 never reaches the table: nxtlbIndex is written below under the same condition under
    // which HasChoice was asked above.
    const int system = m_comboSystem ? SelectedData(m_comboSystem) : -1;
    try {
        CADORecordset rs(g_mainGlobal.GetConnection());
        const bool adding = m_nId < 1;
        if (adding) {
            // A comparison with NULL matches no row, so the recordset opens empty and serves only
            // to give AddNew the table's columns.
            rs.Open(QStringLiteral("select * from %1 where %2=NULL").arg(m_setup.table, m_setup.key));
            rs.AddNew();
        } else if (!rs.Open(QStringLiteral("select * from %1 where %2=?").arg(m_setup.table, m_setup.key), {m_nId})
                   || rs.IsEOF()) {
            // Deleted meanwhile by another workstation: nothing to change.
            MessageBox(this, QStringLiteral("该项已不存在。"), kPrompt, MB_OK);
            return;
        }
        for (const PageField& field : m_setup.fields)
            rs.SetField(field.column, values[field.column]);
        if (adding) {
            // Set after the form's fields, so a fixed value wins if both name the same column.
            for (const auto& [column, value] : m_setup.insertValues)
                rs.SetField(column, value);
        }
        if (m_comboSystem && (adding || m_setup.systemOnUpdate))
            rs.SetField(QStringLiteral("nxtlbIndex"), system);
        rs.Update();
    } catch (const CAdoError& error) {
        MessageBox(this, error.Description(), QStringLiteral("错误"), MB_OK);
        return;
    }
    // Only updates are logged, and m_nId tells them apart, so this has to come before ClearEdit
    // zeroes it.
    QString failure;
    if (m_nId >= 1 && !m_setup.updateLog.isEmpty() && !g_mainGlobal.WriteSystemLog(m_setup.updateLog, &failure))
        MessageBox(this, CGlobal::LogNotWrittenText(QStringLiteral("该项已更新"), failure), kPrompt, MB_OK);
    ClearEdit();
    EnableEdit(false);
    // The saved row shows at once, without 查询.
    RefreshList();
}

} // namespace basedata
