/*
 * Lists, adds, renames and deletes the consumption types of the system chosen in the combo.
 * EnableEdit switches between two modes and m_nId links them: OnModify sets it to the key of the
 * selected row, ClearEdit puts it back to 0, and OnSave inserts or updates by it. Keys travel in
 * the user data of the list rows, while a name to be edited is read again from the table.
 */
#include "DlgJcXflx.h"

#include "BaseDataPage.h"

#include <pages/LedgrinApp.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/OpeningReadControls.h>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString kPrompt = QStringLiteral("提示");
}

CDlgJcXflx::CDlgJcXflx(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("136"));
    setWindowTitle(QStringLiteral("消费类型"));
    const platform::ButtonRow buttons = platform::MakeButtonRow(
        this, {{1015, QStringLiteral("查询")}, {1012, QStringLiteral("添加")}, {1013, QStringLiteral("修改")},
               {1014, QStringLiteral("删除")}, {1024, QStringLiteral("保存")}, {1017, QStringLiteral("取消")}});
    connect(buttons.Button(1015), &QPushButton::clicked, this, &CDlgJcXflx::OnQuery);
    connect(buttons.Button(1012), &QPushButton::clicked, this, &CDlgJcXflx::OnAdd);
    connect(buttons.Button(1013), &QPushButton::clicked, this, &CDlgJcXflx::OnModify);
    connect(buttons.Button(1014), &QPushButton::clicked, this, &CDlgJcXflx::OnDelete);
    connect(buttons.Button(1024), &QPushButton::clicked, this, &CDlgJcXflx::OnSave);
    connect(buttons.Button(1017), &QPushButton::clicked, this, &CDlgJcXflx::OnCancelEdit);
    m_comboSystem = platform::NumberedDropList(this, 1008);
    m_editName = platform::NumberedEdit(this, 1025);
    // The limit counts GBK bytes, and a Chinese character takes two of them, so 50 leaves room for
    // 25.
    platform::LimitGbkBytes(m_editName, 50);
    m_list = platform::NumberedList(this, 1026, {{QStringLiteral("序号"), 80}, {QStringLiteral("类型"), 400}});

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("系统"), this), 0, 0);
    fields->addWidget(m_comboSystem, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("消费类型"), this), 0, 2);
    fields->addWidget(m_editName, 0, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons.layout);
    layout->addLayout(fields);
    layout->addWidget(m_list, 1);

    // Browse mode can be set only now: EnableEdit reaches for the combo, the list, the edit and
    // six buttons, which all have to exist.
    EnableEdit(false);
    // The types of the system shown, once the systems are read.
    basedata::FillSystemCombo(
        m_comboSystem, [this] { RefreshList(); },
        [this](const QString& failure) { platform::ShowListReadFailure(m_list, failure); });
}

QPushButton* CDlgJcXflx::Button(int id) const
{
    // A button's object name is its number as text, so 1015 is found under "1015". An unknown id
    // gives null, so the ids used in EnableEdit must match those made in the constructor.
    return findChild<QPushButton*>(QString::number(id));
}

void CDlgJcXflx::UpdateData(bool save)
{
    if (save)
        m_strName = m_editName->text();
    else
        m_editName->setText(m_strName);
}

int CDlgJcXflx::SelectedSystem() const
{
    // An empty combo stands for business system -1, which has no types.
    return m_comboSystem->currentIndex() < 0 ? -1 : m_comboSystem->currentData().toInt();
}

void CDlgJcXflx::RefreshList()
{
    // The system is taken from the combo here and captured by value, so the read itself touches no
    // widget and keeps to the system chosen when it was set up.
    auto read = std::make_shared<varnik::OpeningResult>(
        &g_mainGlobal, [system = SelectedSystem()](CADODatabase& db, varnik::ResultRows& rows) {
            const QString sql = QStringLiteral("select * from tbl_base_xflx where nxtlbIndex=? order by nxfIndex");
            int i = 0;
            for (platform::TextRow& row :
                 varnik::ReadRows(db, sql, {system}, {QStringLiteral("strxflxName")}, QStringLiteral("nxfIndex"))) {
                // The ordinal is for display and counts from 0, so three types show 0, 1 and 2;
                // the row's key is nxfIndex.
                row.cells.prepend(QString::number(i++));
                rows.Add(std::move(row));
            }
        });
    platform::FillListWhenRead(m_list, std::move(read));
}

void CDlgJcXflx::EnableEdit(bool edit)
{
    // The two groups of controls are opposites. Locking the combo and the list keeps the system
    // and the selected row fixed until the edit is saved or cancelled.
    for (int id : {1015, 1012, 1013, 1014})
        Button(id)->setEnabled(!edit);
    m_comboSystem->setEnabled(!edit);
    m_list->setEnabled(!edit);
    Button(1024)->setEnabled(edit);
    Button(1017)->setEnabled(edit);
    m_editName->setEnabled(edit);
}

void CDlgJcXflx::ClearEdit()
{
    m_strName.clear();
    // Key 0 makes the next OnSave an insert, so both ways out of edit mode pass through here; a
    // key left behind would turn an 添加 into an update.
    m_nId = 0;
    UpdateData(false);
}

void CDlgJcXflx::OnQuery()
{
    RefreshList();
}

void CDlgJcXflx::OnAdd()
{
    ClearEdit();
    EnableEdit(true);
}

void CDlgJcXflx::OnCancelEdit()
{
    ClearEdit();
    EnableEdit(false);
}

void CDlgJcXflx::OnModify()
{
    // Cleared before the selection is checked, so the early return leaves no key from before.
    ClearEdit();
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item) {
        MessageBox(this, QStringLiteral("请选择需要更新的项"), kPrompt, MB_OK);
        return;
    }
    m_nId = item->data(0, Qt::UserRole).toInt();
    CADORecordset rs(g_mainGlobal.GetConnection());
    // If the row is gone the name stays empty but m_nId is set, so a later save finds no row and
    // says so instead of inserting a new one.
    if (rs.Open(QStringLiteral("select * from tbl_base_xflx where nxfIndex =?"), {m_nId}) && !rs.IsEOF())
        m_strName = rs.FieldString(QStringLiteral("strxflxName"));
    UpdateData(false);
    EnableEdit(true);
}

void CDlgJcXflx::OnDelete()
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
    try {
        // The type and its items go together or not at all.
        db.RunInTransaction([&] {
            CADORecordset rs(&db);
            rs.Execute(QStringLiteral("delete from tbl_base_xflx where nxfIndex =?"), {key});
            rs.Execute(QStringLiteral("delete from tbl_base_xfxm where nxfIndex =?"), {key});
        });
    } catch (const CAdoError& error) {
        MessageBox(this, error.Description(), QStringLiteral("错误"), MB_OK);
        return;
    }
    // Reached only when no database error was caught, so a failed delete keeps its row. The other
    // ordinals stay until the next refresh: 0, 1, 2 becomes 0, 2.
    delete item;
    QString failure;
    if (!g_mainGlobal.WriteSystemLog(QStringLiteral("删除消费类型设置"), &failure))
        MessageBox(this, CGlobal::LogNotWrittenText(QStringLiteral("消费类型设置已删除"), failure), kPrompt, MB_OK);
}

void CDlgJcXflx::OnSave()
{
    UpdateData(true);
    if (m_strName.isEmpty()) {
        MessageBox(this, QStringLiteral("请录入名称"), kPrompt, MB_OK);
        return;
    }
    // A type is never written under a system that was not read.
    if (!basedata::HasChoice(this, m_comboSystem, QStringLiteral("请选择系统")))
        return;
    const int system = SelectedSystem();
    try {
        CADORecordset rs(g_mainGlobal.GetConnection());
        if (m_nId < 1) {
            // A comparison with NULL is true for no row in standard SQL, so this opens an empty
            // recordset for AddNew to work on.
            rs.Open(QStringLiteral("select * from tbl_base_xflx where nxfIndex=NULL"));
            rs.AddNew();
        } else if (!rs.Open(QStringLiteral("select * from tbl_base_xflx where nxfIndex=?"), {m_nId}) || rs.IsEOF()) {
            // Deleted meanwhile by another workstation: nothing to change.
            MessageBox(this, QStringLiteral("该项已不存在。"), kPrompt, MB_OK);
            return;
        }
        rs.SetField(QStringLiteral("strxflxName"), m_strName);
        rs.SetField(QStringLiteral("nxtlbIndex"), system);
        rs.Update();
    } catch (const CAdoError& error) {
        MessageBox(this, error.Description(), QStringLiteral("错误"), MB_OK);
        return;
    }
    QString failure;
    // Only edits are logged, as && skips the call for an insert. ClearEdit has to come later
    // because it resets the m_nId tested here.
    if (m_nId >= 1 && !g_mainGlobal.WriteSystemLog(QStringLiteral("更新消费类型设置"), &failure))
        MessageBox(this, CGlobal::LogNotWrittenText(QStringLiteral("消费类型设置已更新"), failure), kPrompt, MB_OK);
    ClearEdit();
    EnableEdit(false);
    // The saved row shows at once, without 查询.
    RefreshList();
}
