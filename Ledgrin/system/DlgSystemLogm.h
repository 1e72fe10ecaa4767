#pragma once
// 日志管理: the operation log of a range of whole days, with chosen entries
// deleted together.

#include <pages/PagedRows.h>

#include <QDate>
#include <QDateTime>
#include <QWidget>

#include <map>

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
    // 23:59:59, oldest first; the first page of them, the next ones as the
    // list is scrolled to its end (FetchMore).
    void OnQuery();
    // Appends the next page of the last 查询; false when none is left.
    bool FetchMore();
    // 删除 (1005): after a question, the ticked entries in one transaction,
    // then the log entry "删除历史日志！". After 全选 the entries of the
    // query not fetched yet count as ticked and go too.
    void OnDelete();
    // 全选 ticks every entry of the query, those fetched later included.
    void OnCheckAll();
    void OnUncheckAll();

private:
    QString GetUserLabel(int account);

    CKeysetPager m_pager;
    std::map<int, QString> m_users;
    QDateTime m_queryStart, m_queryEnd;
    qint64 m_lastKeyAtQuery = 0; // the newest entry of the range when 查询 ran
    bool m_allTicked = false;

    QDateEdit* m_editStart = nullptr;
    QDateEdit* m_editEnd = nullptr;
    QTreeWidget* m_list = nullptr;
};
