#pragma once
// 事件提醒: the operator keeps the workstation's reminders. Every change
// takes effect in the reminder list at once and is written to its file.

#include "Reminders.h"

#include <QDateTime>
#include <QDialog>
#include <QString>

#include <map>

class QDateTimeEdit;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class CDlgSjtx : public QDialog {
    Q_OBJECT
public:
    // `reminders` null: the program's list. Runs the initialisation.
    explicit CDlgSjtx(QWidget* parent = nullptr, CReminderList* reminders = nullptr,
                      WorkstationClock now = {});

    // true: controls to members; false: members to controls.
    bool UpdateData(bool save = true);
    // Editing mode: on enables the fields, 保存 and 放弃; off enables 添加,
    // 更新, 删除 and the list.
    void EnableEdit(bool on);

    QString m_strNo;     // edit 1144
    QDateTime m_dtTime;  // picker 1328
    QString m_strText;   // edit 1027
    // The row being edited, or kNewReminder while a new one is entered.
    int m_nEditIndex = kNewReminder;
    static constexpr int kNewReminder = -1;

    QTreeWidget* List() const { return m_list; }
    QPushButton* Button(int id) const;
    // The row selected in the list; -1 when none is.
    int SelectedRow() const;
    void SelectRow(int row);

public slots:
    void OnInitDialog();
    void OnAdd();     // 添加 1067
    void OnUpdate();  // 更新 1142
    void OnDelete();  // 删除 1204
    void OnSave();    // 保存 1193
    void OnAbandon(); // 放弃 1105

private:
    void FillRow(int row, const CReminderItem& item);
    void ClearFields();
    QDateTime Now() const { return WorkstationNow(m_now); }

    CReminderList* m_reminders;
    WorkstationClock m_now;
    QLineEdit* m_editNo = nullptr;
    QDateTimeEdit* m_pickTime = nullptr;
    QLineEdit* m_editText = nullptr;
    QTreeWidget* m_list = nullptr;
    std::map<int, QPushButton*> m_buttons;
};
