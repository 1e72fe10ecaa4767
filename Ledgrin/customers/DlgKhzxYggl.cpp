/*
 * Maintains the employee table from one page that is either browsing or editing. OnAdd and
 * OnModify enter edit mode, OnSave and OnCancelEdit leave it, and SetEditMode enables the controls
 * of one mode while disabling those of the other. m_nEmployeeId carries the decision between them:
 * 0 makes OnSave add a row, a higher number makes it change that row. The list is read in the
 * background, whereas single rows are read, written and deleted directly on the main connection.
 */
#include <customers/DlgKhzxYggl.h>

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
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kPrompt = QStringLiteral("提示");

// Ties an edit's control number to its caption and its limit in GBK bytes; the constructor,
// UpdateData and SetEditMode all walk the table of these.
struct EditField {
    int id;
    const char* label;
    int bytes; // the column's size
};
// The card number goes to strjtdz (200) and the address to strzjhm (50).
constexpr EditField kFields[] = {
    {1132, "工    号", 50}, {1002, "姓    名", 50}, {1004, "电    话", 50}, {1134, "证    件", 200}, {1135, "家庭住址", 50}};

} // namespace

CDlgKhzxYggl::CDlgKhzxYggl(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("199"));
    const platform::ButtonRow buttons = platform::MakeButtonRow(
        this, {{1015, QStringLiteral("查询")}, {1012, QStringLiteral("添加")}, {1013, QStringLiteral("修改")},
               {1014, QStringLiteral("删除")}, {1024, QStringLiteral("保存")}, {1017, QStringLiteral("取消")}});
    connect(buttons.Button(1015), &QPushButton::clicked, this, &CDlgKhzxYggl::OnQuery);
    connect(buttons.Button(1012), &QPushButton::clicked, this, &CDlgKhzxYggl::OnAdd);
    connect(buttons.Button(1013), &QPushButton::clicked, this, &CDlgKhzxYggl::OnModify);
    connect(buttons.Button(1014), &QPushButton::clicked, this, &CDlgKhzxYggl::OnDelete);
    connect(buttons.Button(1024), &QPushButton::clicked, this, &CDlgKhzxYggl::OnSave);
    connect(buttons.Button(1017), &QPushButton::clicked, this, &CDlgKhzxYggl::OnCancelEdit);

    auto* fields = new QGridLayout;
    int index = 0;
    for (const EditField& field : kFields) {
        QLineEdit* edit = platform::NumberedEdit(this, field.id);
        platform::LimitGbkBytes(edit, field.bytes);
        // Two fields share a row, each taking a caption and an edit column. Index 3 lands in row
        // 1, column 2; index 4, the address, in row 2, column 0, and its edit spans the remaining
        // three columns.
        const int row = index / 2;
        const int column = (index % 2) * 2;
        fields->addWidget(new QLabel(QString::fromUtf8(field.label), this), row, column);
        fields->addWidget(edit, row, column + 1, 1, field.id == 1135 ? 3 : 1);
        ++index;
    }
    m_list = platform::NumberedList(this, 1131,
                                    {{QStringLiteral("工号"), 80},
                                     {QStringLiteral("姓名"), 120},
                                     {QStringLiteral("电话"), 120},
                                     {QStringLiteral("证件"), 150},
                                     {QStringLiteral("家庭地址"), 260}});
    // A double click acts as 修改. The list is disabled in edit mode, so this cannot replace the row
    // being edited.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (m_list->currentItem())
            OnModify();
    });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons.layout);
    layout->addLayout(fields);
    layout->addWidget(m_list, 1);

    // Both calls need the list, edits and buttons built above. The list fills once its read is
    // done; the page starts in browse mode.
    RefreshList();
    SetEditMode(false);
}

QPushButton* CDlgKhzxYggl::Button(int id) const
{
    // Looks the button up by its number as object name and gives null for an unknown one.
    // SetEditMode uses the result unchecked, so each number it lists must be created in the
    // constructor.
    return findChild<QPushButton*>(QString::number(id));
}

QLineEdit* CDlgKhzxYggl::Edit(int id) const
{
    return findChild<QLineEdit*>(QString::number(id));
}

void CDlgKhzxYggl::keyPressEvent(QKeyEvent* event)
{
    // Enter and Esc never close a page.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape)
        return;
    QWidget::keyPressEvent(event);
}

void CDlgKhzxYggl::UpdateData(bool save)
{
    // Runs parallel to kFields: entry 3 is the identity-card number for edit 1134. A field added
    // to kFields needs its member at the same place here, or the loop runs past the end of this
    // array.
    QString* members[] = {&m_strNumber, &m_strName, &m_strPhone, &m_strIdNumber, &m_strAddress};
    for (size_t i = 0; i < std::size(kFields); ++i) {
        QLineEdit* edit = Edit(kFields[i].id);
        if (save)
            *members[i] = edit->text();
        else
            edit->setText(*members[i]);
    }
}

void CDlgKhzxYggl::SetEditMode(bool edit)
{
    // Exactly one of the two button groups is enabled at a time, so a row cannot be deleted or
    // another one opened while an edit is unfinished.
    for (int id : {1015, 1012, 1013, 1014})
        Button(id)->setEnabled(!edit);
    m_list->setEnabled(!edit);
    for (int id : {1024, 1017})
        Button(id)->setEnabled(edit);
    for (const EditField& field : kFields)
        Edit(field.id)->setEnabled(edit);
}

void CDlgKhzxYggl::ClearEdits()
{
    // Empties the members only; the edits keep their texts until UpdateData(false) is called.
    // Resetting the id matters as much as the texts, since a leftover id would turn the next 添加
    // into a change of that row.
    m_strNumber.clear();
    m_strName.clear();
    m_strPhone.clear();
    m_strIdNumber.clear();
    m_strAddress.clear();
    m_nEmployeeId = 0;
}

void CDlgKhzxYggl::RefreshList()
{
    // The id as second sort key keeps employees with equal numbers in a fixed order. The fields
    // follow the list's column titles, with strjtdz under 证件 and strzjhm under 家庭地址.
    const QString sql = QStringLiteral("select * from tbl_base_ygxxb order by stryggh, nygsyid");
    platform::FillListWhenRead(m_list, varnik::OpeningRows(&g_mainGlobal, sql, {},
                                                           {QStringLiteral("stryggh"), QStringLiteral("strygxm"),
                                                            QStringLiteral("strlxdh"), QStringLiteral("strjtdz"),
                                                            QStringLiteral("strzjhm")},
                                                           QStringLiteral("nygsyid")));
}

void CDlgKhzxYggl::OnQuery()
{
    RefreshList();
}

void CDlgKhzxYggl::OnAdd()
{
    // The edits keep their texts for the operator to start from.
    ClearEdits();
    SetEditMode(true);
}

void CDlgKhzxYggl::OnModify()
{
    // Clearing first means that a row which cannot be read shows as empty edits, not as the
    // employee opened before. Without a selection the page stays in browse mode.
    ClearEdits();
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item) {
        MessageBox(this, QStringLiteral("请选择需要更新的项"), kPrompt, MB_OK);
        return;
    }
    // The row's id is kept in the item's user data. The employee is read again by that id, because
    // the list may be older than the table.
    m_nEmployeeId = item->data(0, Qt::UserRole).toInt();
    CADORecordset rs(g_mainGlobal.GetConnection());
    if (rs.Open(QStringLiteral("select * from tbl_base_ygxxb where nygsyid =?"), {m_nEmployeeId}) && !rs.IsEOF()) {
        m_strNumber = rs.FieldString(QStringLiteral("stryggh"));
        m_strName = rs.FieldString(QStringLiteral("strygxm"));
        m_strPhone = rs.FieldString(QStringLiteral("strlxdh"));
        m_strIdNumber = rs.FieldString(QStringLiteral("strjtdz"));
        m_strAddress = rs.FieldString(QStringLiteral("strzjhm"));
    }
    // The members go to the edits before editing is enabled, so the operator starts from the
    // stored values.
    UpdateData(false);
    SetEditMode(true);
}

void CDlgKhzxYggl::OnSave()
{
    // Only the employee number is required. Each early return below leaves edit mode on and the
    // texts in place, so the operator can correct them or try again.
    UpdateData(true);
    if (m_strNumber.isEmpty()) {
        MessageBox(this, QStringLiteral("请录入编号"), kPrompt, MB_OK);
        return;
    }
    try {
        CADORecordset rs(g_mainGlobal.GetConnection());
        if (m_nEmployeeId < 1) {
            // In standard SQL a comparison with NULL is never true, so this opens the table's
            // columns without any row, and AddNew supplies the one to fill.
            rs.Open(QStringLiteral("select * from tbl_base_ygxxb where nygsyid=NULL"));
            rs.AddNew();
        } else if (!rs.Open(QStringLiteral("select * from tbl_base_ygxxb where nygsyid=?"), {m_nEmployeeId}) ||
                   rs.IsEOF()) {
            // Deleted meanwhile by another workstation: nothing to change.
            MessageBox(this, QStringLiteral("该项已不存在。"), kPrompt, MB_OK);
            return;
        }
        // From here adding and changing run alike: the fields go to the new or the opened row, and
        // Update stores them.
        rs.SetField(QStringLiteral("stryggh"), m_strNumber);
        rs.SetField(QStringLiteral("strygxm"), m_strName);
        rs.SetField(QStringLiteral("strlxdh"), m_strPhone);
        rs.SetField(QStringLiteral("strjtdz"), m_strIdNumber);
        rs.SetField(QStringLiteral("strzjhm"), m_strAddress);
        rs.Update();
    } catch (const CAdoError& error) {
        MessageBox(this, error.Description(), QStringLiteral("错误"), MB_OK);
        return;
    }
    QString failure;
    // Tested before ClearEdits, which sets the id to 0. The row is already stored at this point,
    // so a log that could not be written is reported and undoes nothing.
    if (m_nEmployeeId >= 1 && !g_mainGlobal.WriteSystemLog(QStringLiteral("更新员工设置"), &failure))
        MessageBox(this, CGlobal::LogNotWrittenText(QStringLiteral("员工设置已更新"), failure), kPrompt, MB_OK);
    ClearEdits();
    SetEditMode(false);
}

void CDlgKhzxYggl::OnDelete()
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
        // The id is bound as a parameter, and the list item is removed only after this succeeds;
        // an error leaves the row on show.
        rs.Execute(QStringLiteral("delete from tbl_base_ygxxb where nygsyid =?"), {item->data(0, Qt::UserRole).toInt()});
    } catch (const CAdoError& error) {
        MessageBox(this, error.Description(), QStringLiteral("错误"), MB_OK);
        return;
    }
    // Deleting a QTreeWidgetItem also takes it out of its tree, so the list is right without
    // another read.
    delete item;
    QString failure;
    if (!g_mainGlobal.WriteSystemLog(QStringLiteral("删除员工设置"), &failure))
        MessageBox(this, CGlobal::LogNotWrittenText(QStringLiteral("员工设置已删除"), failure), kPrompt, MB_OK);
}

void CDlgKhzxYggl::OnCancelEdit()
{
    // Drops the id and member texts without writing to the database; the edits are disabled but
    // still show what was typed.
    ClearEdits();
    SetEditMode(false);
}
