#pragma once
// 日志管理: the operation log of a range of whole days, with chosen entries
// deleted together.

#include <QDate>
#include <QWidget>

#include <optional>

class QDateEdit;

namespace platform {
class ResultList;
class RowListView;
}

class CDlgSystemLogm : public QWidget {
    Q_OBJECT
public:
    // The entries a page of the list holds.
    static constexpr int kPageRows = 200;

    explicit CDlgSystemLogm(QWidget* parent = nullptr);

    QDate m_dtStart; // date picker 1020
    QDate m_dtEnd;   // date picker 1021
    void UpdateData(bool save);
    platform::RowListView* List() const { return m_list; }
    // Waits until the last 查询's result has been read whole (or its read
    // failed).
    void WaitForQueryRead() const;
    // The question of 删除 after 全选 on a result whose read failed: only
    // the `entries` read will go, the rest stay.
    static QString PartReadDeleteQuestion(qint64 entries);

public slots:
    // 查询 (1004): the entries from the start day 00:00:00 to the end day
    // 23:59:59, oldest first, as they stood at that moment: the first page
    // of them at once, the rest of the same result read behind it
    // (varnik::QueryResult) and shown as the list is scrolled to its end
    // (FetchMore). An entry written or changed after 查询 is not shown.
    void OnQuery();
    // Appends the next page of the last 查询's result, waiting for it while
    // it is read; false when none is left.
    bool FetchMore();
    // 删除 (1005): after a question, the ticked entries in one transaction,
    // then the log entry "删除历史日志！". After 全选 the entries of the
    // query's result not shown yet count as ticked and go too; an entry
    // written after 查询 never does. When that result could not be read
    // whole, the question (PartReadDeleteQuestion) names the entries read,
    // which alone go, and the list then shows the days as they are.
    void OnDelete();
    // 全选 ticks every entry of the query, those shown later included.
    void OnCheckAll();
    void OnUncheckAll();

private:
    // Shows the entries of the days `first` to `last` as they are now; with
    // `newest`, only those up to that key (none written since).
    void ShowDays(const QDate& first, const QDate& last, std::optional<qint64> newest = std::nullopt);

    platform::ResultList* m_rows = nullptr; // the last 查询's result in the list
    bool m_allTicked = false;
    QDate m_shownFirst; // the days the list shows
    QDate m_shownLast;

    QDateEdit* m_editStart = nullptr;
    QDateEdit* m_editEnd = nullptr;
    platform::RowListView* m_list = nullptr;
};
