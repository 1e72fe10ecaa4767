#pragma once
// The one way a list screen shows a query's result a page at a time: the
// first page as soon as it is read (查询 returns at once), the next
// whenever the list is scrolled to its end, from the result (RowResult.h),
// never from the live tables. The window never waits for the read: a
// scroll shows the rows read so far and the rest of the page as it comes.
// The list is a view over the result's store (RowList.h): a page appended
// costs the window the page, whatever the list holds. A result whose read
// failed is told once, and the list then ends in a row that says it is
// incomplete, never in closing rows over rows it does not show.

#include <platform/PlatformExport.h>
#include <platform/RowResult.h>

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace platform {

class ReadWaitNotice;
class RowListModel;
class RowListView;

class PLATFORM_UI_EXPORT ResultList : public QObject {
    Q_OBJECT
public:
    // Fills `list` `pageRows` rows at a time once a result is shown; how its
    // rows show (check boxes, tips) is the list's (RowListModel).
    ResultList(RowListView* list, int pageRows);
    // Lets go of the result; a list that outlives this shows none of its rows.
    ~ResultList() override;

    // Empties the list, starts `result`'s read and returns: its first page
    // is shown as soon as it is read (at once when it is already); the
    // result it showed before is let go first (its read stops unless
    // another holds it), and the list hears nothing more of it.
    void Show(std::shared_ptr<RowResult> result);
    // Shows the first page, waiting while it is read: for work beside the
    // window (and tests) that needs the first rows now. Not for the
    // window's thread while a connection may be silent.
    void AwaitFirstPage();
    // Lets go of the result: no more of its rows are shown and its failure
    // is not told. The list keeps the rows it shows, and with them the
    // result's store (its read too, until it ends) until it is emptied.
    void Clear();
    // Appends the next page (the first, while it is not shown), waiting
    // while it is read (the window's scroll does not wait: it shows the
    // rows as they come); false when nothing was added (the result is shown
    // whole, or there is none).
    bool FetchMore();
    // Appends every row left, once every row is read (not waiting for the
    // read's closing steps).
    void FetchAll();
    // Waits until the result's read has ended and let go of its connection
    // (none: at once), at most `milliseconds` (-1: no bound); true once it
    // has. Not for the window's thread while a connection may be silent.
    bool WaitForRead(int milliseconds = -1) const;
    // True once the result's read has ended (at once when it has, or with
    // no result). Until then a progress dialog with 取消 stands over the
    // list's window, which keeps answering; false when 取消 ended the wait.
    bool AwaitEveryRow() const;
    // Gives `take` every row of the result not in the list yet, in order, a
    // batch at a time, once its read has ended (AwaitEveryRow); those it read
    // when it failed. False, having given nothing, when 取消 ended the wait.
    bool ForEachRowNotShown(const std::function<void(const TextRow& row)>& take) const;
    // True while rows of the result are still to be shown.
    bool HasMore() const;
    // The result shown; null before Show and after Clear.
    const RowResult* Result() const { return m_result.get(); }
    // The same, to be held past a new Show or Clear (an export writing it).
    std::shared_ptr<const RowResult> SharedResult() const { return m_result; }
    // The rows of the result in the list.
    qint64 Shown() const { return m_shown; }
    // True from Show until the result's first page is shown or its failure
    // told: what the list's screen tells as reading.
    bool ReadingFirstPage() const { return m_result && !m_firstPageShown && !m_failureTold; }

    // The text of the row that ends a list whose result could not be read whole.
    static QString IncompleteText();

signals:
    // On the list's thread, whenever what it shows of its result may have
    // changed: a result shown or let go, rows appended, its read ended.
    void readMoved();

private:
    struct Listener;

    // Lets go of the result and of hearing from it.
    void Release();
    // The list asks for `rows` more rows (all when negative); they are
    // shown as far as they are read, the rest as they come.
    void Want(qint64 rows);
    // Shows what is readable of the rows asked for, the first page once it
    // is read; tells a failure.
    void ReadMoved();
    // Appends up to `rows` more readable rows (all that are left when
    // negative); false when nothing was added.
    bool Append(qint64 rows);
    // Tells the result's failure once.
    void TellFailure();

    RowListView* m_list;
    QPointer<RowListModel> m_model; // null once the list is being destroyed
    ReadWaitNotice* m_waitNotice; // over the list while its read waits for a connection
    int m_pageRows;
    std::shared_ptr<RowResult> m_result;
    std::shared_ptr<Listener> m_listener; // how the result's read reaches this list
    qint64 m_shown = 0;
    qint64 m_wanted = 0; // the rows the list was asked to show
    bool m_firstPageShown = false;
    bool m_failureTold = false;
    bool m_incompleteShown = false;
};

} // namespace platform
