/*
 * Shows the reminders of a CReminderList as rows and lets the operator add, change and delete them
 * through one set of entry fields. Row n of the list widget stands for reminder n, so a handler
 * that changes one side brings the other along. The dialog is either browsing or editing: OnAdd
 * and OnUpdate set m_nEditIndex and open the fields, and a successful OnSave or an OnAbandon
 * closes them. Typed values pass through the members by UpdateData and reach the reminder list
 * only in OnSave.
 */
#include "DlgSjtx.h"

#include <platform/DateTime.h>
#include <platform/DialogControls.h>
#include <platform/MessageBox.h>
#include <platform/ProgramFiles.h>

#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kPrompt = QStringLiteral("提示");

// Why an added or changed reminder was not saved; empty when it was.
QString RefusalText(CReminderList::Change change, const QString& file)
{
    // There is no default case, so a compiler can warn when a new Change value has no text here.
    switch (change) {
    case CReminderList::Change::Saved:
        return QString();
    case CReminderList::Change::ListFull:
        return QStringLiteral("提醒事件已达%1条，请先删除不再需要的提醒").arg(CReminderList::kMaxItems);
    case CReminderList::Change::FileTooLarge:
        return QStringLiteral("提醒事件文件将超过%1字节，没有保存，请缩短事件或删除不再需要的提醒")
            .arg(platform::kProgramDataFileLimit);
    case CReminderList::Change::FileKept:
        return QStringLiteral("提醒事件文件%1在启动时没有读入，提醒无法保存。请检查该文件后重新启动程序")
            .arg(file);
    case CReminderList::Change::NotWritten:
        return QStringLiteral("提醒事件无法写入文件%1，没有保存，请检查程序目录").arg(file);
    }
    return QString();
}

} // namespace

CDlgSjtx::CDlgSjtx(QWidget* parent, CReminderList* reminders, WorkstationClock now)
    : QDialog(parent)
    , m_reminders(reminders ? reminders : &AppReminders())
    , m_now(std::move(now))
{
    setObjectName(QStringLiteral("288"));
    setWindowTitle(QStringLiteral("事件提醒"));
    m_dtTime = Now();

    // Enter neither adds nor deletes: no button is the default one.
    const platform::ButtonRow buttons =
        platform::MakeButtonRow(this, {{1067, QStringLiteral("添加")}, {1142, QStringLiteral("更新")},
                                       {1204, QStringLiteral("删除")}, {1193, QStringLiteral("保存")},
                                       {1105, QStringLiteral("放弃")}});
    // Each button is filed under the number in its object name, so EnableEdit and Button reach it
    // by id.
    for (QPushButton* button : buttons.buttons)
        m_buttons[button->objectName().toInt()] = button;
    new platform::DialogKeys(this, nullptr, nullptr);
    connect(m_buttons[1067], &QPushButton::clicked, this, &CDlgSjtx::OnAdd);
    connect(m_buttons[1142], &QPushButton::clicked, this, &CDlgSjtx::OnUpdate);
    connect(m_buttons[1204], &QPushButton::clicked, this, &CDlgSjtx::OnDelete);
    connect(m_buttons[1193], &QPushButton::clicked, this, &CDlgSjtx::OnSave);
    connect(m_buttons[1105], &QPushButton::clicked, this, &CDlgSjtx::OnAbandon);

    m_editNo = platform::NumberedEdit(this, 1144);
    m_pickTime = new QDateTimeEdit(this);
    m_pickTime->setObjectName(QStringLiteral("1328"));
    m_editText = platform::NumberedEdit(this, 1027);

    auto* fieldsFrame = new QGroupBox(this);
    auto* fields = new QGridLayout(fieldsFrame);
    fields->addWidget(new QLabel(QStringLiteral("编号"), this), 0, 0);
    fields->addWidget(m_editNo, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("时间"), this), 0, 2);
    fields->addWidget(m_pickTime, 0, 3);
    fields->addWidget(new QLabel(QStringLiteral("事件"), this), 1, 0);
    fields->addWidget(m_editText, 1, 1, 1, 3);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("1321"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons.layout);
    layout->addWidget(fieldsFrame);
    layout->addWidget(m_list, 1);
    resize(678, 520);

    // Comes last because it fills the list and switches the controls made above.
    OnInitDialog();
}

// Uses find, so an unknown id gives null and adds no entry to the map.
QPushButton* CDlgSjtx::Button(int id) const
{
    const auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

bool CDlgSjtx::UpdateData(bool save)
{
    if (save) {
        m_strNo = m_editNo->text();
        m_dtTime = m_pickTime->dateTime();
        m_strText = m_editText->text();
    } else {
        m_editNo->setText(m_strNo);
        m_pickTime->setDateTime(m_dtTime);
        m_editText->setText(m_strText);
    }
    return true;
}

void CDlgSjtx::OnInitDialog()
{
    m_pickTime->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    m_list->setHeaderLabels({QStringLiteral("编号"), QStringLiteral("时间"), QStringLiteral("事件")});
    m_list->setColumnWidth(0, 120);
    m_list->setColumnWidth(1, 140);
    m_list->setColumnWidth(2, 350);
    EnableEdit(false);
    // Each new item lands at the end of the widget, so it is already row `row` when FillRow looks
    // it up by that index.
    for (int row = 0; row < m_reminders->Count(); ++row) {
        new QTreeWidgetItem(m_list);
        FillRow(row, m_reminders->At(row));
    }
    // Puts the constructor's starting values, empty texts and the current time, into the fields.
    UpdateData(false);
}

void CDlgSjtx::FillRow(int row, const CReminderItem& item)
{
    QTreeWidgetItem* line = m_list->topLevelItem(row);
    line->setText(0, item.m_strNo);
    line->setText(1, platform::FormatDateTime(item.m_dtTime));
    line->setText(2, item.m_strText);
}

// The two groups of controls are switched in opposite directions, so browsing and editing never
// overlap. With the list and the delete button off, the operator cannot move the rows while
// m_nEditIndex points at one of them.
void CDlgSjtx::EnableEdit(bool on)
{
    m_buttons[1067]->setEnabled(!on);
    m_buttons[1142]->setEnabled(!on);
    m_buttons[1204]->setEnabled(!on);
    m_list->setEnabled(!on);
    m_buttons[1193]->setEnabled(on);
    m_buttons[1105]->setEnabled(on);
    m_editNo->setEnabled(on);
    m_pickTime->setEnabled(on);
    m_editText->setEnabled(on);
}

int CDlgSjtx::SelectedRow() const
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    // The list allows a single selection, so the first entry is the only one.
    return selected.isEmpty() ? -1 : m_list->indexOfTopLevelItem(selected.front());
}

void CDlgSjtx::SelectRow(int row)
{
    m_list->clearSelection();
    // A row outside the list has no item; the old selection is then cleared and nothing replaces
    // it.
    if (QTreeWidgetItem* item = m_list->topLevelItem(row)) {
        m_list->setCurrentItem(item);
        item->setSelected(true);
    }
}

void CDlgSjtx::ClearFields()
{
    m_strNo.clear();
    m_strText.clear();
    // A new reminder starts from the current time rather than from that of the last one edited.
    m_dtTime = Now();
    UpdateData(false);
}

void CDlgSjtx::OnAdd()
{
    // Set before the fields open, since ClearFields leaves m_nEditIndex alone and it may still
    // hold the row of an earlier edit.
    m_nEditIndex = kNewReminder;
    ClearFields();
    EnableEdit(true);
}

void CDlgSjtx::OnUpdate()
{
    const int row = SelectedRow();
    if (row < 0) {
        MessageBox(this, QStringLiteral("请选择需要更新的项目"), kPrompt);
        return;
    }
    // The values come from the reminder itself, not from the row's text, so the time need not be
    // parsed back from its formatted form.
    const CReminderItem& item = m_reminders->At(row);
    m_strNo = item.m_strNo;
    m_dtTime = item.m_dtTime;
    m_strText = item.m_strText;
    m_nEditIndex = row;
    UpdateData(false);
    EnableEdit(true);
}

void CDlgSjtx::OnDelete()
{
    const int row = SelectedRow();
    if (row < 0) {
        MessageBox(this, QStringLiteral("请选择需要删除的项目"), kPrompt);
        return;
    }
    // The reminder and its row go under the same index, so the later rows of both move up by one
    // and still match.
    m_reminders->RemoveAt(row);
    delete m_list->takeTopLevelItem(row);
    // A reminder that waited in the file has moved up to the end of the list.
    for (int moved = m_list->topLevelItemCount(); moved < m_reminders->Count(); ++moved) {
        new QTreeWidgetItem(m_list);
        FillRow(moved, m_reminders->At(moved));
    }
}

void CDlgSjtx::OnSave()
{
    UpdateData(true);
    const CReminderItem item(m_strNo, m_dtTime, m_strText);
    // An index at or past the end is appended instead of replaced: with 3 reminders, index 2
    // replaces the last one and index 3 appends.
    const bool adding = m_nEditIndex == kNewReminder || m_nEditIndex >= m_reminders->Count();
    const CReminderList::Change change = adding ? m_reminders->Append(item) : m_reminders->Replace(m_nEditIndex, item);
    // A refusal returns before the fields are cleared or closed, so the operator's entry stays
    // there to be corrected, saved again or abandoned.
    if (change != CReminderList::Change::Saved) {
        MessageBox(this, RefusalText(change, m_reminders->FilePath()), kPrompt);
        return;
    }
    if (adding) {
        new QTreeWidgetItem(m_list);
        // An appended reminder is the last one: when the count has become 3, its row is 2.
        FillRow(m_reminders->Count() - 1, item);
    } else {
        FillRow(m_nEditIndex, item);
    }
    ClearFields();
    EnableEdit(false);
}

void CDlgSjtx::OnAbandon()
{
    // Nothing typed has reached the reminder list yet, so emptying the fields is all it takes to
    // drop the edit.
    ClearFields();
    EnableEdit(false);
}
