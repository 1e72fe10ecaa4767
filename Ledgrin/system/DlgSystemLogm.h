#pragma once
// 日志管理: the operation log of a range of whole days, with chosen entries
// deleted together.

#include <QDate>
#include <QWidget>

class QDateEdit;
class QTreeWidget;

class CDlgSystemLogm : public QWidget {
    Q_OBJECT
public:
    explicit CDlgSystemLogm(QWidget* parent = nullptr);

    QDate m_dtStart; // date picker 1020
    QDate m_dtEnd;   // date picker 1021
    void UpdateData(bool save);
    QTreeWidget* List() const { return m_list; }

public slots:
    // 查询 (1004): the entries from the start day 00:00:00 to the end day
    // 23:59:59, oldest first.
    void OnQuery();
    // 删除 (1005): after a question, the ticked entries in one transaction,
    // then the log entry "删除历史日志！".
    void OnDelete();
    void OnCheckAll();
    void OnUncheckAll();

private:
    QString GetUserLabel(int account);

    QDateEdit* m_editStart = nullptr;
    QDateEdit* m_editEnd = nullptr;
    QTreeWidget* m_list = nullptr;
};
