/*
 * Shows and edits the recipe lines of one item. The constructor builds the window, then starts two
 * reads, one for the item's name and one for its lines. Picks from both picker pages end in the
 * same slot, which stores a new line. Each list row carries its line's key in Qt::UserRole, and
 * the quantity and delete slots find the stored line by that key, not by position. Every slot
 * writes to the database first and touches the row only after that succeeded, so a refused write
 * leaves the list as it was.
 */
#include "DlgJcBzxhsz.h"

#include "DlgJcSlsz.h"
#include "FormZjxfLb.h"
#include "FormZjxfQd.h"

#include <pages/LedgrinApp.h>

#include <Tablor/ADORecordset.h>
#include <Tablor/AdoError.h>
#include <Varnik/Global.h>
#include <Varnik/OpeningRead.h>

#include <platform/DialogControls.h>
#include <platform/PlainText.h>
#include <platform/MessageBox.h>
#include <platform/ModalRunner.h>
#include <platform/OpeningRead.h>
#include <platform/OpeningReadControls.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kPrompt = QStringLiteral("提示");

// Rounds for display only: a stored 0.456 shows as 0.46 and 1.0 as 1.00. The cell text is
// therefore no source for the exact quantity; OnSetQuantity reads the table instead.
QString QuantityText(double quantity)
{
    return QString::asprintf("%.02f", quantity);
}

} // namespace

CDlgJcBzxhsz::CDlgJcBzxhsz(int itemId, QWidget* parent)
    : QDialog(parent)
    , m_nItemId(itemId)
{
    setObjectName(QStringLiteral("186"));
    setWindowTitle(QStringLiteral("标准消耗设置"));
    m_editItem = platform::NumberedEdit(this, 1104);
    m_editItem->setReadOnly(true);
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("1105"));
    m_tabs->addTab(QStringLiteral("消费项目(清单)"));
    m_tabs->addTab(QStringLiteral("消费项目(列表)"));
    m_pageTree = new CFormZjxfLb(this);
    m_pagePinyin = new CFormZjxfQd(this);
    m_list = platform::NumberedList(this, 1106, {{QStringLiteral("原料项目"), 220}, {QStringLiteral("数量"), 170}});
    QPushButton* quantity = platform::NumberedButton(this, 1107, QStringLiteral("设置数量"));
    QPushButton* remove = platform::NumberedButton(this, 1108, QStringLiteral("删除"));

    connect(m_tabs, &QTabBar::currentChanged, this, &CDlgJcBzxhsz::OnTabChange);
    connect(m_pageTree, &CFormZjxfLb::ItemPicked, this, &CDlgJcBzxhsz::OnItemPicked);
    connect(m_pagePinyin, &CFormZjxfQd::ItemPicked, this, &CDlgJcBzxhsz::OnItemPicked);
    connect(quantity, &QPushButton::clicked, this, &CDlgJcBzxhsz::OnSetQuantity);
    connect(remove, &QPushButton::clicked, this, &CDlgJcBzxhsz::OnDeleteLine);

    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel(QStringLiteral("当前消费项目"), this));
    head->addWidget(m_editItem, 1);
    auto* pickers = new QVBoxLayout;
    pickers->addWidget(m_tabs);
    pickers->addWidget(m_pagePinyin, 1);
    pickers->addWidget(m_pageTree, 1);
    auto* lines = new QVBoxLayout;
    lines->addWidget(m_list, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(quantity);
    buttons->addWidget(remove);
    lines->addLayout(buttons);
    auto* body = new QHBoxLayout;
    body->addLayout(pickers);
    body->addLayout(lines, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addLayout(body, 1);
    // Called by hand because the first addTab made tab 0 current before currentChanged was
    // connected. Without this call both picker pages would show at once until the user changed
    // tabs.
    OnTabChange(0);

    // The item's name and its recipe, each shown once read.
    varnik::ReadOnOpening<QString>(
        m_editItem, &g_mainGlobal,
        [item = m_nItemId](CADODatabase& db) {
            // Works on the connection it is given and a copy of the item key, so it uses nothing
            // of the dialog. An item that is no longer in the table gives an empty name, not a
            // failure.
            CADORecordset rs(&db);
            varnik::OpenOrFail(rs, QStringLiteral("SELECT * FROM tbl_base_xfxm WHERE nxfxmIndex=?"), {item});
            return rs.IsEOF() ? QString() : rs.FieldString(QStringLiteral("strxfxmname"));
        },
        [this](QString name) {
            // The member keeps the full name and is set nowhere else in this class, so it stays
            // empty while the read runs and after one that failed.
            m_strItemName = name;
            // Shown only: the name may be of any length.
            m_editItem->setText(platform::DisplayText(m_strItemName, platform::kDisplayLineLength, 1));
        },
        [this](const QString& failure) {
            // The failure goes into the placeholder and tooltip, not the text, so it cannot be
            // taken for an item's name.
            m_editItem->setPlaceholderText(platform::ReadFailedEntryText());
            m_editItem->setToolTip(failure);
        });
    RefreshList();
}

void CDlgJcBzxhsz::OnTabChange(int tab)
{
    m_pagePinyin->setVisible(tab == 0);
    m_pageTree->setVisible(tab == 1);
    setFocus();
}

void CDlgJcBzxhsz::RefreshList()
{
    auto read = std::make_shared<varnik::OpeningResult>(
        &g_mainGlobal, [item = m_nItemId](CADODatabase& db, varnik::ResultRows& rows) {
            CADORecordset rs(&db);
            varnik::OpenOrFail(rs, QStringLiteral("select * from tbl_base_dejsb where nxfxmsy=? order by nxfxmdesy"),
                               {item});
            // The two texts follow the column order of m_list; the value after them is the line's
            // own key, which the later slots need to find the line again.
            for (; !rs.IsEOF(); rs.MoveNext())
                rows.Add({{rs.FieldString(QStringLiteral("strxfxmname")),
                           QuantityText(rs.FieldFloat(QStringLiteral("fylyl")))},
                          rs.FieldInt(QStringLiteral("nxfxmdesy"))});
        });
    platform::FillListWhenRead(m_list, std::move(read));
}

void CDlgJcBzxhsz::OnItemPicked(int key)
{
    QString name;
    int type = 0;
    int system = 0;
    {
        // The braces end this recordset before the insert below opens another one on the same
        // connection.
        CADORecordset rs(g_mainGlobal.GetConnection());
        if (!rs.Open(QStringLiteral("SELECT * FROM tbl_base_xfxm where nxfxmIndex=?"), {key}) || rs.IsEOF())
            return;
        name = rs.FieldString(QStringLiteral("strxfxmname"));
        type = rs.FieldInt(QStringLiteral("nxfIndex"));
        system = rs.FieldInt(QStringLiteral("nxtlbIndex"));
    }
    int line = 0;
    try {
        CADORecordset rs(g_mainGlobal.GetConnection());
        // A comparison with NULL is never true in standard SQL, so this fetches no rows and only
        // supplies the columns that AddNew fills.
        rs.Open(QStringLiteral("SELECT * FROM tbl_base_dejsb where nxfxmdesy=NULL"));
        rs.AddNew();
        // Two item keys meet in a line: nxfxmsy is the item whose recipe this is, nylxmsy the
        // ingredient it uses up. Swapping them would file the line under the ingredient's recipe.
        // The name is copied along because RefreshList shows it from the line itself, without
        // looking up the item.
        rs.SetField(QStringLiteral("nxfxmsy"), m_nItemId);
        rs.SetField(QStringLiteral("nylxmsy"), key);
        rs.SetField(QStringLiteral("fylyl"), 1.0);
        rs.SetField(QStringLiteral("strxfxmname"), name);
        rs.SetField(QStringLiteral("nxfIndex"), type);
        rs.SetField(QStringLiteral("nxtlbIndex"), system);
        rs.Update();
        // The key the insert returned: another workstation's line added at
        // the same moment is never taken for this one.
        line = rs.FieldInt(QStringLiteral("nxfxmdesy"));
    } catch (const CAdoError& error) {
        MessageBox(this, error.Description(), QStringLiteral("错误"), MB_OK);
        return;
    }
    // A recipe still being read is read again, with the line added.
    if (platform::OpeningReadsPending(m_list) || platform::ListReadFailed(m_list)) {
        // Appending here instead could show the line twice, once from the running read and once
        // from this slot, or after a failed read make a single line look like the whole recipe.
        RefreshList();
        return;
    }
    auto* row = new QTreeWidgetItem(m_list);
    row->setText(0, name);
    row->setText(1, QuantityText(1.0));
    row->setData(0, Qt::UserRole, line);
}

void CDlgJcBzxhsz::OnSetQuantity()
{
    QTreeWidgetItem* row = m_list->currentItem();
    if (!row) {
        MessageBox(this, QStringLiteral("请选择需要更新数量的项"), kPrompt, MB_OK);
        return;
    }
    const int line = row->data(0, Qt::UserRole).toInt();
    double quantity = 0.0;
    {
        // The dialog starts from the stored value, which is unrounded and includes a change made
        // elsewhere since the list was filled. A line that is gone ends the slot without a
        // message.
        CADORecordset rs(g_mainGlobal.GetConnection());
        if (!rs.Open(QStringLiteral("select * from tbl_base_dejsb where nxfxmdesy=?"), {line}) || rs.IsEOF())
            return;
        quantity = rs.FieldFloat(QStringLiteral("fylyl"));
    }
    CDlgJcSlsz dialog(quantity, this);
    // Any result other than IDOK leaves both the table and the row untouched.
    if (RunModal(dialog) != IDOK)
        return;
    try {
        CADORecordset rs(g_mainGlobal.GetConnection());
        rs.Execute(QStringLiteral("update tbl_base_dejsb set fylyl=? where nxfxmdesy=?"), {dialog.m_fQuantity, line});
    } catch (const CAdoError& error) {
        MessageBox(this, error.Description(), QStringLiteral("错误"), MB_OK);
        return;
    }
    row->setText(1, QuantityText(dialog.m_fQuantity));
}

void CDlgJcBzxhsz::OnDeleteLine()
{
    QTreeWidgetItem* row = m_list->currentItem();
    if (!row) {
        MessageBox(this, QStringLiteral("请选择需要删除的项"), kPrompt, MB_OK);
        return;
    }
    if (MessageBox(this, QStringLiteral("是否真的删除"), kPrompt, MB_YESNO) != IDYES)
        return;
    try {
        CADORecordset rs(g_mainGlobal.GetConnection());
        rs.Execute(QStringLiteral("delete from tbl_base_dejsb where nxfxmdesy=?"), {row->data(0, Qt::UserRole)});
    } catch (const CAdoError& error) {
        MessageBox(this, error.Description(), QStringLiteral("错误"), MB_OK);
        return;
    }
    // Deleting the item also takes it out of the tree, so the list needs no new read.
    delete row;
    // The line is already gone at this point. A log entry that fails does not bring it back, which
    // is why the message says the deletion took place.
    QString failure;
    if (!g_mainGlobal.WriteSystemLog(QStringLiteral("删除消费项目原材料设置"), &failure))
        MessageBox(this, CGlobal::LogNotWrittenText(QStringLiteral("原材料设置已删除"), failure), kPrompt, MB_OK);
}
