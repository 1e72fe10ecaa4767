/*
 * Maintains the numbered names in tbl_dic_xtlb: a list to choose from, and two boxes to add or
 * change an entry. The page is either browsing or editing, and EnableEdit switches between the
 * two. OnAdd and OnModify open an edit, OnSave and OnCancelEdit end it. What OnSave does depends
 * on m_bNew and m_nId, which ClearEdit resets to a new entry and OnModify then points at the
 * chosen row. The list is filled by a read of its own, apart from the statements that change the
 * table.
 */
#include "DlgSystemXtset.h"

#include <pages/LedgrinApp.h>

#include <Tablor/ADODatabase.h>
#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/OpeningReadControls.h>

#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString kPrompt = QStringLiteral("提示");
}

CDlgSystemXtset::CDlgSystemXtset(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("172"));
    setWindowTitle(QStringLiteral("系统设置"));
    const platform::ButtonRow buttons = platform::MakeButtonRow(
        this, {{1015, QStringLiteral("查询")}, {1012, QStringLiteral("添加")}, {1013, QStringLiteral("修改")},
               {1014, QStringLiteral("删除")}, {1024, QStringLiteral("保存")}, {1017, QStringLiteral("取消")}});
    connect(buttons.Button(1015), &QPushButton::clicked, this, &CDlgSystemXtset::OnQuery);
    connect(buttons.Button(1012), &QPushButton::clicked, this, &CDlgSystemXtset::OnAdd);
    connect(buttons.Button(1013), &QPushButton::clicked, this, &CDlgSystemXtset::OnModify);
    connect(buttons.Button(1014), &QPushButton::clicked, this, &CDlgSystemXtset::OnDelete);
    connect(buttons.Button(1024), &QPushButton::clicked, this, &CDlgSystemXtset::OnSave);
    connect(buttons.Button(1017), &QPushButton::clicked, this, &CDlgSystemXtset::OnCancelEdit);
    m_editNo = platform::NumberedEdit(this, 1079);
    // The validator allows an empty box while typing, so OnSave checks the number again.
    m_editNo->setValidator(new QIntValidator(0, 999999, m_editNo));
    m_editName = platform::NumberedEdit(this, 1080);
    // In GBK a Chinese character takes two bytes, so 50 bytes hold 25 of them or 50 ASCII letters.
    platform::LimitGbkBytes(m_editName, 50);
    m_list = platform::NumberedList(this, 1081, {{QStringLiteral("系统编号"), 100}, {QStringLiteral("系统名称"), 280}});

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("系统编号"), this), 0, 0);
    fields->addWidget(m_editNo, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("系统名称"), this), 0, 2);
    fields->addWidget(m_editName, 0, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons.layout);
    layout->addLayout(fields);
    layout->addWidget(m_list, 1);
    RefreshList();
    EnableEdit(false);
}

// Finds a button by its object name, the number as text. The callers use the result without a null
// test, so `id` must be one of the numbers given to MakeButtonRow in the constructor.
QPushButton* CDlgSystemXtset::Button(int id) const
{
    return findChild<QPushButton*>(QString::number(id));
}

void CDlgSystemXtset::UpdateData(bool save)
{
    if (save) {
        m_strNo = m_editNo->text();
        m_strName = m_editName->text();
    } else {
        m_editNo->setText(m_strNo);
        m_editName->setText(m_strName);
    }
}

void CDlgSystemXtset::RefreshList()
{
    auto read = std::make_shared<varnik::OpeningResult>(&g_mainGlobal, [](CADODatabase& db, varnik::ResultRows& rows) {
        const QString sql = QStringLiteral("select * from tbl_dic_xtlb order by nxtlbIndex");
        for (platform::TextRow& row :
             varnik::ReadRows(db, sql, {}, {QStringLiteral("strxtlbname")}, QStringLiteral("nxtlbIndex"))) {
            // ReadRows is asked for the name column alone, with nxtlbIndex as the key. Putting the
            // key in front matches the two list columns: key 7 with the cell "A" becomes "7", "A".
            row.cells.prepend(QString::number(row.key));
            rows.Add(std::move(row));
        }
    });
    platform::FillListWhenRead(m_list, std::move(read));
}

// The two groups of controls are opposites. While an edit is open the list and the buttons that
// act on its current row are off, so no second edit or deletion can start in the middle.
void CDlgSystemXtset::EnableEdit(bool edit)
{
    for (int id : {1015, 1012, 1013, 1014})
        Button(id)->setEnabled(!edit);
    m_list->setEnabled(!edit);
    Button(1024)->setEnabled(edit);
    Button(1017)->setEnabled(edit);
    m_editNo->setEnabled(edit);
    m_editName->setEnabled(edit);
}

void CDlgSystemXtset::ClearEdit()
{
    m_strNo = QStringLiteral("0");
    m_strName.clear();
    m_nId = 0;
    // A new entry is the default, so OnAdd sets nothing more; OnModify has to set m_nId and m_bNew
    // after this call, or they would be lost.
    m_bNew = true;
    UpdateData(false);
}

void CDlgSystemXtset::OnQuery()
{
    RefreshList();
}

void CDlgSystemXtset::OnAdd()
{
    ClearEdit();
    EnableEdit(true);
}

void CDlgSystemXtset::OnCancelEdit()
{
    ClearEdit();
    EnableEdit(false);
}

void CDlgSystemXtset::OnModify()
{
    ClearEdit();
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item) {
        MessageBox(this, QStringLiteral("请选择需要更新的项"), kPrompt, MB_OK);
        return;
    }
    m_nId = item->data(0, Qt::UserRole).toInt();
    m_bNew = false;
    CADORecordset rs(g_mainGlobal.GetConnection());
    // The name is read from the table again, because the list shows it as it was when last filled.
    if (rs.Open(QStringLiteral("select * from tbl_dic_xtlb where nxtlbIndex =?"), {m_nId}) && !rs.IsEOF()) {
        m_strNo = QString::number(m_nId);
        m_strName = rs.FieldString(QStringLiteral("strxtlbname"));
    }
    UpdateData(false);
    EnableEdit(true);
    // Must follow EnableEdit(true), which enables this box too. The number is what the update
    // finds its row by, so it stays fixed while the name changes.
    m_editNo->setEnabled(false);
}

void CDlgSystemXtset::OnDelete()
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
        rs.Execute(QStringLiteral("delete from tbl_dic_xtlb where nxtlbIndex =?"), {item->data(0, Qt::UserRole)});
    } catch (const CAdoError& error) {
        MessageBox(this, error.Description(), QStringLiteral("错误"), MB_OK);
        return;
    }
    // Reached after the statement succeeded. Deleting a QTreeWidgetItem also takes it out of its
    // tree, so the row vanishes without a new read.
    delete item;
}

void CDlgSystemXtset::OnSave()
{
    UpdateData(true);
    if (m_strName.isEmpty()) {
        MessageBox(this, QStringLiteral("请录入系统名称"), kPrompt, MB_OK);
        return;
    }
    bool numeric = false;
    // A change keeps the key chosen in OnModify and ignores the box. `numeric` then stays false,
    // which is why the test below asks for m_bNew first.
    const int number = m_bNew ? m_strNo.toInt(&numeric) : m_nId;
    if (m_bNew && !numeric) {
        MessageBox(this, QStringLiteral("请输入一个整数。"), kPrompt, MB_OK);
        return;
    }
    CADODatabase& db = *g_mainGlobal.GetConnection();
    // Declared outside the transaction so that the message about it waits until the transaction
    // has ended, and no lock is held while the operator reads.
    bool duplicate = false;
    try {
        db.RunInTransaction([&] {
            // The lock comes before the look-up: otherwise two desks saving the same new number
            // could both find it free and both insert it.
            db.HoldTransactionLock(QStringLiteral("tbl_dic_xtlb"));
            // The table has no key: the numbers are kept unique here.
            CADORecordset rs(&db);
            if (!m_bNew) {
                rs.Execute(QStringLiteral("update tbl_dic_xtlb set strxtlbname=? where nxtlbIndex=?"), {m_strName, number});
                // Leaves the transaction's function, not OnSave: `duplicate` is still false, so a
                // change goes on to the normal end below.
                return;
            }
            rs.Open(QStringLiteral("select * from tbl_dic_xtlb where nxtlbIndex=?"), {number});
            duplicate = !rs.IsEOF();
            if (!duplicate)
                rs.Execute(QStringLiteral("insert into tbl_dic_xtlb (nxtlbIndex,strxtlbname) values (?,?)"),
                           {number, m_strName});
        });
    } catch (const CAdoError& error) {
        MessageBox(this, error.Description(), QStringLiteral("错误"), MB_OK);
        return;
    }
    if (duplicate) {
        MessageBox(this, QStringLiteral("该系统编号已经存在！"), kPrompt, MB_OK);
        // The edit stays open with its texts, so another number can be typed and saved.
        return;
    }
    ClearEdit();
    EnableEdit(false);
}
